// VIM32Check (check_api.h): the settings tried one part at a time for the
// check program, on a configuration read afresh for each call.
#include <cstring>
#include <ctime>

#include "config/config.h"
#include "exports/admin_log.h"
#include "exports/check_api.h"
#include "exports/exports.h"
#include "mail/outbox.h"
#include "mail/smtp.h"
#include "system/system.h"
#include "text/status_text.h"

namespace vim32 {
namespace {

// The configuration, its secrets wiped when it goes.
struct CheckedConfig {
    Config config;
    // The object is a local of VIM32Check's try block, so this runs on each way out of it, an
    // exception included.
    ~CheckedConfig() { WipeSecrets(config); }
};

// The configuration as VIMInitialize takes it: read, and its log opened for
// appending (a log that cannot be written refuses the configuration there).
VIMSTATUS CheckConfiguration(const Config& config, const std::string& path, std::string& text) {
    AdminLog log;
    // An empty path means that no log is configured and is no failure. Open leaves its reason in
    // `text`, which the next line wraps with the configuration's path, so the order matters.
    if (!config.log.empty() && !log.Open(config.log, &text)) {
        text = "\"" + path + "\": log: " + text;
        return VIM_STATUS_FAILURE;
    }
    // From here on the status is 0: an unprotected password file adds a remark for each such file
    // but does not fail the check.
    text = path;
    // A plain password file works, and whoever copies the folder reads it.
    for (const std::string& file : config.plainSecretFiles)
        text += "; the password file \"" + file + "\" is not protected: vim32check --protect \"" + file + "\"";
    return VIM_STATUS_SUCCESS;
}

// The sender given to the server may differ from the address in the mail's From; without a setting
// of its own it is the same.
std::string EnvelopeSender(const Config& config) {
    return config.smtp.envelopeSender.empty() ? config.senderAddress : config.smtp.envelopeSender;
}

// For example, host "mail" and port 587 give "mail:587".
std::string ServerName(const SmtpConfig& smtp) { return smtp.host + ":" + std::to_string(smtp.port); }

// "2027-01-04 09:30:00 UTC"
std::string UtcTime(std::time_t when) {
    const std::tm parts = Utc(when);
    // The format yields 23 characters for a four-digit year, 24 with the NUL, so 32 bytes leave
    // room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

VIMSTATUS CheckDelivery(const Config& config, std::string& text) {
    // Each path through this block returns, so what follows it concerns SMTP only.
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
        // Settings that this transport does not use are told in brackets after the success and
        // leave the status at 0.
        if (const std::string unused = UnusedSettings(config); !unused.empty()) text += " (" + unused + ")";
        return VIM_STATUS_SUCCESS;
    }
    const SmtpConfig& smtp = config.smtp;
    const std::string sender = EnvelopeSender(config);
    std::string error;
    std::string signedInAs;
    TokenInfo token;
    // The trial also reports the account it signed in as and the token it used; both are read only
    // after success, for the words below.
    VIMSTATUS status = StatusOfSmtpFailure(TrySmtpSend(smtp, sender, error, Connect, &signedInAs, &token));
    if (status != VIM_STATUS_SUCCESS) {
        text = ServerName(smtp) + ": " + error;
        return status;
    }
    text = ServerName(smtp) + ": connected";
    if (smtp.security != SmtpSecurity::None) text += ", TLS with the certificate checked";
    // The order decides which login is named: Negotiate before NTLM, then OAuth 2.0, and a plain
    // user last. Only in that last case does an empty user mean that no login is configured. An
    // empty signedInAs is told as "this account".
    if (smtp.negotiate)
        text += ", Kerberos sign-in of " + (signedInAs.empty() ? std::string("this account") : signedInAs) + " to " +
                ServicePrincipal("smtp", smtp.host, smtp.kerberos.servicePrincipal) + " accepted";
    else if (smtp.ntlm)
        text += ", NTLM sign-in of " + (signedInAs.empty() ? std::string("this account") : signedInAs) + " accepted";
    else if (smtp.oauth2.enabled)
        text += ", OAuth 2.0 token for " + smtp.user + " (scope \"" + token.scope + "\", valid until " +
                UtcTime(token.expires) + ") accepted";
    else
        text += smtp.user.empty() ? ", no login configured" : ", login of " + smtp.user + " accepted";
    text += ", MAIL FROM and RCPT TO " + sender + " accepted";
    return VIM_STATUS_SUCCESS;
}

// Each directory book that binds by Kerberos, bound once: whose principal it
// took, for which service principal, or what failed.
VIMSTATUS CheckSignIns(const Config& config, std::string& text) {
    // Keeps the first failure while the loop goes on, so that every Kerberos book gets its line.
    // If the first book times out and the second is refused, the text has two "failed" lines and
    // the status is the timeout's.
    VIMSTATUS first = VIM_STATUS_SUCCESS;
    for (const ConfiguredBook& book : config.books) {
        if (!book.isDirectory || book.directory.bind != DirectoryBind::Negotiate) continue;
        const DirectorySettings& d = book.directory;
        // Declared inside the loop, so each connection is released before the next book is tried.
        std::unique_ptr<DirectoryConnection> connection;
        std::string error;
        DirectoryFault fault = OpenDirectory(d, connection, error);
        const std::string name = "book \"" + book.name + "\": ";
        if (fault == DirectoryFault::None) {
            const std::string& who = connection->signedInAs;
            text += "ok\t" + name + "Kerberos sign-in of " + (who.empty() ? "this account" : who) + " to " +
                    ServicePrincipal("ldap", d.host, d.kerberos.servicePrincipal) + " accepted\n";
        } else {
            text += "failed\t" + name + error + "\n";
            // Later failures do not replace the status. A fault that is none of the three named
            // here counts as a refused bind.
            if (first == VIM_STATUS_SUCCESS)
                first = fault == DirectoryFault::Unreachable ? kStatusDirectoryUnreachable
                        : fault == DirectoryFault::Timeout   ? kStatusDirectoryTimedOut
                        : fault == DirectoryFault::Tls       ? kStatusDirectoryTls
                                                             : kStatusDirectoryBind;
        }
    }
    return first;
}

// The test mail in the administrator's log, as the check's (MarkLogAsTheCheck).
void LogTestDelivery(const Config& config, const std::string& fields) {
    AdminLog log;
    log.ReportEvents(config.eventLog);
    // The result is not looked at: the mail has already been delivered, and a log that cannot be
    // opened must not turn that into a failure.
    if (!config.log.empty()) log.Open(config.log);
    log.Delivered(fields);
}

// A short mail to `address`, delivered as VIMSendMessage delivers one; the
// text names the outbox's file or the server's reply with its queue id.
VIMSTATUS SendTestMail(const Config& config, const std::string& address, std::string& text) {
    // Checked before the mail is built, since the address comes straight from the caller's buffer;
    // nothing has been delivered or logged when it is refused.
    if (!IsMailAddress(address)) {
        text = "\"" + address + "\" is not a mail address";
        return VIM_STATUS_INVALID_ARGUMENT;
    }
    Mail mail;
    // This is the address the reader sees. Over SMTP the envelope takes EnvelopeSender's instead.
    mail.from = {config.senderName, config.senderAddress};
    mail.to.push_back({std::string(), address});
    mail.subject = "vim32check: a test mail";
    MailPart part;
    part.text = "vim32check sent this mail to try the mail system's settings. It needs no answer.\r\n";
    mail.parts.push_back(std::move(part));
    std::string error;
    if (config.transport == Transport::Outbox) {
        if (config.outbox.empty()) {
            text = "the configuration names no \"outbox\"";
            return VIM_STATUS_FAILURE;
        }
        std::string fileName;
        if (!DeliverToOutbox(PathFromUtf8(config.outbox), mail, fileName, error)) {
            text = error;
            return VIM_STATUS_FAILURE;
        }
        // DeliverToOutbox hands back only the file's name; the full path is put together here,
        // under the outbox's "new" folder.
        const std::string file = PathText(PathFromUtf8(config.outbox) / "new" / fileName);
        text = "the mail to " + address + " is \"" + file + "\"";
        LogTestDelivery(config, "mail=" + Quoted(file) + " recipients=1");
        return VIM_STATUS_SUCCESS;
    }
    std::string reply;
    VIMSTATUS status = StatusOfSmtpFailure(
        SendBySmtp(config.smtp, EnvelopeSender(config), mail, UniqueMailName(), error, Connect, &reply));
    text = ServerName(config.smtp) + (status == VIM_STATUS_SUCCESS ? ": took the mail to " + address + ": " + reply
                                                                   : ": " + error);
    // Failures go to the caller's text only; the log gets a line here just when the server took
    // the mail.
    if (status == VIM_STATUS_SUCCESS)
        LogTestDelivery(config, "server=" + Quoted(ServerName(config.smtp)) + " reply=" + Quoted(reply) + " recipients=1");
    return status;
}

// Cuts to whole UTF-8 characters within `size` bytes, the NUL included.
void CopyUtf8(char* buffer, size_t size, const std::string& text) {
    // `size` must be at least 1, or size - 1 wraps round; VIM32Check refuses 0. When the text does
    // not fit, the loop steps back from the middle of a character: "Zoé" is 5A 6F C3 A9, and with
    // a size of 4, n starts at 3, finds the continuation byte A9 and drops to 2, leaving "Zo".
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace
}  // namespace vim32

using namespace vim32;

// Goes through Boundary but not through Run, so the call is not counted, takes no injected
// failure, writes no call log line and needs no state.
extern "C" VIM32_EXPORT VIMSTATUS VIM32Check(uint16_t what, uint16_t textSize, char* text) {
    // Ties the definition to the type that callers use for the pointer; a changed signature stops
    // the build.
    static_assert(std::is_same_v<decltype(&VIM32Check), VIM32CheckFn>);
    return Boundary([&]() -> VIMSTATUS {
        if (!text || textSize == 0) return VIM_STATUS_INVALID_ARGUMENT;
        // Comes before any part opens the administrator's log.
        MarkLogAsTheCheck();
        // The answer is collected apart from `text`, because some parts still have to read their
        // input from that buffer.
        std::string words;
        VIMSTATUS status = VIM_STATUS_SUCCESS;
        try {
            // Handled before the configuration is loaded, so a secret file can be protected even
            // while the configuration cannot be read.
            if (what == VIM32_CHECK_PROTECT || what == VIM32_CHECK_PROTECT_MACHINE) {
                // strnlen stops at textSize, so a buffer without a NUL is not read past its end.
                // The copy is needed because the answer overwrites the path.
                const std::string file(text, strnlen(text, textSize));
                status = ProtectSecretFile(file, what == VIM32_CHECK_PROTECT_MACHINE, words) ? VIM_STATUS_SUCCESS
                                                                                              : VIM_STATUS_FAILURE;
                if (status == VIM_STATUS_SUCCESS) words = "\"" + file + "\" is protected";
                CopyUtf8(text, textSize, words);
                return status;
            }
            CheckedConfig checked;
            std::string path, error;
            // The second step runs only if the first succeeded, so `error` holds the reason of the
            // one that failed.
            if (!ConfigFilePath(path, error) || !LoadConfigFromEnvironment(checked.config, error)) {
                words = error;
                status = VIM_STATUS_FAILURE;
            } else if (what == VIM32_CHECK_CONFIGURATION) {
                status = CheckConfiguration(checked.config, path, words);
            } else if (what == VIM32_CHECK_SEND_TEST) {
                const std::string address(text, strnlen(text, textSize));
                status = SendTestMail(checked.config, address, words);
            } else if (what == VIM32_CHECK_DELIVERY) {
                status = CheckDelivery(checked.config, words);
            } else if (what == VIM32_CHECK_SIGN_IN) {
                status = CheckSignIns(checked.config, words);
            } else if (what == VIM32_CHECK_BOOKS) {
                for (const ConfiguredBook& book : checked.config.books) words += book.name + "\n";
            } else {
                // Found out only after the configuration has loaded: an unknown part with an
                // unreadable configuration gives the configuration's failure, not this status.
                words = "VIM32Check knows no part " + std::to_string(what);
                status = VIM_STATUS_INVALID_ARGUMENT;
            }
        } catch (const std::bad_alloc&) {
            // Caught here and not left to Boundary, which could return the status but would leave
            // the caller's buffer without words.
            words = "out of memory";
            status = VIM_STATUS_OUT_OF_MEMORY;
        } catch (const std::exception&) {
            words = "the mail system failed inside the check";
            status = VIM_STATUS_FAILURE;
        }
        CopyUtf8(text, textSize, words);
        return status;
    });
}
