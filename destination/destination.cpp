// Building and destroying a VIMDestination, and its operations that record an
// error.
#include "destination/destination.h"

#include <cstddef>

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

char** VIMDestination::TextSlot(OptionField field) {
    switch (field) {
        case kToField: return &recipients.toText;
        case kCcField: return &recipients.ccText;
        case kBccField: return &recipients.bccText;
        case kSubjectField: return &subjectText;
        case kMessageField: return &messageText;
        case kUserNameField: return &logon.loginName;
        default: return &logon.password;
    }
}

ResultCode VIMDestination::AllocateTextBuffers() {
    for (int f = 0; f < kOptionFieldCount; ++f) {
        char*& buffer = *TextSlot(OptionField(f));
        if (buffer) continue;
        buffer = static_cast<char*>(AllocateBytes(kTextBufferSize[f]));
        if (!buffer) return UXD_OUT_OF_MEMORY;
    }
    return UXD_OK;
}

VIMDestination::~VIMDestination() {
    for (VIMDestination** link = &liveDestinations; *link; link = &(*link)->nextLive_) {
        if (*link != this) continue;
        *link = nextLive_;
        break;
    }
    logon.WipePassword();
    logon.WipeTypedPassword();
    for (int f = 0; f < kOptionFieldCount; ++f) FreeBytes(*TextSlot(OptionField(f)));
    vim.Release();
}

ResultCode VIMDestination::SetAttachmentName(const ExportJobInfo* jobInfo, uint16_t index) {
    return attachments.Set(jobInfo, index);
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
ResultCode AbandonOpening(VIMDestination* destination, int32_t code) {
    KeepModuleErrorText(destination->error.errorText());
    delete destination;
    return code;
}
