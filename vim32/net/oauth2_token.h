// Access tokens from an OAuth 2.0 token endpoint (RFC 6749 4.4; RFC 7523 for
// the assertions), for SMTP AUTH with XOAUTH2 or OAUTHBEARER.
//
// A token is asked for once and kept in the process (in memory only, wiped
// when dropped) until shortly before its expires_in ends; the next send after
// that asks for a new one. From the first token on, the library stays loaded
// until the process ends, so that the token outlives the unloads between
// exports. A caller whose token the server refuses while it
// was still taken for valid asks for a renewed one (`renew`), once.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "net/certificate_store.h"
#include "net/connection.h"

namespace vim32 {

// How a token is asked for at the token endpoint (RFC 6749, RFC 7523).
enum class OAuthGrant {
    ClientSecret,     // client_credentials, the client secret in the request
    ClientAssertion,  // client_credentials, a JWT signed with the certificate's key (private_key_jwt)
    JwtBearer,        // the JWT bearer grant: a JWT signed with a service account's key, sub = the mailbox
};
// The SASL mechanism that carries the token: the one the server offers
// (OAUTHBEARER before XOAUTH2), or the one named.
enum class OAuthMechanism { Offered, OAuthBearer, XOAuth2 };

// Sign-in with OAuth 2.0: the token endpoint and what the client proves
// itself with. The secrets (the client secret, the private key) are read from
// their files at VIMInitialize and wiped when freed.
struct OAuth2Config {
    bool enabled = false;
    std::string tokenEndpoint;  // https://host[:port]/path
    std::string clientId;       // the application's id; the service account for JwtBearer
    OAuthGrant grant = OAuthGrant::ClientSecret;
    std::string clientSecretFile;  // UTF-8 path; its first line is the secret
    std::string clientSecret;      // wiped when freed
    bool clientSecretFileShared = false;
    std::string certificateFile;  // UTF-8 path of the PEM certificate whose thumbprint names the key
    std::string keyFile;          // UTF-8 path of the PEM private key (RSA)
    std::string privateKey;       // the key file's text; wiped when freed
    bool keyFileShared = false;
    StoreCertificateRef storeCertificate;  // on Windows instead of the two files: thumbprint not empty
    std::string keyId;            // "kid" of the assertion's header, when the provider names its keys so
    bool sha1Thumbprint = false;  // x5t (SHA-1) instead of x5t#S256
    std::string scope;
    std::string caFile;  // UTF-8 path of PEM certificates to trust for the endpoint; empty: the system's roots
    std::string proxy;   // "host:port" of the proxy, "none" for none; empty: the system's (net/proxy.h)
    OAuthMechanism mechanism = OAuthMechanism::Offered;
    unsigned connectSeconds = 30;
    unsigned requestSeconds = 60;  // the whole request, from the TLS handshake to the answer's last byte
};

enum class TokenFailure {
    None,
    Unreachable,  // the endpoint cannot be reached
    Timeout,      // the endpoint did not answer in time
    Tls,          // the endpoint's certificate is not trusted or not made out to it
    Refused,      // the endpoint refuses the client or the request (400, 401 with error and error_description)
    Answer,       // the endpoint's answer holds no token (another status, not JSON, no access_token)
    Key,          // the assertion cannot be made: the key or the certificate does not read
};

struct AccessToken {
    std::string value;     // the bearer token; wiped when the object goes
    std::string scope;     // the scopes granted, as the endpoint says them (else those asked for)
    std::time_t expires;   // when the endpoint says it ends
    bool fresh = false;    // fetched by this call, not taken from the process's cache
    AccessToken() = default;
    AccessToken(const AccessToken&) = delete;
    AccessToken& operator=(const AccessToken&) = delete;
    ~AccessToken();
};

// A token for `user` by the configuration: the cached one while it is good
// (unless `renew`), else one from the endpoint. `error` says what failed,
// quoting the endpoint's error and error_description, never a secret, the
// assertion or a token.
TokenFailure ObtainToken(const OAuth2Config& config, const std::string& user, bool renew, AccessToken& token,
                         std::string& error, Connector connect = Connect);

// The requests sent to token endpoints in this process.
uint64_t TokenRequests();

// Drops (and wipes) the cached token.
void DropCachedToken();

}  // namespace vim32
