// vim32's state between VIMInitialize and VIMTerminate, and the helpers that
// every export uses (exports.h).
#include "exports/exports.h"

#include <cstdio>
#include <cstring>

#include "text/ansi_text.h"
#include "text/status_text.h"

namespace vim32 {

std::unique_ptr<State> state;  // null while VIM is not initialized
CallCounts callCounts;
// Never reset, so that a handle of an earlier initialization is never taken
// for one of a later one.
uint64_t nextHandle = 1;

bool Logging() { return state && state->log.isOpen(); }

uint64_t NewHandle(uint64_t kind) { return (kind << 56) | nextHandle++; }

std::string HandleText(uint64_t handle) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
    return text;
}

VIMSTATUS StatusOfSmtpFailure(SmtpFailure failure) {
    switch (failure) {
    case SmtpFailure::None: return VIM_STATUS_SUCCESS;
    case SmtpFailure::Recipient: return kStatusRecipientRefused;
    case SmtpFailure::Refused: return kStatusMessageRefused;
    case SmtpFailure::Auth: return VIM_STATUS_WRONG_PASSWORD;
    case SmtpFailure::NoLogin: return kStatusNoLogin;
    case SmtpFailure::SignIn: return kStatusSignInRefused;
    case SmtpFailure::NtlmSignIn: return kStatusNtlmRefused;
    case SmtpFailure::Tls: return kStatusTlsFailed;
    case SmtpFailure::Connection: return kStatusConnectionFailed;
    case SmtpFailure::Timeout: return kStatusTimedOut;
    case SmtpFailure::TokenUnreachable: return kStatusTokenUnreachable;
    case SmtpFailure::TokenTimeout: return kStatusTokenTimedOut;
    case SmtpFailure::TokenTls: return kStatusTokenTls;
    case SmtpFailure::TokenRefused: return kStatusTokenRefused;
    case SmtpFailure::TokenAnswer: return kStatusTokenAnswer;
    case SmtpFailure::TokenKey: return kStatusTokenKey;
    case SmtpFailure::TokenNotTaken: return kStatusTokenNotTaken;
    case SmtpFailure::Mail: break;
    }
    return VIM_STATUS_FAILURE;
}

void LogFailure(Fn function, VIMSTATUS status) {
    const std::string reason = status == failureWords.status ? failureWords.detail : std::string();
    state->adminLog.Failed(kVimFunctionNames[static_cast<int>(function)], status, TextsOfStatus(status).text, reason);
}

// Copies a text into a caller's buffer of `size` bytes: at most size - 1
// characters and always the NUL (nothing at all for a buffer of 0 bytes).
void CopyBounded(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Copies a UTF-8 text into a caller's buffer in the caller's code page, cut
// to whole characters. False, and nothing written, when the code page has no
// form for the text.
bool CopyAnsi(char* buffer, size_t size, const std::string& utf8) {
    std::string ansi;
    if (!Utf8ToAnsi(utf8, ansi)) return false;
    if (buffer && size > 0) CopyBounded(buffer, size, ansi.size() < size ? ansi : Utf8ToAnsiWithin(utf8, size - 1));
    return true;
}

// A caller's text in UTF-8; false when it is not text of the caller's code page.
bool FromCaller(const char* text, size_t length, std::string& utf8) { return AnsiToUtf8(std::string_view(text, length), utf8); }

std::string NotInCodePage(const char* what) {
    return std::string(what) + " is not a text of the code page " + std::to_string(CallerCodePage()) + ".";
}

std::optional<VIMSTATUS> InjectedStatus(Fn function, uint64_t callNumber) {
    for (const InjectedFailure& f : state->config.failures)
        if (f.call == callNumber && FunctionIndex(f.function) == static_cast<int>(function)) return f.status;
    return std::nullopt;
}

}  // namespace vim32
