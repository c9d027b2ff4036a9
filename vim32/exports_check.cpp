// VIM32Check (check_api.h): the settings tried one part at a time for the
// check program, on a configuration read afresh for each call.
#include <cstring>

#include "vim32/check_api.h"
#include "vim32/config.h"
#include "vim32/exports.h"
#include "vim32/outbox.h"
#include "vim32/smtp.h"
#include "vim32/status_text.h"
#include "vim32/utf8.h"

namespace vim32 {
namespace {

// The configuration, its secrets wiped when it goes.
struct CheckedConfig {
    Config config;
    // Runs on every way out of the try block, so a configuration that failed to load halfway is
    // wiped as well.
    ~CheckedConfig() { WipeSecrets(config); }
};

// Tries only the transport that the configuration selects. `text` receives words on success as
// well as on failure.
VIMSTATUS CheckDelivery(const Config& config, std::string& text) {
    if (config.transport == Transport::Outbox) {
        if (config.outbox.empty()) {
            text = "the configuration names no \"outbox\"";
            return VIM_STATUS_FAILURE;
        }
        std::string error;
        if (!CheckOutbox(PathFromUtf8(config.outbox), error)) {
            text = error;
            return VIM_STATUS_FAILURE;
        }
        text = "the outbox \"" + config.outbox + "\" takes mails";
        return VIM_STATUS_SUCCESS;
    }
    const SmtpConfig& smtp = config.smtp;
    const std::string server = smtp.host + ":" + std::to_string(smtp.port);
    std::string error;
    // The same mapping serves a real send, so both report a fault with the same status. Here it is
    // also called after a success, so SmtpFailure::None has to give VIM_STATUS_SUCCESS.
    VIMSTATUS status = StatusOfSmtpFailure(TrySmtpLogin(smtp, error));
    if (status != VIM_STATUS_SUCCESS) {
        text = server + ": " + error;
        return status;
    }
    text = server + ": connected";
    // For host "h", port 25, no security and no user, the text becomes "h:25: connected, no login
    // configured".
    if (smtp.security != SmtpSecurity::None) text += ", TLS with the certificate checked";
    text += smtp.user.empty() ? ", no login configured" : ", login of " + smtp.user + " accepted";
    return VIM_STATUS_SUCCESS;
}

// Cuts to whole UTF-8 characters within `size` bytes, the NUL included.
void CopyUtf8(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0) return;
    // A cut must not fall inside a character, so n steps back while it points at a continuation
    // byte. "abé" is 61 62 C3 A9: with a buffer of 4, n starts at 3 (A9), drops to 2 (C3), and
    // "ab" is copied.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace
}  // namespace vim32

using namespace vim32;

// Does not go through Run and never looks at `state`, so it works before VIMInitialize and leaves
// no line in the call log.
extern "C" VIM32_EXPORT VIMSTATUS VIM32Check(uint16_t what, uint16_t textSize, char* text) {
    static_assert(std::is_same_v<decltype(&VIM32Check), VIM32CheckFn>);
    std::string words;
    VIMSTATUS status = VIM_STATUS_SUCCESS;
    try {
        CheckedConfig checked;
        std::string path, error;
        // Loading comes before `what` is looked at, so an unknown part is reported as such only
        // when the configuration can be loaded.
        if (!ConfigFilePath(path, error) || !LoadConfigFromEnvironment(checked.config, error)) {
            words = error;
            status = VIM_STATUS_FAILURE;
        } else if (what == VIM32_CHECK_CONFIGURATION) {
            words = path;
        } else if (what == VIM32_CHECK_DELIVERY) {
            status = CheckDelivery(checked.config, words);
        } else if (what == VIM32_CHECK_BOOKS) {
            for (const ConfiguredBook& book : checked.config.books) words += book.name + "\n";
        } else {
            words = "VIM32Check knows no part " + std::to_string(what);
            status = VIM_STATUS_INVALID_ARGUMENT;
        }
    } catch (const std::bad_alloc&) {
        words = "out of memory";
        status = VIM_STATUS_OUT_OF_MEMORY;
    }
    // Stands after the handlers so that failures deliver their words too.
    CopyUtf8(text, textSize, words);
    return status;
}
