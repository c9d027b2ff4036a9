// VIMDestination: one open export destination, from UXDInitExportDestination
// to UXDTermExportDestination. It owns everything reached from it.
#pragma once
#include <cstdint>

#include "contracts/options_fields.h"
#include "platform/win32/win32.h"
#include "base/module_state.h"
#include "base/owned.h"
#include "base/result_code.h"
#include "contracts/uxd.h"
#include "destination/attachment_name.h"
#include "destination/error_report.h"
#include "destination/logon_secrets.h"
#include "destination/recipients.h"
#include "destination/text_buffer.h"
#include "destination/vim_link.h"
#include "contracts/vim_api.h"

// Sizes of the destination's text buffers, NUL included: To, Cc and Bcc take
// kNamesBufferSize (recipients.h), the login name and the password
// kCredentialBufferSize (logon_secrets.h).
constexpr int kSubjectBufferSize = 1025;
constexpr int kMessageBufferSize = 28397;

// The buffer of each options field, in the order of OptionField.
inline constexpr size_t kTextBufferSize[kOptionFieldCount] = {
    kNamesBufferSize,   kNamesBufferSize,      kNamesBufferSize,     kSubjectBufferSize,
    kMessageBufferSize, kCredentialBufferSize, kCredentialBufferSize,
};

// Every text an options record may bring fits its buffer with its NUL.
constexpr bool LimitsFitTextBuffers() {
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (kFieldLimit[f] + 1 > kTextBufferSize[f]) return false;
    return true;
}
static_assert(LimitsFitTextBuffers(), "every field's longest text and its NUL fit the destination's buffer");

class VIMDestination {
public:
    VIMDestination(HWND parentWindow, const ExportJobInfo* jobInfo);
    VIMDestination(const VIMDestination&) = delete;
    VIMDestination& operator=(const VIMDestination&) = delete;
    // Closes the session, terminates VIM and unloads its library; the texts
    // go with their owners, the passwords wiped.
    virtual ~VIMDestination();

    // Virtual operations, in slot order after the destructor.
    virtual ResultCode SetError(int32_t code, const char* text);
    virtual ResultCode ReportVimError(uint32_t show, uint32_t status, const char* functionName);
    virtual ResultCode SetAttachmentName(const ExportJobInfo* jobInfo, uint16_t index);
    virtual ResultCode AddRecipients(VIMMessage message, VIMRecipient* list);
    virtual char* JoinStrings(uint16_t count, const char* const* strings, const char* separator);
    virtual ResultCode ReportMissingFunction(const char* functionName);

    // Allocates the seven text buffers in the order of OptionField, each
    // empty; 2 when one cannot be had.
    ResultCode AllocateTextBuffers();
    // The text buffer of an options field (kTextBufferSize[field] bytes), and
    // the part of the destination that holds it.
    TextBuffer& Text(OptionField field);
    const TextBuffer& Text(OptionField field) const { return const_cast<VIMDestination*>(this)->Text(field); }

    // Whether the host lets this destination show dialogs and message boxes:
    // bit 0 of allowDialogs.
    bool DialogsAllowed() const { return (allowDialogs & 1) != 0; }

    HWND parentWindow;
    UXDHostRecord hostRecord{};
    uint32_t allowDialogs = 0;
    // The report files' attachment names (fileCount, attachmentNames).
    AttachmentNames attachments;
    // The error code and text (errorCode, errorText), written through SetError.
    ErrorReport error;
    // The To, Cc and Bcc texts and their recipient lists, written by the
    // recipients' parsing and resolution and by the dialogs that address the
    // mail.
    Recipients recipients;
    TextBuffer subject{kSubjectBufferSize, false};
    TextBuffer message{kMessageBufferSize, false};
    // The VIM library, its binding and the session, written through its
    // operations by the binding and the logon.
    VimLink vim;
    // The login name and password tried, the typed password, the post-office
    // path and the proposed login name, written through its functions by the
    // logon, its dialogs and the copy of an options record.
    LogonSecrets logon;
    uint32_t localeId = kDefaultLocaleId;

private:
    // The module's live destinations, linked from construction to destruction.
    VIMDestination* nextLive_ = nullptr;
    friend bool IsLiveDestination(const void* handle);
};

// True when `handle` is a destination that exists now. The address alone is
// compared, so a handle the host already closed (or never had) is never read.
// The plug-in, like its VIM table, is used by one thread at a time.
bool IsLiveDestination(const void* handle);

// The end of an opening that failed with `code`: the destination's error text
// becomes the module error text (cut to fit) and the destination, given here,
// goes. Returns the code.
ResultCode AbandonOpening(Owned<VIMDestination> destination, int32_t code);
