// Puts a certificate into the current user's "My" store for the tests of the
// client assertion signed in the store, and prints its SHA-1 thumbprint.
//
//     store_import pfx FILE    the certificate with its key (a PFX without password)
//     store_import cert FILE   the certificate alone (DER), without a key
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool Add(HCERTSTORE my, PCCERT_CONTEXT certificate) {
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertAddCertificateContextToStore(my, certificate, CERT_STORE_ADD_REPLACE_EXISTING, nullptr) ||
        !CertGetCertificateContextProperty(certificate, CERT_HASH_PROP_ID, hash, &size))
        return false;
    for (BYTE b : hash) std::printf("%02x", b);
    std::printf("\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HCERTSTORE my = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"My");
    if (!my || bytes.empty()) return 1;
    bool ok = false;
    if (std::strcmp(argv[1], "pfx") == 0) {
        CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), bytes.data()};
        // The key goes into a container of the user's; the store's copy of the
        // certificate names it.
        HCERTSTORE pfx = PFXImportCertStore(&blob, L"", CRYPT_USER_KEYSET);
        PCCERT_CONTEXT certificate = pfx ? CertEnumCertificatesInStore(pfx, nullptr) : nullptr;
        ok = certificate && Add(my, certificate);
        if (certificate) CertFreeCertificateContext(certificate);
        if (pfx) CertCloseStore(pfx, 0);
    } else {
        PCCERT_CONTEXT certificate =
            CertCreateCertificateContext(X509_ASN_ENCODING, bytes.data(), static_cast<DWORD>(bytes.size()));
        ok = certificate && Add(my, certificate);
        if (certificate) CertFreeCertificateContext(certificate);
    }
    CertCloseStore(my, 0);
    if (!ok) std::fprintf(stderr, "store_import: error 0x%08lX\n", GetLastError());
    return ok ? 0 : 1;
}
