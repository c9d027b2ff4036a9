/*
 * Signs, hashes and draws random bytes through OpenSSL. SignRs256 parses the PEM key, checks its
 * type, asks for the signature's size and then signs; the functions share no state. The OpenSSL
 * objects it makes sit in unique_ptrs, so that each early return frees them.
 */
#include "net/rsa_signature.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

namespace vim32 {

bool SignRs256(const std::string& keyPem, const std::string& data, std::string& signature, std::string& error) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())),
                                                  BIO_free);
    // A passphrase is never asked for: an encrypted key does not read.
    auto noPassphrase = [](char*, int, int, void*) { return 0; };
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) {
        error = "the key file holds no private key that reads (PEM, not encrypted)";
        return false;
    }
    // The PEM reader takes other key types too; an EC key, say, could sign over SHA-256, but the
    // result would be no RS256 signature.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        error = "the key is no RSA key (RS256 needs one)";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    // No padding is set, since PKCS #1 v1.5 is OpenSSL's default for an RSA key. The null buffer
    // makes this EVP_DigestSign only report the largest size a signature can have.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
        error = "the key cannot sign";
        return false;
    }
    signature.resize(size);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        error = "the key cannot sign";
        return false;
    }
    // The second call put the length really written into size, 256 for a 2048-bit key.
    signature.resize(size);
    return true;
}

// Gives raw bytes, not hex: 20 for SHA-1, 32 for SHA-256.
std::string Digest(const std::string& data, bool sha1) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, sha1 ? EVP_sha1() : EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), size);
}

// RAND_bytes can fail with 0 or -1, so only 1 counts as success.
bool RandomBytes(unsigned char* out, size_t size) { return RAND_bytes(out, static_cast<int>(size)) == 1; }

}  // namespace vim32
