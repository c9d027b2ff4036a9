// CNG (bcrypt) for the assertions' signature, digests and random bytes. The
// PEM key's DER is read here into CNG's own key blob, in buffers this file
// wipes: CryptoAPI's decoders (PKCS_PRIVATE_KEY_INFO, PKCS_RSA_PRIVATE_KEY)
// did not read openssl's keys under Wine 8.0, and the blob is all CNG needs.
#include "net/rsa_signature.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <utility>
#include <vector>

#include "net/pem.h"
#include "platform/win32/wipe.h"

namespace vim32 {

namespace {

// A buffer that held key material, wiped when it goes.
struct WipedBytes {
    std::vector<unsigned char> bytes;
    ~WipedBytes() {
        if (!bytes.empty()) SecureZeroMemory(bytes.data(), bytes.size());
    }
};

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~Algorithm() {
        if (handle) BCryptCloseAlgorithmProvider(handle, 0);
    }
};

struct Key {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~Key() {
        if (handle) BCryptDestroyKey(handle);
    }
};

// A reader of the little DER that the keys need (X.690): a tag, a length,
// the contents.
class Der {
public:
    Der(const unsigned char* data, size_t size) : at_(data), end_(data + size) {}
    // The contents of the next element if it has the tag; false otherwise.
    bool Next(unsigned char tag, Der& contents) {
        if (end_ - at_ < 2 || at_[0] != tag) return false;
        size_t length = at_[1];
        const unsigned char* p = at_ + 2;
        if (length & 0x80) {
            const size_t bytes = length & 0x7F;
            if (bytes == 0 || bytes > 4 || static_cast<size_t>(end_ - p) < bytes) return false;
            length = 0;
            for (size_t i = 0; i < bytes; ++i) length = (length << 8) | *p++;
        }
        if (static_cast<size_t>(end_ - p) < length) return false;
        contents = Der(p, length);
        at_ = p + length;
        return true;
    }
    // A positive INTEGER's big-endian bytes without leading zeros.
    bool Integer(const unsigned char*& bytes, size_t& size) {
        Der value(nullptr, 0);
        if (!Next(0x02, value) || value.at_ == value.end_ || (value.at_[0] & 0x80)) return false;
        while (value.end_ - value.at_ > 1 && value.at_[0] == 0) ++value.at_;
        bytes = value.at_;
        size = static_cast<size_t>(value.end_ - value.at_);
        return true;
    }
    bool Skip(unsigned char tag) {
        Der ignored(nullptr, 0);
        return Next(tag, ignored);
    }
    const unsigned char* data() const { return at_; }
    size_t size() const { return static_cast<size_t>(end_ - at_); }

private:
    const unsigned char* at_;
    const unsigned char* end_;
};

// The PKCS #1 RSAPrivateKey (version, n, e, d, p, q, ...) as CNG's
// BCRYPT_RSAPRIVATE_BLOB: the header, then e, n, p and q big-endian.
bool RsaBlob(const SecretString& pkcs1, WipedBytes& blob) {
    Der outer(reinterpret_cast<const unsigned char*>(pkcs1.data()), pkcs1.size()), key(nullptr, 0);
    const unsigned char *n, *e, *d, *p, *q;
    size_t nSize, eSize, dSize, pSize, qSize;
    if (!outer.Next(0x30, key) || !key.Skip(0x02) || !key.Integer(n, nSize) || !key.Integer(e, eSize) ||
        !key.Integer(d, dSize) || !key.Integer(p, pSize) || !key.Integer(q, qSize))
        return false;
    if (nSize < 128 || nSize > 2048 || eSize > 8) return false;  // 1024 to 16384 bits
    BCRYPT_RSAKEY_BLOB header{BCRYPT_RSAPRIVATE_MAGIC, static_cast<ULONG>(nSize * 8), static_cast<ULONG>(eSize),
                              static_cast<ULONG>(nSize), static_cast<ULONG>(pSize), static_cast<ULONG>(qSize)};
    const auto* h = reinterpret_cast<const unsigned char*>(&header);
    blob.bytes.assign(h, h + sizeof header);
    for (auto [bytes, size] : {std::pair{e, eSize}, {n, nSize}, {p, pSize}, {q, qSize}})
        blob.bytes.insert(blob.bytes.end(), bytes, bytes + size);
    return true;
}

// The RSAPrivateKey inside a PKCS #8 PrivateKeyInfo (version, the algorithm,
// the key in an OCTET STRING); false when it is not one of an RSA key.
bool Pkcs1OfPkcs8(const SecretString& pkcs8, SecretString& pkcs1, bool& rsa) {
    static const unsigned char kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    Der outer(reinterpret_cast<const unsigned char*>(pkcs8.data()), pkcs8.size()), info(nullptr, 0),
        algorithm(nullptr, 0), oid(nullptr, 0), key(nullptr, 0);
    if (!outer.Next(0x30, info) || !info.Skip(0x02) || !info.Next(0x30, algorithm) || !algorithm.Next(0x06, oid) ||
        !info.Next(0x04, key))
        return false;
    rsa = oid.size() == sizeof kRsaEncryption && std::memcmp(oid.data(), kRsaEncryption, sizeof kRsaEncryption) == 0;
    pkcs1.assign(reinterpret_cast<const char*>(key.data()), key.size());
    return true;
}

bool Hash(LPCWSTR algorithm, const std::string& data, std::vector<unsigned char>& digest) {
    Algorithm provider;
    if (BCryptOpenAlgorithmProvider(&provider.handle, algorithm, nullptr, 0) != 0) return false;
    DWORD size = 0, got = 0;
    if (BCryptGetProperty(provider.handle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&size), sizeof size, &got, 0) != 0)
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(provider.handle, &hash, nullptr, 0, nullptr, 0, 0) != 0) return false;
    digest.assign(size, 0);
    const bool ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                   static_cast<ULONG>(data.size()), 0) == 0 &&
                    BCryptFinishHash(hash, digest.data(), size, 0) == 0;
    BCryptDestroyHash(hash);
    return ok;
}

}  // namespace

