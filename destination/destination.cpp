// Building and destroying a VIMDestination, and its operations that record an
// error.
#include "destination/destination.h"

#include <cstddef>
#include <cstring>

#include "base/memory.h"
#include "base/message_box.h"
#include "platform/win32/wipe.h"

namespace {
// The length of each of the two texts of VIMStatusText, without the NUL.
constexpr int kStatusTextMax = 255;

// A field of the job info is read only when the record's size covers it.
bool Covers(const ExportJobInfo* jobInfo, size_t offset, size_t width) { return jobInfo->structSize >= offset + width; }

VIMDestination* liveDestinations = nullptr;
}  // namespace

bool IsLiveDestination(const void* handle) {
    if (!handle) return false;
    for (const VIMDestination* d = liveDestinations; d; d = d->nextLive_)
        if (d == handle) return true;
    return false;
}

VIMDestination::VIMDestination(HWND parentWindow_, const ExportJobInfo* jobInfo) : parentWindow(parentWindow_) {
    nextLive_ = liveDestinations;
    liveDestinations = this;
    hostRecord.structSize = sizeof(UXDHostRecord);
    if (!jobInfo) return;
    if (Covers(jobInfo, offsetof(ExportJobInfo, allowDialogs), sizeof(uint32_t)))
        allowDialogs = jobInfo->allowDialogs != 0 ? 1 : 0;
    if (Covers(jobInfo, offsetof(ExportJobInfo, localeId), sizeof(uint32_t))) localeId = jobInfo->localeId;
    if (!Covers(jobInfo, offsetof(ExportJobInfo, files), sizeof(jobInfo->files)) || !jobInfo->files) return;

    // Without the array no name can be stored; the opening sees the missing
    // names (attachments.Complete) and fails with code 2, so the code of each
    // name is not needed here.
    attachments.Allocate(jobInfo->fileCount);
    for (uint16_t i = 0; i < jobInfo->fileCount; ++i) (void)SetAttachmentName(jobInfo, i);
}

TextBuffer& VIMDestination::Text(OptionField field) {
    switch (field) {
        case kToField: return recipients[kToNames].text;
        case kCcField: return recipients[kCcNames].text;
        case kBccField: return recipients[kBccNames].text;
        case kSubjectField: return subject;
        case kMessageField: return message;
        case kUserNameField: return logon.loginName;
        default: return logon.password;
    }
}

ResultCode VIMDestination::AllocateTextBuffers() {
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (Text(OptionField(f)).Allocate() != UXD_OK) return UXD_OUT_OF_MEMORY;
    return UXD_OK;
}

VIMDestination::~VIMDestination() {
    for (VIMDestination** link = &liveDestinations; *link; link = &(*link)->nextLive_) {
        if (*link != this) continue;
        *link = nextLive_;
        break;
    }
    vim.Release();
}

ResultCode VIMDestination::SetAttachmentName(const ExportJobInfo* jobInfo, uint16_t index) {
    return attachments.Set(jobInfo, index);
}

char* VIMDestination::JoinStrings(uint16_t count, const char* const* strings, const char* separator) {
    if (!strings) return nullptr;
    if (!separator) separator = "";
    const size_t separatorLength = std::strlen(separator);
    size_t size = 1;
    bool first = true;
    for (uint16_t i = 0; i < count; ++i) {
        if (!strings[i]) continue;
        size += std::strlen(strings[i]) + (first ? 0 : separatorLength);
        first = false;
    }
    char* joined = static_cast<char*>(AllocateBytes(size));
    if (!joined) return nullptr;
    char* out = joined;
    first = true;
    for (uint16_t i = 0; i < count; ++i) {
        if (!strings[i]) continue;
        if (!first) {
            std::memcpy(out, separator, separatorLength);
            out += separatorLength;
        }
        const size_t length = std::strlen(strings[i]);
        std::memcpy(out, strings[i], length);
        out += length;
        first = false;
    }
    *out = '\0';
    return joined;
}

ResultCode VIMDestination::SetError(int32_t code, const char* text) { return error.Set(code, text); }

ResultCode VIMDestination::ReportVimError(uint32_t show, uint32_t statusValue, const char* functionName) {
    const uint16_t status = static_cast<uint16_t>(statusValue);
    if (!functionName) functionName = "";
    char message[kErrorTextSize] = "";
    if (status != VIM_STATUS_SUCCESS) {
        // The mail system's own words when it has a session to give them.
        char text[kStatusTextMax + 1] = "";
        char extendedText[kStatusTextMax + 1] = "";
        const bool described = vim.StatusTexts(status, text, extendedText, kStatusTextMax + 1);
        FormatVimError(message, localeId, status, functionName, described ? text : nullptr, extendedText);
        if (show && DialogsAllowed()) ShowMessage(Message::VimFailure, nullptr, localeId, message);
    }
    return SetError(CodeOfVimStatus(status), message);
}

ResultCode VIMDestination::ReportMissingFunction(const char* functionName) {
    char message[kErrorTextSize];
    FormatMissingFunction(message, localeId, functionName ? functionName : "");
    return SetError(UXD_DESCRIBED_ERROR, message);
}

// A destination that failed to open: its words stay for UXDGetErrorText(null).
ResultCode AbandonOpening(Owned<VIMDestination> destination, int32_t code) {
    KeepModuleErrorText(destination->error.errorText());
    return code;
}
