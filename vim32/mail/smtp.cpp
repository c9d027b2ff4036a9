#include "mail/smtp.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mail/mime.h"
#include "net/connection.h"
#include "net/kerberos.h"
#include "platform/win32/wipe.h"
#include "text/secret_redaction.h"

namespace vim32 {

namespace {

constexpr size_t kMaxReplyLine = 2048;  // RFC 5321 allows 512; some servers send more
constexpr size_t kMaxReplyLines = 200;
// The mail goes out in writes of 256 KiB: a multiple of TLS's 16 KiB records,
// and few system calls (under Wine each is a round trip to its server).
constexpr size_t kDataBuffer = 256 * 1024;
constexpr unsigned kQuitSeconds = 10;

// What went wrong, raised inside the conversation and turned into the result
// of SendBySmtp; nothing of it leaves this file.
struct SmtpError {
    SmtpFailure failure;
    std::string message;
    int code = 0;  // the server's reply code, when a reply failed it
};

SmtpFailure FailureOf(NetResult r) {
    switch (r) {
    case NetResult::Timeout: return SmtpFailure::Timeout;
    case NetResult::Tls: return SmtpFailure::Tls;
    default: return SmtpFailure::Connection;
    }
}

SmtpFailure FailureOf(TokenFailure f) {
    switch (f) {
    case TokenFailure::Unreachable: return SmtpFailure::TokenUnreachable;
    case TokenFailure::Timeout: return SmtpFailure::TokenTimeout;
    case TokenFailure::Tls: return SmtpFailure::TokenTls;
    case TokenFailure::Refused: return SmtpFailure::TokenRefused;
    case TokenFailure::Key: return SmtpFailure::TokenKey;
    default: return SmtpFailure::TokenAnswer;
    }
}

// The error cut to kErrorRoom bytes between UTF-8 characters, marked "...".
std::string Fitted(const std::string& error) {
    if (error.size() <= kErrorRoom) return error;
    size_t end = kErrorRoom - 3;
    while (end > 0 && (static_cast<unsigned char>(error[end]) & 0xC0) == 0x80) --end;
    return error.substr(0, end) + "...";
}

struct Reply {
    int code = 0;
    std::vector<std::string> lines;  // the texts after "250-" / "250 ", made printable
    std::string status;              // the enhanced status code ("5.7.8"), when the reply has one
    bool withheld = false;           // its words are never quoted: it may hold a secret

    // "535 5.7.8": the reply without its words, for a reply that may repeat
    // the login.
    std::string Code() const { return std::to_string(code) + (status.empty() ? "" : " " + status); }

