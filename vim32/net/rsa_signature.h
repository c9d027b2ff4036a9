// What the JWT assertions need of a platform's cryptography: an RS256
// signature (RSASSA-PKCS1-v1_5 with SHA-256) with a PEM private key, the
// SHA-256 or SHA-1 digest of a certificate, and random bytes. OpenSSL natively
// (rsa_signature_posix.cpp), CNG on Windows (rsa_signature_win.cpp).
#pragma once
#include <cstddef>
#include <string>

namespace vim32 {

// Signs `data` with the RSA key of `keyPem` ("PRIVATE KEY", PKCS #8, or "RSA
// PRIVATE KEY", PKCS #1; not encrypted). False, and what is wrong, when the
// key does not read or is no RSA key; `error` never holds the key.
bool SignRs256(const std::string& keyPem, const std::string& data, std::string& signature, std::string& error);

// The digest of `data` (a certificate's DER), SHA-1 when `sha1`, else SHA-256.
std::string Digest(const std::string& data, bool sha1);

// `size` bytes from the system's random source; false when it fails.
bool RandomBytes(unsigned char* out, size_t size);

}  // namespace vim32
