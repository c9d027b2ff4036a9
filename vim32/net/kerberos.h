// Sign-in by Kerberos: the SASL GSSAPI exchange (RFC 4752) that a directory's
// bind and SMTP's AUTH GSSAPI both carry, over the platform's Kerberos (MIT's
// libgssapi_krb5 natively in kerberos_posix.cpp, SSPI on Windows in
// kerberos_win.cpp).
//
// The client chooses no security layer: the connection's TLS protects what
// follows, or it stays on a loopback address. A server that demands SASL
// signing or sealing refuses the bind or the AUTH with its own words.
//
// The tokens hold the service ticket and its authenticator: they live in
// wiped buffers and never reach a text or a log.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "system/wiped.h"

namespace vim32 {

// RFC 4752 3.1: the server's offer of security layers and the client's
// answer begin with 4 octets: the layers (1: none, 2: integrity, 4:
// confidentiality) and the largest buffer.
constexpr size_t kOfferSize = 4;

// Whose credentials, for which service. Natively `keytab` (a path) and
// `principal` choose the client's keys; empty, the account's credentials
// cache (KRB5CCNAME) is used. On Windows both are empty: the process's own
// account signs in.
struct KerberosSettings {
    std::string keytab;
    std::string principal;
    std::string servicePrincipal;  // "service/host" or "service/host@REALM"
};

enum class KerberosFault {
    None,
    NoCredentials,   // no ticket, an expired one, no keytab or no key of the principal in it
    WrongKey,        // the KDC refused the keytab's key (pre-authentication failed)
    ClockSkew,       // this machine's clock and the KDC's or the server's differ too much
    UnknownService,  // the KDC knows no such service principal
    AccountRefused,  // the KDC refuses the account itself (disabled, locked, expired, or its policy)
    Failed,          // anything else the Kerberos library reported
};

// One side of a Kerberos security context, as the platform makes it.
class KerberosContext {
public:
    virtual ~KerberosContext() = default;
    // Takes the server's token (empty at first) and gives the next one to send;
    // `complete` once the context is established.
    virtual KerberosFault Step(const SecretString& in, SecretString& out, bool& complete, std::string& error) = 0;
    // RFC 4752's security-layer messages: integrity-protected, not encrypted.
    // The one message unwrapped is the server's offer of kOfferSize octets
    // (under Wine its size is not told, and that many are taken).
    virtual KerberosFault Unwrap(const SecretString& in, SecretString& out, std::string& error) = 0;
    virtual KerberosFault Wrap(const SecretString& in, SecretString& out, std::string& error) = 0;
    // The principal the credentials belong to ("user@REALM"), once known.
    virtual std::string ClientName() = 0;
};

// The platform's context for `settings.servicePrincipal`, with the client's
// credentials acquired; on failure null, the fault and words that name the
// principals and the library's own reason (never a key or a ticket).
// `mutual`: the server must prove itself with its answer (off where the
// carrier cannot hand the server's first token back).
std::unique_ptr<KerberosContext> OpenKerberos(const KerberosSettings& settings, bool mutual, KerberosFault& fault,
                                              std::string& error);

// A context of SSPI's NTLM package with the process's own credentials, for
// the target `target` ("smtp/host"), for SMTP's AUTH NTLM where a server (an
// Exchange connector) offers no Kerberos. Windows only: natively it is null
// with words that say so. The context's Step gives NEGOTIATE first and
// AUTHENTICATE as the answer to the server's CHALLENGE; Wrap and Unwrap are
// not used.
std::unique_ptr<KerberosContext> OpenNtlm(const std::string& target, KerberosFault& fault, std::string& error);

// The client's side of SASL GSSAPI: the first response, then one response to
// each challenge until the server says it is done.
class SaslGssapi {
public:
    explicit SaslGssapi(std::unique_ptr<KerberosContext> context) : context_(std::move(context)) {}
    // The initial response (the first context token).
    KerberosFault Start(SecretString& response, std::string& error);
    // The response to a server challenge. Once the context is complete, a
    // challenge is the server's wrapped offer of security layers; an empty
    // one (a carrier that lost the server's data) is taken as the offer of
    // "none", which a server always makes unless it demands a layer.
    KerberosFault Respond(const SecretString& challenge, SecretString& response, std::string& error);
    std::string ClientName() { return context_->ClientName(); }

private:
    std::unique_ptr<KerberosContext> context_;
    bool complete_ = false;
};

// What an administrator does about a fault, in a few words.
std::string KerberosHint(KerberosFault fault);

// The default service principal of a host: "service/host".
std::string ServicePrincipal(const std::string& service, const std::string& host, const std::string& configured);

}  // namespace vim32