    // "550 5.1.1 <x@example.com>: Recipient address rejected", the lines of a
    // longer reply joined by blanks.
    std::string Text() const {
        if (withheld) return Code();
        std::string text = std::to_string(code);
        for (const std::string& l : lines)
            if (!l.empty()) text += " " + l;
        return text;
    }
};

// Wipes a text that held the password or its base64 when it goes.
struct Secret {
    std::string text;
    ~Secret() { WipeString(text); }
};

class Session {
public:
    Session(const SmtpConfig& config, Connector connect) : config_(config), connect_(connect) {
        // What the login sends, kept out of every text whoever sends it back;
        // Authenticate sends secrets_[0] or secrets_[1]. The replies to AUTH
        // are never quoted; the guard is for a server that repeats the login
        // anywhere else.
        if (!config_.user.empty() && !config_.oauth2.enabled) {
            Secret plain;
            plain.text.reserve(config_.user.size() + config_.password.size() + 2);
            plain.text.append(1, '\0').append(config_.user).append(1, '\0').append(config_.password);
            secrets_.push_back(Base64(plain.text));
            secrets_.push_back(Base64(config_.password));
            guard_.Add(config_.password);
            for (const std::string& token : secrets_) guard_.Add(token);
        }
    }
    ~Session() {
        for (std::string& s : secrets_) WipeString(s);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Open() {
        std::string error;
        // The configuration allows "none" only to a loopback name; every
        // address the name leads to must be one as well.
        NetResult r = connect_(config_.host, config_.port, config_.connectSeconds,
                               config_.security == SmtpSecurity::None, connection_, error);
        if (r == NetResult::Failed) throw SmtpError{SmtpFailure::Connection, error + " (check smtp.host and smtp.port)"};
        if (r != NetResult::Ok) throw SmtpError{FailureOf(r), error};
        if (config_.security == SmtpSecurity::Tls) StartTls();
        Expect(ReadReply(config_.commandSeconds), 220, "does not greet");
        Hello();
        if (config_.security == SmtpSecurity::StartTls) {
            if (!Offers("STARTTLS"))
                throw SmtpError{SmtpFailure::Tls, config_.host + " does not offer STARTTLS, and the message is never sent "
                                                                 "in plain text"};
            Expect(Command("STARTTLS"), 220, "refuses STARTTLS");
            // Anything the server sent after its 220 came before TLS and could
            // have been put there by anyone on the way (RFC 3207, section 6).
            if (!pending_.empty())
                throw SmtpError{SmtpFailure::Tls, config_.host + " sent data before the TLS handshake"};
            StartTls();
            Hello();
        }
        if (config_.negotiate) SignInByKerberos();
        else if (config_.ntlm) SignInByNtlm();
        else if (!config_.user.empty()) Authenticate();
    }

    // MAIL FROM and RCPT TO the sender, then RSET: what a send asks of the
    // server before its mail, so that a server that wants a login, or takes
    // no mail from this sender, says so without a mail being sent.
    void TryEnvelope(const std::string& sender) {
        Expect(Command("MAIL FROM:<" + sender + ">"), 250, "refuses the sender " + sender);
        Mail probe;
        probe.to.push_back({std::string(), sender});
        Recipients(probe);
        Expect(Command("RSET"), 250, "refuses RSET");
    }

    // Returns the server's reply to the final dot.
    // `reset`: the session has sent a mail before, and RSET goes first.
    std::string Submit(const std::string& sender, const Mail& mail, const MailFiles& files, const std::string& uniqueName,
                       uint64_t size, bool reset = false) {
        dataStarted_ = false;
        std::string mailFrom = "MAIL FROM:<" + sender + ">";
        if (Offers("SIZE")) {
            uint64_t limit = std::strtoull(Parameter("SIZE").c_str(), nullptr, 10);
            if (limit > 0 && size > limit)
                throw SmtpError{SmtpFailure::Refused, config_.host + " takes mails of at most " + std::to_string(limit) +
                                                          " bytes, and this one has " + std::to_string(size)};
            mailFrom += " SIZE=" + std::to_string(size);
        }
        if (Offers("PIPELINING")) {
            Pipelined(reset, mailFrom, sender, mail);
        } else {
            if (reset) Expect(Command("RSET"), 250, "refuses RSET");
            Expect(Command(mailFrom), 250, "refuses the sender " + sender);
            Recipients(mail);
            Expect(Command("DATA"), 354, "refuses the message");
        }
        SendData(mail, files, uniqueName);
        Reply accepted = ReadReply(config_.dataEndSeconds);
        Expect(accepted, 250, "refuses the message");
        return accepted.Text();
    }

    // The replies waited for so far (the greeting is one): what the session
    // cost in round trips, TLS's handshake aside.
    unsigned RoundTrips() const { return roundTrips_; }
    // Whether the last Submit went as far as the mail's data.
    bool DataStarted() const { return dataStarted_; }

    const std::string& SignedInAs() const { return signedInAs_; }
    const TokenInfo& Token() const { return token_; }

    // Ends the session politely; a failure here changes nothing, and a server
    // that does not answer QUIT keeps us at most a few seconds.
    void Quit() {
        try {
            Command("QUIT", false, config_.commandSeconds < kQuitSeconds ? config_.commandSeconds : kQuitSeconds);
        } catch (const SmtpError&) {
        }
    }

private:
    void StartTls() {
        std::string error;
        // The whole handshake is bounded by one command timeout.
        NetResult r = connection_->StartTls(config_.host, config_.caFile, Deadline(config_.commandSeconds), error);
        if (r != NetResult::Ok) throw SmtpError{r == NetResult::Timeout ? SmtpFailure::Timeout : SmtpFailure::Tls,
                                                "TLS with " + config_.host + " failed: " + error};
    }

    void Hello() {
        std::string name = config_.ehloName.empty() ? connection_->LocalAddressLiteral() : config_.ehloName;
        Reply reply = Command("EHLO " + name);
        Expect(reply, 250, "refuses EHLO");
        extensions_.assign(reply.lines.begin() + (reply.lines.empty() ? 0 : 1), reply.lines.end());
    }

    // The extension's line of the EHLO reply ("SIZE 1000", "AUTH PLAIN LOGIN").
    const std::string* Extension(const char* keyword) const {
        const size_t n = std::strlen(keyword);
        for (const std::string& line : extensions_) {
            if (line.size() < n || (line.size() > n && line[n] != ' ')) continue;
            bool same = true;
            for (size_t i = 0; i < n && same; ++i) same = std::toupper(static_cast<unsigned char>(line[i])) == keyword[i];
            if (same) return &line;
        }
        return nullptr;
    }
    bool Offers(const char* keyword) const { return Extension(keyword) != nullptr; }
    std::string Parameter(const char* keyword) const {
        const std::string* line = Extension(keyword);
        size_t n = std::strlen(keyword);
        return line && line->size() > n ? line->substr(n + 1) : std::string();
    }
    bool OffersAuth(const char* mechanism) const {
        std::string list = " " + Parameter("AUTH") + " ";
        for (char& c : list) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return list.find(" " + std::string(mechanism) + " ") != std::string::npos;
    }

    // The replies to AUTH are named by their code and enhanced status only: a
    // server may repeat what it was given, in any form (cut over lines,
    // changed in case, a character put in), and no search finds every form.
    void Authenticate() {
        if (config_.oauth2.enabled) return AuthenticateWithToken();
        const Unquoted unquoted(quoted_);
        Reply reply;
        if (OffersAuth("PLAIN")) {
            // Every text that holds the password, plain or in base64, is a
            // Secret or one of secrets_, wiped when it goes.
            Secret command{"AUTH PLAIN " + secrets_[0]};
            reply = Command(command.text, true);
        } else if (OffersAuth("LOGIN")) {
            reply = Command("AUTH LOGIN");
            if (reply.code == 334) reply = Command(Base64(config_.user));
            if (reply.code == 334) reply = Command(secrets_[1], true);
        } else {
            throw SmtpError{SmtpFailure::NoLogin,
                            config_.host + " offers no login (AUTH PLAIN or LOGIN) for the user " + config_.user};
        }
        if (reply.code != 235)
            throw SmtpError{SmtpFailure::Auth, config_.host + " refuses the login of " + config_.user + ": " + reply.Code()};
    }

    // AUTH GSSAPI (RFC 4752 in RFC 4954): the context's tokens in base64,
    // with a mutual authentication (the server proves itself with its
    // answer), then the security layer: none, since TLS or loopback carries
    // the session. The tokens hold the ticket and are never quoted; the
    // server's replies during the exchange are named by their codes alone.
    void SignInByKerberos() {
        const Unquoted unquoted(quoted_);
        KerberosSettings kerberos = config_.kerberos;
        kerberos.servicePrincipal = ServicePrincipal("smtp", config_.host, config_.kerberos.servicePrincipal);
        const std::string& spn = kerberos.servicePrincipal;
        if (!OffersAuth("GSSAPI"))
            throw SmtpError{SmtpFailure::NoLogin, config_.host + " offers no Kerberos login (AUTH GSSAPI)"};
        KerberosFault fault = KerberosFault::None;
        std::string words;
        std::unique_ptr<KerberosContext> context = OpenKerberos(kerberos, true, fault, words);
        if (!context) throw KerberosError(spn, fault, words);
        SaslGssapi sasl(std::move(context));
        SecretString token;
        if ((fault = sasl.Start(token, words)) != KerberosFault::None) throw KerberosError(spn, fault, words);
        // Each token is kept out of later texts too, as the password is.
        Secret line{Base64(token)};
        guard_.Add(line.text);
        Secret command{"AUTH GSSAPI " + (token.empty() ? std::string("=") : line.text)};
        Reply reply = Command(command.text, true);
        // RFC 4752 takes three rounds; a few more for a longer context exchange.
        for (int round = 0; reply.code == 334 && round < 8; ++round) {
            SecretString challenge;
            if (!FromBase64(reply.lines.empty() ? std::string() : reply.lines.back(), challenge)) {
                Cancel();
                throw SmtpError{SmtpFailure::SignIn, config_.host + " sends a Kerberos challenge that is not base64"};
            }
            if ((fault = sasl.Respond(challenge, token, words)) != KerberosFault::None) {
                Cancel();
                throw KerberosError(spn, fault, words);
            }
            WipeString(line.text);
            line.text = Base64(token);
            guard_.Add(line.text);
            reply = Command(line.text, true);
        }
        if (reply.code != 235)
            throw SmtpError{SmtpFailure::SignIn, config_.host + " refuses the Kerberos sign-in of " + sasl.ClientName() +
                                                     " for " + spn + ": " + reply.Code()};
        signedInAs_ = sasl.ClientName();
    }

    // AUTH NTLM as Exchange speaks it ([MS-SMTPNTLM]): the NEGOTIATE message
    // as the initial response, the server's CHALLENGE in a 334, the
    // AUTHENTICATE message in answer, then 235. SSPI's NTLM package makes
    // the messages for the process's own account; the last holds its answer
    // to the challenge and is kept out of every text, as a password is. Only
    // a configuration that names "ntlm" gets here: NTLM is never a fallback.
    void SignInByNtlm() {
        const Unquoted unquoted(quoted_);
        if (!OffersAuth("NTLM")) throw SmtpError{SmtpFailure::NoLogin, config_.host + " offers no NTLM login (AUTH NTLM)"};
        KerberosFault fault = KerberosFault::None;
        std::string words;
        std::unique_ptr<KerberosContext> context = OpenNtlm(ServicePrincipal("smtp", config_.host, ""), fault, words);
        if (!context) throw NtlmError(words);
        SecretString token;
        bool complete = false;
        if (context->Step(SecretString(), token, complete, words) != KerberosFault::None) throw NtlmError(words);
        Secret line{Base64(token)};
        guard_.Add(line.text);
        Secret command{"AUTH NTLM " + line.text};
        Reply reply = Command(command.text, true);
        if (reply.code == 334) {
            SecretString challenge;
            if (!FromBase64(reply.lines.empty() ? std::string() : reply.lines.back(), challenge) ||
                challenge.empty()) {
                Cancel();
                throw SmtpError{SmtpFailure::NtlmSignIn, config_.host + " sends an NTLM challenge that is not base64"};
            }
            if (context->Step(challenge, token, complete, words) != KerberosFault::None) {
                Cancel();
                throw NtlmError(words);
            }
            WipeString(line.text);
            line.text = Base64(token);
            guard_.Add(line.text);
            reply = Command(line.text, true);
        }
        if (reply.code != 235)
            throw SmtpError{SmtpFailure::NtlmSignIn,
                            config_.host + " refuses the NTLM sign-in of " + context->ClientName() + ": " + reply.Code()};
        signedInAs_ = context->ClientName();
    }

    SmtpError NtlmError(const std::string& words) const {
        return SmtpError{SmtpFailure::NtlmSignIn, "no NTLM sign-in to " + config_.host + ": " + words};
    }

    SmtpError KerberosError(const std::string& spn, KerberosFault fault, const std::string& words) const {
        return SmtpError{SmtpFailure::SignIn,
                         "no Kerberos sign-in to " + config_.host + " for " + spn + ": " + words + "; " +
                             KerberosHint(fault)};
    }

    // Ends an AUTH exchange that the client cannot go on with (RFC 4954: "*").
    void Cancel() {
        try {
            Command("*");
        } catch (const SmtpError&) {
        }
    }

    static std::vector<const MailAddress*> AllRecipients(const Mail& mail) {
        std::vector<const MailAddress*> all;
        for (const std::vector<MailAddress>* list : {&mail.to, &mail.cc, &mail.bcc})
            for (const MailAddress& a : *list) all.push_back(&a);
        return all;
    }

    // OAuth 2.0: the token in the mechanism the configuration names, else the
    // one the server offers (OAUTHBEARER, the standard one, before XOAUTH2). A
    // cached token that the server refuses may have ended early or been
    // revoked: one renewed token is tried, and no more.
    void AuthenticateWithToken() {
        OAuthMechanism mechanism = config_.oauth2.mechanism;
        if (mechanism == OAuthMechanism::Offered)
            mechanism = OffersAuth("OAUTHBEARER") ? OAuthMechanism::OAuthBearer
                        : OffersAuth("XOAUTH2")   ? OAuthMechanism::XOAuth2
                                                  : OAuthMechanism::Offered;
        const char* name = mechanism == OAuthMechanism::XOAuth2 ? "XOAUTH2" : "OAUTHBEARER";
        if (mechanism == OAuthMechanism::Offered || !OffersAuth(name))
            throw SmtpError{SmtpFailure::NoLogin,
                            config_.host + " offers no " +
                                (mechanism == OAuthMechanism::Offered ? std::string("OAUTHBEARER or XOAUTH2")
                                                                      : std::string(name)) +
                                " for the token of " + config_.user};
        std::string refusal;
        for (bool renew : {false, true}) {
            AccessToken token;
            std::string error;
            const TokenFailure f = ObtainToken(config_.oauth2, config_.user, renew, token, error);
            if (f != TokenFailure::None) throw SmtpError{FailureOf(f), error};
            token_ = {token.scope, token.expires};
            if (TryToken(mechanism, token.value, refusal)) return;
            if (token.fresh) break;
        }
        throw SmtpError{SmtpFailure::TokenNotTaken,
                        config_.host + " refuses the token for " + config_.user + ": " + refusal};
    }

    // One AUTH with the token; false, and the refusal's words, when the
    // server does not take it. The refusal's challenge is JSON (RFC 7628
    // 3.2.2): its "status" is said, nothing else of it.
    bool TryToken(OAuthMechanism mechanism, const std::string& token, std::string& refusal) {
        // Built in buffers reserved for the whole text, so that no buffer
        // that held the token is freed unwiped on the way.
        Secret response;
        response.text.reserve(config_.user.size() * 3 + config_.host.size() + token.size() + 64);
        if (mechanism == OAuthMechanism::XOAuth2) {
            response.text.append("user=").append(config_.user);
        } else {
            // The GS2 header's authzid with "," and "=" escaped (RFC 5801).
            response.text.append("n,a=");
            for (char c : config_.user) response.text.append(c == ',' ? "=2C" : c == '=' ? "=3D" : std::string(1, c));
            response.text.append(",\x01" "host=").append(config_.host).append("\x01" "port=");
            response.text.append(std::to_string(config_.port));
        }
        response.text.append("\x01" "auth=Bearer ").append(token).append("\x01\x01");
        Secret encoded{Base64(response.text)};
        Secret command;
        command.text.reserve(encoded.text.size() + 20);
        command.text.append(mechanism == OAuthMechanism::XOAuth2 ? "AUTH XOAUTH2 " : "AUTH OAUTHBEARER ")
            .append(encoded.text);
        // Kept out of every text, should the server repeat them later.
        guard_.Add(token);
        guard_.Add(encoded.text);
        const Unquoted unquoted(quoted_);
        Reply reply = Command(command.text, true);
        std::string status;
        if (reply.code == 334) {
            status = ChallengeStatus(reply.lines.empty() ? std::string() : reply.lines.back());
            // XOAUTH2 ends the exchange with an empty line, OAUTHBEARER with
            // the 0x01 of RFC 7628 3.2.3.
            reply = Command(mechanism == OAuthMechanism::XOAuth2 ? "" : "AQ==");
        }
        if (reply.code == 235) return true;
        refusal = reply.Code() + (status.empty() ? std::string() : " (status " + status + ")");
        return false;
    }

    // The "status" of the JSON in a 334 challenge, when it is a short word of
    // letters, digits and "_"; else empty.
    static std::string ChallengeStatus(const std::string& challenge) {
        SecretString decoded;
        if (!FromBase64(challenge, decoded)) return std::string();
        const std::string json(decoded.data(), decoded.size());
        const std::string key = "\"status\"";
        size_t at = json.find(key);
        std::string status;
        if (at != std::string::npos) {
            at = json.find('"', json.find(':', at + key.size()));
            const size_t end = at == std::string::npos ? at : json.find('"', at + 1);
            if (end != std::string::npos && end - at - 1 <= 32) status = json.substr(at + 1, end - at - 1);
        }
        for (char c : status)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') status.clear();
        return status;
    }

    void Recipients(const Mail& mail) {
        std::vector<std::string> refused;
        for (const MailAddress* a : AllRecipients(mail)) {
            Reply reply = Command("RCPT TO:<" + a->address + ">");
            NeedsNoLogin(reply);
            if (reply.code != 250 && reply.code != 251) refused.push_back(a->address + ": " + reply.Text());
        }
        if (refused.empty()) return;
        // Nothing goes to the others either: the transaction is dropped.
        try {
            Command("RSET");
        } catch (const SmtpError&) {
        }
        ThrowRefused(refused);
    }

    // MAIL FROM, every RCPT TO and DATA in one write, their replies read in
    // turn (RFC 2920): one round trip instead of one per command. Every reply
    // is read before any is judged, so that the conversation stays in step,
    // and judged as the commands one by one would be. A server that answers
    // DATA with 354 although it refused the sender or a recipient is never
    // given the dot (it would deliver to the others): the connection is
    // dropped, and the server discards the transaction.
    void Pipelined(bool reset, const std::string& mailFrom, const std::string& sender, const Mail& mail) {
        const std::vector<const MailAddress*> recipients = AllRecipients(mail);
        std::string batch = (reset ? "RSET\r\n" : "") + mailFrom + "\r\n";
        for (const MailAddress* a : recipients) batch += "RCPT TO:<" + a->address + ">\r\n";
        batch += "DATA\r\n";
        Send(batch, reset ? "RSET" : "MAIL", config_.commandSeconds);
        Reply resetReply;
        resetReply.code = 250;
        if (reset) resetReply = ReadReply(config_.commandSeconds);
        const Reply mailReply = ReadReply(config_.commandSeconds);
        std::vector<Reply> rcptReplies;
        for (size_t i = 0; i < recipients.size(); ++i) rcptReplies.push_back(ReadReply(config_.commandSeconds));
        const Reply dataReply = ReadReply(config_.commandSeconds);
        std::vector<std::string> refused;
        for (size_t i = 0; i < recipients.size(); ++i)
            if (rcptReplies[i].code != 250 && rcptReplies[i].code != 251)
                refused.push_back(recipients[i]->address + ": " + rcptReplies[i].Text());
        if (resetReply.code == 250 && mailReply.code == 250 && refused.empty() && dataReply.code == 354) return;
        if (dataReply.code == 354) connection_.reset();
        Expect(resetReply, 250, "refuses RSET");
        Expect(mailReply, 250, "refuses the sender " + sender);
        for (const Reply& r : rcptReplies) NeedsNoLogin(r);
        if (!refused.empty()) {
            // Nothing goes to the others either: the transaction is dropped.
            try {
                if (connection_) Command("RSET");
            } catch (const SmtpError&) {
            }
            ThrowRefused(refused);
        }
        Expect(dataReply, 354, "refuses the message");
    }

    [[noreturn]] void ThrowRefused(const std::vector<std::string>& refused) {
        // Every refusal when they fit into a status text, else how many and
        // the first.
        std::string text = config_.host + " refuses the recipient" + (refused.size() > 1 ? "s " : " ");
        for (size_t i = 0; i < refused.size(); ++i) text += (i ? "; " : "") + refused[i];
        if (text.size() > kErrorRoom)
            text = config_.host + " refuses " + std::to_string(refused.size()) + " recipients, the first " + refused[0];
        throw SmtpError{SmtpFailure::Recipient, text};
    }

    // The mail into DATA: a line that begins with "." gets another one
    // (RFC 5321, section 4.5.2), and the data ends with CRLF "." CRLF.
    class DataSink : public MailSink {
    public:
        DataSink(Connection& connection, unsigned timeoutSeconds) : connection_(connection), timeout_(timeoutSeconds) {
            buffer_.reserve(kDataBuffer + 8);
        }
        // The text goes into the buffer in runs that end before the next dot
        // that begins a line, found by looking for dots alone (base64, the
        // bulk of a mail, has none); the buffer goes out whenever it holds
        // exactly kDataBuffer bytes, so that TLS sends whole records.
        void Write(std::string_view text) override {
            size_t i = 0;
            while (i < text.size() && result_ == NetResult::Ok) {
                if (atLineStart_ && text[i] == '.') buffer_ += '.';
                const size_t end = NextLineDot(text, i + 1);
                while (i < end && result_ == NetResult::Ok) {
                    const size_t take = std::min(kDataBuffer - buffer_.size(), end - i);
                    buffer_.append(text.data() + i, take);
                    i += take;
                    if (buffer_.size() == kDataBuffer) Flush();
                }
                atLineStart_ = text[end - 1] == '\n';
            }
        }
        bool ok() const override { return result_ == NetResult::Ok; }
        void Finish() {
            // The CRLF before the dot ends the mail's last line; a mail whose
            // text does not end in one gets it (RFC 5321, section 4.1.1.4).
            buffer_ += atLineStart_ ? ".\r\n" : "\r\n.\r\n";
            Flush();
        }
        NetResult result() const { return result_; }
        const std::string& error() const { return error_; }

    private:
        // The first dot at or after `from` that follows a line feed, or the
        // end of the text.
        static size_t NextLineDot(std::string_view text, size_t from) {
            while (from < text.size()) {
                const void* dot = std::memchr(text.data() + from, '.', text.size() - from);
                if (!dot) break;
                const size_t at = static_cast<size_t>(static_cast<const char*>(dot) - text.data());
                if (text[at - 1] == '\n') return at;
                from = at + 1;
            }
            return text.size();
        }
        void Flush() {
            if (result_ == NetResult::Ok && !buffer_.empty())
                result_ = connection_.Send(buffer_.data(), buffer_.size(), Deadline(timeout_), error_);
            buffer_.clear();
        }
        Connection& connection_;
        unsigned timeout_;
        std::string buffer_;
        bool atLineStart_ = true;
        NetResult result_ = NetResult::Ok;
        std::string error_;
    };

    void SendData(const Mail& mail, const MailFiles& files, const std::string& uniqueName) {
        dataStarted_ = true;
        DataSink sink(*connection_, config_.commandSeconds);
        std::string error;
        bool written = WriteMail(sink, mail, files, uniqueName, error);
        // A mail that cannot be made whole is never ended with the dot: the
        // connection is dropped, and the server discards what it received.
        if (!written) throw SmtpError{SmtpFailure::Mail, error};
        if (sink.ok()) sink.Finish();
        awaiting_ = true;
        if (!sink.ok())
            throw SmtpError{FailureOf(sink.result()),
                            "the connection to " + config_.host + " was lost while sending the message: " + sink.error()};
    }

    Reply Command(const std::string& line, bool secret = false, unsigned timeoutSeconds = 0) {
        if (timeoutSeconds == 0) timeoutSeconds = config_.commandSeconds;
        Secret wire{line + "\r\n"};
        Send(wire.text, secret ? std::string("the login") : line.substr(0, line.find(' ')), timeoutSeconds);
        return ReadReply(timeoutSeconds);
    }

    // Writes one command or a batch of them, `what` naming it in the error.
    void Send(const std::string& wire, const std::string& what, unsigned timeoutSeconds) {
        std::string error;
        NetResult r = connection_ ? connection_->Send(wire.data(), wire.size(), Deadline(timeoutSeconds), error)
                                  : NetResult::Closed;
        if (r != NetResult::Ok)
            throw SmtpError{FailureOf(r), "the connection to " + config_.host + " was lost at " + what + ": " + error};
        awaiting_ = true;
    }

    // A whole reply, every line of it, within the timeout. Its words are
    // quoted only when the whole of it, joined over its lines, reveals no
    // secret (secret_redaction.h): with their codes, and with the texts alone
    // after their enhanced status, so that a secret cut over continuation
    // lines is seen whole.
    Reply ReadReply(unsigned timeoutSeconds) {
        const Deadline deadline(timeoutSeconds);
        Reply reply;
        Secret heard, words;
        size_t count = 0;
        for (;;) {
            std::string line = ReadLine(deadline);
            heard.text += line;
            if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
                !std::isdigit(static_cast<unsigned char>(line[1])) || !std::isdigit(static_cast<unsigned char>(line[2])) ||
                (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
                const bool quote = quoted_ && !guard_.Reveals(heard.text);
                throw SmtpError{SmtpFailure::Connection,
                                config_.host + " does not speak SMTP" +
                                    (quote ? ": \"" + Printable(line).substr(0, kMaxReplyLine) + "\"" : std::string())};
            }
            int code = std::stoi(line.substr(0, 3));
            reply.code = code;  // the last line's: a server that changes its mind mid-reply means its last word
            if (++count > kMaxReplyLines)
                throw SmtpError{SmtpFailure::Connection, config_.host + " sends a reply of too many lines"};
            std::string text = line.size() > 4 ? line.substr(4) : std::string();
            reply.status = EnhancedStatus(text);
            words.text += text.substr(reply.status.size());
            reply.lines.push_back(Printable(text).substr(0, kMaxReplyLine));
            if (line.size() == 3 || line[3] == ' ') {
                reply.withheld = !quoted_ || guard_.Reveals(heard.text) || guard_.Reveals(words.text);
                return reply;
            }
        }
    }

    std::string ReadLine(const Deadline& deadline) {
        for (;;) {
            size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                std::string line = pending_.substr(0, lf);
                pending_.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            if (pending_.size() > 64 * 1024)
                throw SmtpError{SmtpFailure::Connection, config_.host + " sends a reply line that does not end"};
            char buffer[4096];
            size_t received = 0;
            std::string error;
            // The first read after a write is a wait for the server: a
            // round trip, counted.
            if (awaiting_) ++roundTrips_;
            awaiting_ = false;
            NetResult r = connection_->Receive(buffer, sizeof buffer, received, deadline, error);
            if (r != NetResult::Ok)
                throw SmtpError{FailureOf(r), "no reply from " + config_.host + ": " + error};
            pending_.append(buffer, received);
        }
    }

    // "5.7.8" when the text begins with an enhanced status code (RFC 3463:
    // class.subject.detail, of 1, 1-3 and 1-3 digits), else empty.
    static std::string EnhancedStatus(const std::string& text) {
        size_t i = 0;
        for (size_t part = 0, most = 1; part < 3; ++part, most = 3) {
            size_t digits = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < most) ++i, ++digits;
            if (digits == 0 || (part < 2 && (i >= text.size() || text[i++] != '.'))) return std::string();
        }
        return i == text.size() || text[i] == ' ' ? text.substr(0, i) : std::string();
    }

