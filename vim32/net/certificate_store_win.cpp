// The certificate store's side of the client assertion: the certificate by
// its SHA-1 thumbprint (CertFindCertificateInStore), its key by
// CryptAcquireCertificatePrivateKey, and the signature made by the key's
// provider: NCryptSignHash for a key of a CNG storage provider, CryptSignHash
// for a key of a CryptoAPI provider. The key is used where it is and never
// exported.
//
// Wine 8.0 hands out a CryptoAPI provider whatever the flags ask (a PFX's key
// lands in the "Microsoft Enhanced Cryptographic Provider", PROV_RSA_FULL,
// which has no SHA-256), and reports the key's dwKeySpec as 3; the key container is
// then opened once more in the provider of type PROV_RSA_AES, as on Windows
// for keys imported into that older provider.
#include "net/certificate_store.h"

#include <windows.h>
#include <wincrypt.h>
#include <ncrypt.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "net/rsa_signature.h"
#include "system/system.h"
#include "text/hex_code.h"

namespace vim32 {

namespace {

struct Store {
    HCERTSTORE handle = nullptr;
    ~Store() {
        if (handle) CertCloseStore(handle, 0);
    }
};

struct Certificate {
    PCCERT_CONTEXT context = nullptr;
    ~Certificate() {
        if (context) CertFreeCertificateContext(context);
    }
};

// The key handle CryptAcquireCertificatePrivateKey gives; freed here only
// when it says the caller owns it (else the certificate context keeps it).
struct CertificateKey {
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE handle = 0;
    DWORD keySpec = 0;
    BOOL owned = FALSE;
    ~CertificateKey() {
        if (!handle || !owned) return;
        if (keySpec == CERT_NCRYPT_KEY_SPEC) NCryptFreeObject(handle);
        else CryptReleaseContext(handle, 0);
    }
};

struct Provider {
    HCRYPTPROV handle = 0;
    ~Provider() {
        if (handle) CryptReleaseContext(handle, 0);
    }
};

struct Hash {
    HCRYPTHASH handle = 0;
    ~Hash() {
        if (handle) CryptDestroyHash(handle);
    }
};

std::string Named(const StoreCertificateRef& ref) {
    return "the certificate " + ref.thumbprint + " in " + StoreName(ref);
}

bool AccessDenied(DWORD code) {
    return code == static_cast<DWORD>(NTE_PERM) || code == ERROR_ACCESS_DENIED ||
           code == static_cast<DWORD>(E_ACCESSDENIED);
}

std::string Denied(const StoreCertificateRef& ref) {
    return "the account this process runs as (" + AccountName() + ") may not use the private key of " + Named(ref) +
           ": grant it read on the key";
}

bool Find(const StoreCertificateRef& ref, Store& store, Certificate& certificate, std::string& error) {
    BYTE thumbprint[20];
    for (size_t i = 0; i < sizeof thumbprint; ++i)
        thumbprint[i] = static_cast<BYTE>(std::stoul(ref.thumbprint.substr(2 * i, 2), nullptr, 16));
    const DWORD location = ref.currentUser ? CERT_SYSTEM_STORE_CURRENT_USER : CERT_SYSTEM_STORE_LOCAL_MACHINE;
    store.handle = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location | CERT_STORE_READONLY_FLAG, L"My");
    if (!store.handle) {
        error = "the certificate store " + StoreName(ref) + " cannot be opened (" + HexCode(GetLastError()) + ")";
        return false;
    }
    CRYPT_HASH_BLOB blob{sizeof thumbprint, thumbprint};
    certificate.context = CertFindCertificateInStore(store.handle, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                     CERT_FIND_SHA1_HASH, &blob, nullptr);
    if (!certificate.context) {
        error = "the certificate store " + StoreName(ref) + " holds no certificate with the thumbprint " + ref.thumbprint;
        return false;
    }
    return true;
}

std::string Day(const FILETIME& time) {
    SYSTEMTIME t{};
    FileTimeToSystemTime(&time, &t);
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    return text;
}

// An RS256 signature by a key of a CNG storage provider.
bool SignWithNcrypt(const StoreCertificateRef& ref, NCRYPT_KEY_HANDLE key, const std::string& data,
                    std::string& signature, std::string& error) {
    std::string digest = Digest(data, false);
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    auto* hash = reinterpret_cast<PBYTE>(digest.data());
    DWORD size = 0;
    SECURITY_STATUS status =
        NCryptSignHash(key, &padding, hash, static_cast<DWORD>(digest.size()), nullptr, 0, &size, BCRYPT_PAD_PKCS1);
    if (status == ERROR_SUCCESS) {
        signature.assign(size, '\0');
        status = NCryptSignHash(key, &padding, hash, static_cast<DWORD>(digest.size()),
                                reinterpret_cast<PBYTE>(signature.data()), size, &size, BCRYPT_PAD_PKCS1);
    }
    if (status != ERROR_SUCCESS) {
        error = AccessDenied(static_cast<DWORD>(status))
                    ? Denied(ref)
                    : "the private key of " + Named(ref) + " cannot sign RS256 (" + HexCode(status) + "; an RSA key is needed)";
        return false;
    }
    signature.resize(size);
    return true;
}

// The key's container opened in the provider of type PROV_RSA_AES, which
// has SHA-256.
bool OpenInAesProvider(PCCERT_CONTEXT certificate, Provider& provider) {
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) return false;
    std::vector<BYTE> bytes(size);
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, bytes.data(), &size)) return false;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(bytes.data());
    return CryptAcquireContextW(&provider.handle, info->pwszContainerName, nullptr, PROV_RSA_AES,
                                (info->dwFlags & CRYPT_MACHINE_KEYSET) | CRYPT_SILENT) != FALSE;
}

