// The check of a TLS server's certificate on Windows (server_certificate_win.h).
// Winsock's headers come before <windows.h>, which would bring the old ones.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "net/server_certificate_win.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/socket_address.h"
#include "system/system.h"
#include "text/hex_code.h"
#include "text/wide_text.h"

namespace vim32 {

namespace {

// The certificates of a PEM file (or of one DER certificate) in a store of
// their own; null when the file cannot be read or holds none.
HCERTSTORE LoadCaFile(const std::string& caFile, std::string& error) {
    std::string text;
    if (!ReadWholeFile(caFile, text)) {
        error = "cannot read the CA file \"" + caFile + "\"";
        return nullptr;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (!store) {
        error = "cannot make a certificate store";
        return nullptr;
    }
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    int added = 0;
    for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
        size_t stop = text.find(end, at);
        if (stop == std::string::npos) break;
        stop += end.size();
        std::string block = text.substr(at, stop - at);
        at = stop;
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                  &size, nullptr, nullptr))
            continue;
        std::vector<BYTE> der(size);
        if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                 &size, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS, nullptr))
            ++added;
    }
    // A file without PEM blocks may be one certificate in DER, what Windows'
    // certificate export writes by default (a .cer file).
    if (added == 0 && text.find(begin) == std::string::npos && !text.empty() && text[0] == '\x30' &&
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(text.data()),
                                         static_cast<DWORD>(text.size()), CERT_STORE_ADD_ALWAYS, nullptr))
        ++added;
    if (added == 0) {
        CertCloseStore(store, 0);
        error = "the CA file \"" + caFile + "\" holds no certificate (PEM, or one certificate in DER)";
        return nullptr;
    }
    return store;
}

bool InStore(HCERTSTORE store, PCCERT_CONTEXT cert) {
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    if (!found) return false;
    CertFreeCertificateContext(found);
    return true;
}

bool IsAddressLiteral(const std::string& host, unsigned char address[16], size_t& size) {
    IN_ADDR v4;
    IN6_ADDR v6;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        std::memcpy(address, &v4, size = 4);
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        std::memcpy(address, &v6, size = 16);
        return true;
    }
    return false;
}

// Whether the certificate's subjectAltName is made out to the host: an
// address among its IP addresses, a name matching one of its DNS names
// (DnsNameMatches). The subject's CN is never looked at: a certificate
// without a subjectAltName names no host (RFC 6125 allows the CN then, and
// modern clients refuse it; so does the OpenSSL path). The SSL policy
// compares names too, but Wine's takes "*.test" for "example.test" and a CN
// for a name, and never matches an address.
bool NamesHost(PCCERT_CONTEXT cert, const std::string& host, const unsigned char* address, size_t size) {
    PCERT_EXTENSION extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension);
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD length = 0;
    if (!extension || !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &length))
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        if (size > 0) {
            found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == size &&
                    std::memcmp(entry.IPAddress.pbData, address, size) == 0;
        } else if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName) {
            std::string name;  // a DNS name is ASCII; anything else matches no host
            bool ascii = true;
            for (const wchar_t* c = entry.pwszDNSName; *c && ascii; ++c) {
                ascii = *c > 0x20 && *c < 0x7F;
                name += static_cast<char>(*c);
            }
            found = ascii && DnsNameMatches(name, host);
        }
    }
    LocalFree(names);
    return found;
}

}  // namespace

// Checks the server's certificate: a chain for server authentication to a
// trusted root (or to a certificate of the CA file), and the host's name (or
// address).
NetResult CheckCertificate(PCCERT_CONTEXT cert, const std::string& host, const std::string& caFile, std::string& error) {
    HCERTSTORE ca = nullptr;
    if (!caFile.empty() && !(ca = LoadCaFile(caFile, error))) return NetResult::Tls;
    // The chain may use what the server sent and the CA file's certificates.
    HCERTSTORE extra = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    if (extra) {
        CertAddStoreToCollection(extra, cert->hCertStore, 0, 0);
        if (ca) CertAddStoreToCollection(extra, ca, 0, 0);
    }
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    NetResult result = NetResult::Tls;
    if (!extra || !CertGetCertificateChain(nullptr, cert, nullptr, extra, &chainPara, 0, nullptr, &chain)) {
        error = "the server's certificate chain cannot be built (" + HexCode(GetLastError()) + ")";
    } else {
        DWORD policyFlags = 0;
        bool ok = true;
        if (ca) {
            // The root must be one of the CA file's; that it is not in the
            // system's roots is then no fault, and nothing else is forgiven.
            const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
            PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
            DWORD otherErrors = chain->TrustStatus.dwErrorStatus & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
            if (!InStore(ca, root) || otherErrors) {
                error = "the server's certificate is not accepted: it does not lead to a certificate of the CA file (" +
                        HexCode(chain->TrustStatus.dwErrorStatus) + ")";
                ok = false;
            }
            policyFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
        } else if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
            // The chain's own verdict counts as well as the SSL policy's:
            // Wine 8's policy lets a chain pass whose root no store trusts.
            error = "the server's certificate is not accepted: it does not lead to a trusted root (" +
                    HexCode(chain->TrustStatus.dwErrorStatus) + ")";
            ok = false;
        }
        unsigned char address[16];
        size_t addressSize = 0;
        const bool byAddress = IsAddressLiteral(host, address, addressSize);
        if (ok && !NamesHost(cert, host, address, byAddress ? addressSize : 0)) {
            error = "the server's certificate is not accepted: it is not made out to " + host;
            ok = false;
        }
        if (ok) {
            std::wstring name = Wide(host);
            SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
            ssl.cbSize = sizeof ssl;
            ssl.dwAuthType = AUTHTYPE_SERVER;
            ssl.pwszServerName = byAddress ? nullptr : name.data();  // no name: the policy checks none
            CERT_CHAIN_POLICY_PARA policyPara{};
            policyPara.cbSize = sizeof policyPara;
            policyPara.dwFlags = policyFlags;
            policyPara.pvExtraPolicyPara = &ssl;
            CERT_CHAIN_POLICY_STATUS status{};
            status.cbSize = sizeof status;
            if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status)) {
                error = "the server's certificate cannot be checked (" + HexCode(GetLastError()) + ")";
            } else if (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
                error = "the server's certificate is not accepted: it is not made out to " + host;
            } else if (status.dwError == static_cast<DWORD>(CERT_E_UNTRUSTEDROOT)) {
                error = "the server's certificate is not accepted: it does not lead to a trusted root";
            } else if (status.dwError != 0) {
                error = "the server's certificate is not accepted (" + HexCode(status.dwError) + ")";
            } else {
                result = NetResult::Ok;
            }
        }
        CertFreeCertificateChain(chain);
    }
    if (extra) CertCloseStore(extra, 0);
    if (ca) CertCloseStore(ca, 0);
    return result;
}

}  // namespace vim32