    // A reply's text as it may go into a status text: printable ASCII.
    static std::string Printable(const std::string& text) {
        std::string out;
        for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
        return out;
    }

    // 530 (RFC 4954): the server takes nothing before a login; said as such,
    // not as a refused sender or recipient.
    void NeedsNoLogin(const Reply& reply) {
        if (reply.code != 530) return;
        throw SmtpError{SmtpFailure::NoLogin,
                        config_.host + " requires a login (" + reply.Code() + "), and " +
                            (config_.user.empty() ? std::string("the configuration gives no user")
                                                  : "it does not take the login of " + config_.user)};
    }

    void Expect(const Reply& reply, int code, const std::string& what) {
        if (reply.code == code) return;
        NeedsNoLogin(reply);
        throw SmtpError{SmtpFailure::Refused, config_.host + " " + what + ": " + reply.Text(), reply.code};
    }

    const SmtpConfig& config_;
    Connector connect_;
    std::unique_ptr<Connection> connection_;
    std::string pending_;  // received, not yet read as lines
    std::vector<std::string> extensions_;
    std::vector<std::string> secrets_;  // the PLAIN and the LOGIN token
    SecretGuard guard_;                 // the password and the tokens, kept out of texts
    bool awaiting_ = true;              // a write (or the connection, for the greeting) not yet answered
    unsigned roundTrips_ = 0;           // the waits for the server's replies
    bool dataStarted_ = false;          // the mail's data began to go out
    bool quoted_ = true;                // whether replies are quoted in texts (not during AUTH)
    std::string signedInAs_;            // the principal of an accepted Kerberos sign-in
    TokenInfo token_;                   // the scope and expiry of the last token tried

