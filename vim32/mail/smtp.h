// The SMTP transport: submits a mail to the configured server (RFC 5321 with
// STARTTLS, RFC 3207; AUTH PLAIN and LOGIN, RFC 4954; SIZE, RFC 1870;
// PIPELINING, RFC 2920). The mail is the one the outbox would hold
// (mail_writer.h), streamed into DATA with dot-stuffing, so memory stays flat for
// any size.
//
// A send is done only when the server answers the final dot with 250. A
// recipient that the server refuses fails the whole send before DATA (RSET,
// QUIT): a mail that reaches some recipients while success is reported would
// lose the report for the others.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "mail/mail_writer.h"
#include "net/connection.h"
#include "net/kerberos.h"
#include "net/oauth2_token.h"

namespace vim32 {

enum class SmtpSecurity { StartTls, Tls, None };

// The SMTP submission server that the SMTP transport sends through.
struct SmtpConfig {
    std::string host;
    uint16_t port = 587;  // 587 for starttls, 465 for tls, 25 for none unless given
    SmtpSecurity security = SmtpSecurity::StartTls;
    std::string caFile;        // UTF-8 path of PEM certificates to trust; empty: the system's roots
    std::string user;          // empty: no AUTH
    std::string passwordFile;  // UTF-8 path; its first line is the password
    std::string password;      // read from passwordFile at VIMInitialize; wiped when freed
    bool passwordFileShared = false;  // other accounts may read passwordFile (POSIX mode)
    bool negotiate = false;      // "auth": "negotiate": AUTH GSSAPI with Kerberos instead of a password
    bool ntlm = false;           // "auth": "ntlm" (Windows only): AUTH NTLM with the process's own account
    KerberosSettings kerberos;   // whose credentials, for which service principal (smtp/<host> unless given)
    std::string envelopeSender;  // empty: the sender's address
    std::string ehloName;        // empty: the local address as an address literal
    unsigned connectSeconds = 30;
    unsigned commandSeconds = 300;  // for every reply and every write
    unsigned dataEndSeconds = 600;  // for the reply to the final dot
    unsigned idleSeconds = 5;       // a connection kept after a send for the next one; 0: none
    OAuth2Config oauth2;            // enabled: AUTH with a token for `user` instead of a password
};

enum class SmtpFailure {
    None,
    Recipient,   // the server refused a recipient (4xx or 5xx to RCPT)
    Refused,     // the server answered 4xx or 5xx to anything else (the sender, the mail)
    Auth,        // the server refused the user and password
    NoLogin,     // the server offers no way to log in, or wants a login that the configuration does not give
    SignIn,      // no Kerberos ticket for the server, or the server refused it
    NtlmSignIn,  // Windows signs the account in by NTLM for no server, or the server refused it
    Tls,         // no STARTTLS offered, a failed handshake, an untrusted or mismatched certificate
    Connection,  // no connection, or the connection was lost
    Timeout,     // the server did not answer in time
    Mail,        // the mail cannot be made (a file cannot be read)
    // OAuth 2.0: the token endpoint (oauth2_token.h) ...
    TokenUnreachable,  // cannot be reached
    TokenTimeout,      // did not answer in time
    TokenTls,          // is not trusted
    TokenRefused,      // refuses the client or the request (its error and error_description quoted)
    TokenAnswer,       // answers without a token
    TokenKey,          // no assertion can be made with the configured key or certificate
    TokenNotTaken,     // the SMTP server refuses the token, a renewed one as well
};

// The longest error text: with the words around it ("The message was not
// sent: ...") it fits the 255 characters of a status text.
constexpr size_t kErrorRoom = 225;

// Sends `mail` to every To, Cc and Bcc address. On failure `error` says what
// failed, ending with the server's reply line when there was one, in at most
// kErrorRoom bytes; it never holds the password. `connect` makes the connection (another one than
// Connect: the fuzzer's server of made-up replies). On success `finalReply`,
// when given, receives the server's reply to the final dot ("250 2.0.0 Ok:
// queued as 4F1A"), which names the mail in the server's own log.
// `roundTrips`, when given, receives the replies the send waited for, the
// greeting and QUIT's included: with PIPELINING (RFC 2920) MAIL FROM, every
// RCPT TO and DATA cost one.
SmtpFailure SendBySmtp(const SmtpConfig& config, const std::string& envelopeSender, const Mail& mail,
                       const std::string& uniqueName, std::string& error, Connector connect = Connect,
                       std::string* finalReply = nullptr, unsigned* roundTrips = nullptr);

// A connection kept from one send to the next, for a burst of mails from one
// process: after a mail's 250 the session stays open, authenticated, for
// `config.idleSeconds` (0: it ends with QUIT at once), and the next mail goes
// on it after RSET (with PIPELINING in the same write as MAIL FROM). It ends
// at Close, at the first send after the idle time, on any failure and when
// the configuration or the connector is another. A kept connection that the
// server closed meanwhile (421, or a read that ends) is found at the next
// send before any of its mail went out, and that mail goes on a new
// connection, once. No timer runs: an idle connection that no send follows
// stays open until Close (VIMCloseSession of the last session, VIMTerminate).
// `config` must outlive the link, or Close be called before it goes.
class SmtpLink {
public:
    SmtpLink();
    ~SmtpLink();  // Close
    SmtpLink(const SmtpLink&) = delete;
    SmtpLink& operator=(const SmtpLink&) = delete;
    // SendBySmtp on the kept connection or a new one; `roundTrips` counts
    // this send's waits only.
    SmtpFailure Send(const SmtpConfig& config, const std::string& envelopeSender, const Mail& mail,
                     const std::string& uniqueName, std::string& error, Connector connect = Connect,
                     std::string* finalReply = nullptr, unsigned* roundTrips = nullptr);
    // Ends a kept connection with QUIT.
    void Close();

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

// What the check says of an OAuth 2.0 token.
struct TokenInfo {
    std::string scope;
    std::time_t expires = 0;
};

// With OAuth 2.0 the login is AUTH OAUTHBEARER (RFC 7628) or XOAUTH2 with a
// token from net/oauth2_token.h: the cached one, and when the server refuses
// that, one renewed token, once.
//
// What a send does before the mail, then RSET and QUIT: connects, starts TLS
// and checks the certificate, logs in, and gives MAIL FROM and RCPT TO with
// the envelope sender's address. For an administrator's check of the
// settings; the failures and words are those of SendBySmtp. `signedInAs`,
// when given, receives the principal that a Kerberos sign-in was accepted for,
// `token` the scope and the expiry of an OAuth 2.0 token that was.
SmtpFailure TrySmtpSend(const SmtpConfig& config, const std::string& envelopeSender, std::string& error,
                        Connector connect = Connect, std::string* signedInAs = nullptr,
                        TokenInfo* token = nullptr);

}  // namespace vim32
