#include "net/kerberos.h"

namespace vim32 {

namespace {

// The answer to the server's offer chooses "none", with no buffer.
constexpr unsigned char kNoSecurityLayer = 1;

}  // namespace

KerberosFault SaslGssapi::Start(SecretString& response, std::string& error) {
    return context_->Step(SecretString(), response, complete_, error);
}

KerberosFault SaslGssapi::Respond(const SecretString& challenge, SecretString& response, std::string& error) {
    response.clear();
    if (!complete_) {
        KerberosFault fault = context_->Step(challenge, response, complete_, error);
        // A context that completed with no token of its own answers empty;
        // the server sends its offer next.
        return fault;
    }
    if (!challenge.empty()) {
        SecretString offer;
        if (KerberosFault fault = context_->Unwrap(challenge, offer, error); fault != KerberosFault::None) return fault;
        if (offer.size() != kOfferSize) {
            error = "the server's offer of security layers is not the 4 octets of RFC 4752";
            return KerberosFault::Failed;
        }
        if (!(static_cast<unsigned char>(offer[0]) & kNoSecurityLayer)) {
            error = "the server demands a SASL security layer (signing or sealing); vim32 relies on TLS instead "
                    "(\"starttls\", \"ldaps\" or \"tls\")";
            return KerberosFault::Failed;
        }
    }
    SecretString answer{static_cast<char>(kNoSecurityLayer), '\0', '\0', '\0'};
    return context_->Wrap(answer, response, error);
}

std::string KerberosHint(KerberosFault fault) {
    switch (fault) {
    case KerberosFault::NoCredentials: return "no valid ticket: run kinit, or name a keytab with the principal's key";
    case KerberosFault::WrongKey: return "the keytab is older than the principal's key";
    case KerberosFault::ClockSkew: return "this machine's clock and the KDC's or the server's differ too much";
    case KerberosFault::UnknownService:
        return "the KDC knows no such service principal: register the SPN, or set servicePrincipal";
    case KerberosFault::AccountRefused:
        return "the KDC refuses the account itself: it is disabled, locked or expired, or may not sign in";
    default:
        // Wine's provider says no more than this for an expired ticket and
        // for a service principal the KDC does not know.
        return "the ticket may have expired, the KDC may not know the service principal, or the clocks differ";
    }
}

std::string ServicePrincipal(const std::string& service, const std::string& host, const std::string& configured) {
    return configured.empty() ? service + "/" + host : configured;
}

}  // namespace vim32