    // Leaves replies unquoted while it lives.
    struct Unquoted {
        explicit Unquoted(bool& quoted) : quoted_(quoted) { quoted_ = false; }
        ~Unquoted() { quoted_ = true; }
        Unquoted(const Unquoted&) = delete;
        Unquoted& operator=(const Unquoted&) = delete;
        bool& quoted_;
    };
};

// Whether the conversation is still in step after the failure: after a
// refusal it is, and is ended politely; after anything else (a lost
// connection, a mail cut off inside DATA) it is dropped. A failure at the
// token endpoint leaves the conversation waiting at AUTH.
bool InStep(SmtpFailure failure) {
    switch (failure) {
    case SmtpFailure::Connection:
    case SmtpFailure::Timeout:
    case SmtpFailure::Tls:
    case SmtpFailure::Mail: return false;
    default: return true;
    }
}

// Opens the session, does `work` in it and ends it with QUIT, politely after
// a refusal (InStep).
template <class Work>
SmtpFailure Converse(Session& session, std::string& error, Work work) {
    try {
        session.Open();
        work();
    } catch (const SmtpError& e) {
        error = Fitted(e.message);
        if (InStep(e.failure)) session.Quit();
        return e.failure;
    }
    session.Quit();
    return SmtpFailure::None;
}

}  // namespace

SmtpFailure SendBySmtp(const SmtpConfig& config, const std::string& envelopeSender, const Mail& mail,
                       const std::string& uniqueName, std::string& error, Connector connect, std::string* finalReply,
                       unsigned* roundTrips) {
    // Every file must be there, and is learnt once, before the server hears of the mail.
    MailFiles files;
    if (!LearnFiles(mail, files, error)) return SmtpFailure::Mail;
    const uint64_t size = MailSize(mail, files, uniqueName);
    Session session(config, connect);
    const SmtpFailure failure = Converse(session, error, [&] {
        std::string reply = session.Submit(envelopeSender, mail, files, uniqueName, size);
        if (finalReply) *finalReply = std::move(reply);
    });
    if (roundTrips) *roundTrips = session.RoundTrips();
    return failure;
}

struct SmtpLink::Kept {
    const SmtpConfig* config;
    Connector connect;
    Session session;
    std::chrono::steady_clock::time_point lastUse;
    Kept(const SmtpConfig& c, Connector to) : config(&c), connect(to), session(c, to) {}
};

SmtpLink::SmtpLink() = default;
SmtpLink::~SmtpLink() { Close(); }

void SmtpLink::Close() {
    if (kept_) kept_->session.Quit();
    kept_.reset();
}

SmtpFailure SmtpLink::Send(const SmtpConfig& config, const std::string& envelopeSender, const Mail& mail,
                           const std::string& uniqueName, std::string& error, Connector connect,
                           std::string* finalReply, unsigned* roundTrips) {
    MailFiles files;
    if (!LearnFiles(mail, files, error)) return SmtpFailure::Mail;
    const uint64_t size = MailSize(mail, files, uniqueName);
    const auto now = std::chrono::steady_clock::now();
    if (kept_ && (kept_->config != &config || kept_->connect != connect ||
                  now - kept_->lastUse > std::chrono::seconds(config.idleSeconds)))
        Close();
    unsigned trips = 0;
    for (bool retried = false;; retried = true) {
        const bool reused = kept_ != nullptr;
        if (!reused) kept_ = std::make_unique<Kept>(config, connect);
        Session& session = kept_->session;
        const unsigned before = session.RoundTrips();
        try {
            if (!reused) session.Open();
            std::string reply = session.Submit(envelopeSender, mail, files, uniqueName, size, reused);
            if (finalReply) *finalReply = std::move(reply);
            if (config.idleSeconds == 0) session.Quit();
            trips += session.RoundTrips() - before;
            if (config.idleSeconds == 0) kept_.reset();
            else kept_->lastUse = std::chrono::steady_clock::now();
            if (roundTrips) *roundTrips = trips;
            return SmtpFailure::None;
        } catch (const SmtpError& e) {
            // A kept connection that the server has closed since (421, or
            // the connection ends) before any of this mail went out: the
            // mail goes on a new connection, once.
            const bool stale = reused && !session.DataStarted() &&
                               (e.failure == SmtpFailure::Connection || e.failure == SmtpFailure::Timeout ||
                                e.code == 421);
            if (InStep(e.failure) && e.code != 421) session.Quit();
            trips += session.RoundTrips() - before;
            kept_.reset();
            if (stale && !retried) continue;
            error = Fitted(e.message);
            if (roundTrips) *roundTrips = trips;
            return e.failure;
        }
    }
}

SmtpFailure TrySmtpSend(const SmtpConfig& config, const std::string& envelopeSender, std::string& error,
                        Connector connect, std::string* signedInAs, TokenInfo* token) {
    Session session(config, connect);
    SmtpFailure failure = Converse(session, error, [&] { session.TryEnvelope(envelopeSender); });
    if (signedInAs) *signedInAs = session.SignedInAs();
    if (token) *token = session.Token();
    return failure;
}

}  // namespace vim32
