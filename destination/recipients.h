// A destination's recipients: the To, Cc and Bcc texts, as the options or the
// Send Mail dialog give them and as they are written back once resolved, and
// the three lists parsed and resolved from them. Every part of the plug-in
// reaches the three through this one table, by RecipientKind.
#pragma once
#include <cstdint>

#include "contracts/options_fields.h"
#include "contracts/vim_api.h"
#include "destination/recipient_list.h"
#include "destination/text_buffer.h"

// The size of the To, Cc and Bcc texts, NUL included.
constexpr int kNamesBufferSize = 1025;

// To, Cc and Bcc, in the order in which the mail and the dialogs take them.
enum RecipientKind : int { kToNames, kCcNames, kBccNames, kRecipientKindCount };

// What a kind is elsewhere: its field of the options record and its VIM
// recipient class.
struct RecipientKindFacts {
    OptionField field;
    uint64_t recipientClass;
};
inline constexpr RecipientKindFacts kRecipientKinds[kRecipientKindCount] = {
    {kToField, VIM_CLASS_TO},  // 97
    {kCcField, VIM_CLASS_CC},  // 10
    {kBccField, VIM_CLASS_BCC},  // 9
};

// One of the three: its text and its list, which goes with it.
struct RecipientField {
    explicit RecipientField(RecipientKind kind_) : kind(kind_), recipientClass(kRecipientKinds[kind_].recipientClass) {}
    RecipientField(const RecipientField&) = delete;
    RecipientField& operator=(const RecipientField&) = delete;
    ~RecipientField() { ReplaceList(nullptr); }

    // The list becomes `fresh` (null for none); the one held before goes.
    void ReplaceList(VIMRecipient* fresh) {
        delete list;
        list = fresh;
    }

    const RecipientKind kind;
    const uint64_t recipientClass;
    TextBuffer text{kNamesBufferSize, false};  // allocated with the destination's other texts
    VIMRecipient* list = nullptr;
};

class Recipients {
public:
    RecipientField& operator[](RecipientKind kind) { return fields_[kind]; }
    const RecipientField& operator[](RecipientKind kind) const { return fields_[kind]; }
    RecipientField* begin() { return fields_; }
    RecipientField* end() { return fields_ + kRecipientKindCount; }
    const RecipientField* begin() const { return fields_; }
    const RecipientField* end() const { return fields_ + kRecipientKindCount; }

private:
    RecipientField fields_[kRecipientKindCount] = {RecipientField(kToNames), RecipientField(kCcNames),
                                                   RecipientField(kBccNames)};
};
