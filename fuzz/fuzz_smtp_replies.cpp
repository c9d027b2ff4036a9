// A mail server's replies are outside input: whatever a server sends, vim32's
// SMTP client ends without a crash or a leak, reports a send as done only
// after it has sent the whole mail and its final dot, and never puts the
// password (or its base64) into its error text. The input's first byte picks
// the security and how the rest arrives in pieces; the rest is what the server
// sends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scripted_server.h"
#include "mail/mime.h"
#include "mail/smtp.h"

namespace {

constexpr const char* kPassword = "Fuzz-Pass-Word";

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using fuzz::script;
    script = fuzz::Script();
    script.data = data + 1;
    script.size = size - 1;
    script.piece = 1 + (data[0] >> 2);  // 1 to 64 bytes a read
    vim32::SmtpConfig config;
    config.host = "127.0.0.1";
    config.security = static_cast<vim32::SmtpSecurity>(data[0] % 3);
    config.user = "fuzz";
    config.password = kPassword;
    vim32::Mail mail;
    mail.from = {"Sender", "sender@example.com"};
    mail.to = {{"To", "to@example.com"}};
    mail.bcc = {{"Bcc", "bcc@example.com"}};
    mail.subject = "Fuzz";
    vim32::MailPart text;
    text.text = "line\r\n.\r\nend";
    mail.parts.push_back(text);
    std::string error;
    vim32::SmtpFailure result = vim32::SendBySmtp(config, "sender@example.com", mail, "fuzz", error, fuzz::ConnectToScript);
    if (result == vim32::SmtpFailure::None) {
        Check(script.sent.find("RCPT TO:<to@example.com>\r\n") != std::string::npos);
        Check(script.sent.find("RCPT TO:<bcc@example.com>\r\n") != std::string::npos);
        Check(script.sent.find("\r\n..\r\nend\r\n.\r\n") != std::string::npos);  // stuffed, and ended
    } else {
        Check(!error.empty());
    }
    Check(error.find(kPassword) == std::string::npos);
    const std::string plain = std::string(1, '\0') + "fuzz" + std::string(1, '\0') + kPassword;
    Check(error.find(vim32::Base64(plain)) == std::string::npos);
    Check(error.find(vim32::Base64(kPassword)) == std::string::npos);
    return 0;
}
