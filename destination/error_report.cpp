// A destination's error code and text, and the words of the failures that the
// plug-in describes.
#include "destination/error_report.h"

#include <cstdarg>
#include <cstring>

#include "base/ansi_text.h"
#include "base/memory.h"
#include "contracts/uxd.h"
#include "contracts/vim_api.h"
#include "resources/resource.h"

namespace {
// wsprintfA writes at most 1024 bytes: format there, then cut to the message.
constexpr int kFormatScratchSize = 1024;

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

ResultCode ErrorReport::Set(int32_t code, const char* text) {
    errorCode_ = code;
    // The copy comes first: the text given may be the current error text.
    errorText_ = CopyOwnedText(code == UXD_DESCRIBED_ERROR && text ? text : "");
    return code;
}

ResultCode CodeOfVimStatus(uint16_t status) {
    switch (status) {
        case VIM_STATUS_SUCCESS: return UXD_OK;
        case VIM_STATUS_INVALID_ARGUMENT: return UXD_INVALID_ARGUMENT;
        case VIM_STATUS_OUT_OF_MEMORY: return UXD_OUT_OF_MEMORY;
        case VIM_STATUS_FAILURE: return UXD_VIM_FAILURE;
        default: return UXD_DESCRIBED_ERROR;
    }
}

void FormatVimError(char (&message)[kErrorTextSize], uint32_t localeId, uint16_t status, const char* functionName,
                    const char* text, const char* extendedText) {
    char format[kLoadedStringSize];
    if (text) {
        LoadLocalizedString(localeId, IDS_VIM_ERROR_DETAILED, format);
        FormatMessage(message, format, static_cast<unsigned>(status), functionName, text, extendedText);
    } else {
        LoadLocalizedString(localeId, IDS_VIM_ERROR, format);
        FormatMessage(message, format, static_cast<unsigned>(status), functionName);
    }
}

void FormatMissingFunction(char (&message)[kErrorTextSize], uint32_t localeId, const char* functionName) {
    char format[kLoadedStringSize];
    LoadLocalizedString(localeId, IDS_MISSING_FUNCTION, format);
    FormatMessage(message, format, functionName);
}
