// Turning failures into a code and the destination's error text.
#include <cstdarg>
#include <cstring>

#include "base/ansi_text.h"
#include "plugin/destination.h"
#include "base/memory.h"
#include "base/message_box.h"
#include "base/module_state.h"
#include "resources/resource.h"
#include "vim/vim_binding.h"

namespace {
// The length of each of the two texts of VIMStatusText, without the NUL.
constexpr int kStatusTextMax = 255;
// wsprintfA writes at most 1024 bytes: format there, then cut to the message.
constexpr int kFormatScratchSize = 1024;

ResultCode CodeOfStatus(uint16_t status) {
    switch (status) {
        case VIM_STATUS_SUCCESS: return UXD_OK;
        case VIM_STATUS_INVALID_ARGUMENT: return UXD_INVALID_ARGUMENT;
        case VIM_STATUS_OUT_OF_MEMORY: return UXD_OUT_OF_MEMORY;
        case VIM_STATUS_FAILURE: return UXD_VIM_FAILURE;
        default: return UXD_DESCRIBED_ERROR;
    }
}

// Formats into `message` (kErrorTextSize bytes) and cuts what does not fit: a
// localized format and the texts of the mail system can together be far longer.
void FormatMessage(char* message, const char* format, ...) {
    char scratch[kFormatScratchSize];
    va_list args;
    va_start(args, format);
    wvsprintfA(scratch, format, args);
    va_end(args);
    // Cut between two characters of the ANSI code page, never inside one.
    CharacterWriter(message, kErrorTextSize).Put(scratch, std::strlen(scratch));
}
}  // namespace

ResultCode VIMDestination::SetError(int32_t code, const char* text) {
    errorCode = code;
    // Only code -1 carries words; when the copy cannot be had the text is null,
    // which UXDGetErrorText hands on as "no text", and the code still stands.
    // The copy comes first: the text given may be the current error text.
    char* copy = CopyText(code == UXD_DESCRIBED_ERROR && text ? text : "");
    FreeBytes(errorText);
    errorText = copy;
    return code;
}

ResultCode VIMDestination::ReportVimError(uint32_t show, uint32_t statusValue, const char* functionName) {
    const uint16_t status = static_cast<uint16_t>(statusValue);
    if (!functionName) functionName = "";
    char message[kErrorTextSize] = "";
    if (status != VIM_STATUS_SUCCESS) {
        char format[kLoadedStringSize];
        char text[kStatusTextMax + 1] = "";
        char extendedText[kStatusTextMax + 1] = "";
        if (sessionOpen && Vim.VIMStatusText &&
            Vim.VIMStatusText(session, status, kStatusTextMax, text, kStatusTextMax, extendedText) == 0) {
            // The mail system is trusted with the sizes, not with the NULs.
            text[kStatusTextMax] = '\0';
            extendedText[kStatusTextMax] = '\0';
            LoadLocalizedString(localeId, IDS_VIM_ERROR_DETAILED, format);
            FormatMessage(message, format, static_cast<unsigned>(status), functionName, text, extendedText);
        } else {
            LoadLocalizedString(localeId, IDS_VIM_ERROR, format);
            FormatMessage(message, format, static_cast<unsigned>(status), functionName);
        }
        if (show && DialogsAllowed()) ShowMessage(nullptr, localeId, message, MB_ICONHAND);
    }
    return SetError(CodeOfStatus(status), message);
}

ResultCode VIMDestination::ReportMissingFunction(const char* functionName) {
    char format[kLoadedStringSize];
    char message[kErrorTextSize];
    LoadLocalizedString(localeId, IDS_MISSING_FUNCTION, format);
    FormatMessage(message, format, functionName ? functionName : "");
    return SetError(UXD_DESCRIBED_ERROR, message);
}
