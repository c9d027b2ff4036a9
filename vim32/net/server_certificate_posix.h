// The check of a TLS server's certificate natively, which OpenSSL makes
// during the handshake of an SMTP connection (connection_posix.cpp): a chain
// to a trusted root (the system's, or the CA file's certificates, which then
// replace them), and the host's name or address among the subjectAltName's.
// Directories are checked by libldap itself (directory_connection_posix.cpp).
#pragma once
#include <openssl/ssl.h>

#include <string>

namespace vim32 {

// Makes `ctx` verify the server against the system's roots, or against the CA
// file's certificates (PEM, or one DER certificate) when one is given; false,
// with what could not be loaded in `what`, when they cannot be.
bool TrustRoots(SSL_CTX* ctx, const std::string& caFile, std::string& what);
// Makes `ssl` accept only a certificate made out to `host` (and name it to the
// server for a name); false when the name cannot be set.
bool RequireHost(SSL* ssl, const std::string& host);
// After a failed handshake: why the certificate was refused, or empty when it
// was not the certificate.
std::string CertificateRefusal(const SSL* ssl);

}  // namespace vim32
