// A destination's error: the last code given to SetError and its words, which
// UXDGetErrorText hands to the host; and the localized words of the failures
// the plug-in describes (a VIM call that failed, a VIM function missing).
#pragma once
#include <cstdint>

#include "base/module_state.h"
#include "base/owned.h"
#include "base/result_code.h"

class ErrorReport {
public:
    ErrorReport() = default;
    ErrorReport(const ErrorReport&) = delete;
    ErrorReport& operator=(const ErrorReport&) = delete;

    // Stores `code` and its words: a copy of `text` for code -1, the empty
    // text for any other code; null when the copy cannot be had, which
    // UXDGetErrorText hands on as "no text" while the code still stands.
    // `text` may be the current error text. Returns the code.
    ResultCode Set(int32_t code, const char* text);

    int32_t errorCode() const { return errorCode_; }
    // Null until Set has stored a text.
    const char* errorText() const { return errorText_.get(); }

private:
    int32_t errorCode_ = 0;
    OwnedText errorText_;
};

// The code of a VIM status: 0, 5, 2 and 1 for success, an invalid argument,
// no memory and a failure; -1 (a failure described by its text) otherwise.
ResultCode CodeOfVimStatus(uint16_t status);

// The words of a VIM call that failed with `status`, in `localeId`'s
// language: with the mail system's own two texts when `text` is not null.
void FormatVimError(char (&message)[kErrorTextSize], uint32_t localeId, uint16_t status, const char* functionName,
                    const char* text, const char* extendedText);
// The words of a VIM function that the library does not export.
void FormatMissingFunction(char (&message)[kErrorTextSize], uint32_t localeId, const char* functionName);