bool SignRs256(const std::string& keyPem, const std::string& data, std::string& signature, std::string& error) {
    SecretString der, pkcs1;
    bool read = false, isRsa = true;
    if (PemBlock(keyPem, "PRIVATE KEY", der)) {
        read = Pkcs1OfPkcs8(der, pkcs1, isRsa);
        if (read && !isRsa) {
            WipeString(der);
            WipeString(pkcs1);
            error = "the key is no RSA key (RS256 needs one)";
            return false;
        }
    } else if (PemBlock(keyPem, "RSA PRIVATE KEY", der)) {
        pkcs1 = der;
        read = true;
    }
    WipeString(der);
    WipedBytes blob;
    read = read && RsaBlob(pkcs1, blob);
    WipeString(pkcs1);
    if (!read) {
        error = "the key file holds no private key that reads (PEM, not encrypted)";
        return false;
    }
    Algorithm rsa;
    Key key;
    std::vector<unsigned char> digest;
    if (BCryptOpenAlgorithmProvider(&rsa.handle, BCRYPT_RSA_ALGORITHM, nullptr, 0) != 0 ||
        BCryptImportKeyPair(rsa.handle, nullptr, BCRYPT_RSAPRIVATE_BLOB, &key.handle, blob.bytes.data(),
                            static_cast<ULONG>(blob.bytes.size()), 0) != 0) {
        error = "the key cannot be imported";
        return false;
    }
    if (!Hash(BCRYPT_SHA256_ALGORITHM, data, digest)) {
        error = "no SHA-256 digest";
        return false;
    }
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    ULONG size = 0;
    if (BCryptSignHash(key.handle, &padding, digest.data(), static_cast<ULONG>(digest.size()), nullptr, 0, &size,
                       BCRYPT_PAD_PKCS1) != 0) {
        error = "the key cannot sign";
        return false;
    }
    signature.assign(size, '\0');
    if (BCryptSignHash(key.handle, &padding, digest.data(), static_cast<ULONG>(digest.size()),
                       reinterpret_cast<PUCHAR>(signature.data()), size, &size, BCRYPT_PAD_PKCS1) != 0) {
        error = "the key cannot sign";
        return false;
    }
    signature.resize(size);
    return true;
}

std::string Digest(const std::string& data, bool sha1) {
    std::vector<unsigned char> digest;
    if (!Hash(sha1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_SHA256_ALGORITHM, data, digest)) return std::string();
    return std::string(digest.begin(), digest.end());
}

bool RandomBytes(unsigned char* out, size_t size) {
    return BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace vim32
