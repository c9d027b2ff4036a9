// The client assertion's certificate and key from the Windows certificate
// store, found by the certificate's SHA-1 thumbprint: the DER of the
// certificate for the header's thumbprint, and an RS256 signature made by the
// key's own provider, so that the key never leaves the store. Windows only;
// natively the configuration refuses a thumbprint, and these fail.
#pragma once
#include <string>

namespace vim32 {

struct StoreCertificateRef {
    std::string thumbprint;    // the SHA-1 thumbprint, 40 lower-case hex digits
    bool currentUser = false;  // "CurrentUser\My" instead of "LocalMachine\My"
};

// The store's name as the configuration gives it ("LocalMachine\My").
inline std::string StoreName(const StoreCertificateRef& ref) {
    return ref.currentUser ? "CurrentUser\\My" : "LocalMachine\\My";
}

// The certificate's DER. False, and why (naming the store and the
// thumbprint), when the store holds no such certificate or it has expired.
bool StoreCertificateDer(const StoreCertificateRef& ref, std::string& der, std::string& error);

// Signs `data` (RSASSA-PKCS1-v1_5, SHA-256) with the certificate's private
// key. False, and why, when it has no key, the key cannot sign, or the
// account this process runs as may not use it.
bool SignRs256InStore(const StoreCertificateRef& ref, const std::string& data, std::string& signature,
                      std::string& error);

}  // namespace vim32