// An RS256 signature by a key of a CryptoAPI provider, whose signature comes
// little-endian.
bool SignWithCryptoApi(const StoreCertificateRef& ref, PCCERT_CONTEXT certificate, const CertificateKey& key,
                       const std::string& data, std::string& signature, std::string& error) {
    Provider aes;
    Hash hash;
    HCRYPTPROV provider = key.handle;
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash.handle)) {
        if (GetLastError() != static_cast<DWORD>(NTE_BAD_ALGID) || !OpenInAesProvider(certificate, aes) ||
            !CryptCreateHash(aes.handle, CALG_SHA_256, 0, 0, &hash.handle)) {
            error = "the provider of the private key of " + Named(ref) + " has no SHA-256 (" + HexCode(GetLastError()) + ")";
            return false;
        }
    }
    // A key given as both (Wine says 3 for a PFX's key) is the exchange key.
    const DWORD keySpec = key.keySpec == AT_SIGNATURE ? AT_SIGNATURE : AT_KEYEXCHANGE;
    DWORD size = 0;
    bool ok = CryptHashData(hash.handle, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()),
                            0) &&
              CryptSignHashW(hash.handle, keySpec, nullptr, 0, nullptr, &size);
    if (ok) {
        signature.assign(size, '\0');
        ok = CryptSignHashW(hash.handle, keySpec, nullptr, 0, reinterpret_cast<BYTE*>(signature.data()), &size);
    }
    if (!ok) {
        const DWORD code = GetLastError();
        error = AccessDenied(code) ? Denied(ref)
                                   : "the private key of " + Named(ref) + " cannot sign RS256 (" + HexCode(code) + ")";
        return false;
    }
    signature.resize(size);
    std::reverse(signature.begin(), signature.end());
    return true;
}

}  // namespace

bool StoreCertificateDer(const StoreCertificateRef& ref, std::string& der, std::string& error) {
    Store store;
    Certificate certificate;
    if (!Find(ref, store, certificate, error)) return false;
    const CERT_INFO* info = certificate.context->pCertInfo;
    const LONG validity = CertVerifyTimeValidity(nullptr, const_cast<CERT_INFO*>(info));
    if (validity != 0) {
        // The identity provider refuses an assertion whose certificate is out
        // of its dates; saying so here names the certificate to renew.
        error = Named(ref) + (validity > 0 ? " expired on " + Day(info->NotAfter) + " (UTC)"
                                           : " is not valid before " + Day(info->NotBefore) + " (UTC)");
        return false;
    }
    der.assign(reinterpret_cast<const char*>(certificate.context->pbCertEncoded), certificate.context->cbCertEncoded);
    return true;
}

bool SignRs256InStore(const StoreCertificateRef& ref, const std::string& data, std::string& signature,
                      std::string& error) {
    Store store;
    Certificate certificate;
    if (!Find(ref, store, certificate, error)) return false;
    CertificateKey key;
    if (!CryptAcquireCertificatePrivateKey(certificate.context,
                                           CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG | CRYPT_ACQUIRE_SILENT_FLAG, nullptr,
                                           &key.handle, &key.keySpec, &key.owned)) {
        const DWORD code = GetLastError();
        if (AccessDenied(code)) error = Denied(ref);
        else if (code == static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY))
            error = Named(ref) + " has no private key in the store (import it with its key, from a PFX)";
        else if (code == static_cast<DWORD>(NTE_BAD_KEYSET))
            error = "the private key of " + Named(ref) + " cannot be opened: it is missing, or the account " +
                    AccountName() + " may not read it";
        else
            error = "the private key of " + Named(ref) + " cannot be opened (" + HexCode(code) + ")";
        return false;
    }
    if (key.keySpec == CERT_NCRYPT_KEY_SPEC) return SignWithNcrypt(ref, key.handle, data, signature, error);
    return SignWithCryptoApi(ref, certificate.context, key, data, signature, error);
}

}  // namespace vim32
