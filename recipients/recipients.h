// A destination's recipients: the To, Cc and Bcc texts, as the options or the
// Send Mail dialog give them and as they are written back once resolved, and
// the three lists parsed and resolved from them. The texts are three of the
// destination's text buffers, allocated and freed with the others; the lists
// go with this object.
#pragma once
#include <array>
#include <cstdint>

#include "recipients/recipient_list.h"

// One of the three: its text, its list and its VIM recipient class.
struct RecipientField {
    char* text;
    VIMRecipient** list;
    uint64_t recipientClass;
};

struct Recipients {
    Recipients() = default;
    Recipients(const Recipients&) = delete;
    Recipients& operator=(const Recipients&) = delete;
    ~Recipients();

    // To, Cc and Bcc, in that order.
    std::array<RecipientField, 3> Fields();

    char* toText = nullptr;  // kNamesBufferSize bytes each, or null before they are allocated
    char* ccText = nullptr;
    char* bccText = nullptr;
    VIMRecipient* toList = nullptr;  // class 97
    VIMRecipient* ccList = nullptr;  // class 10
    VIMRecipient* bccList = nullptr;  // class 9
};
