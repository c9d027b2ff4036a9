// The check of a TLS server's certificate natively (server_certificate_posix.h).
#include "net/server_certificate_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace vim32 {

namespace {

// The certificates to trust: a PEM file, or one certificate in DER (what
// Windows' certificate export writes by default, a .cer file).
bool LoadCaFile(SSL_CTX* ctx, const std::string& caFile) {
    if (SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) == 1) return true;
    BIO* file = BIO_new_file(caFile.c_str(), "rb");
    X509* certificate = file ? d2i_X509_bio(file, nullptr) : nullptr;
    BIO_free(file);
    const bool added = certificate && X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), certificate) == 1;
    X509_free(certificate);
    if (added) ERR_clear_error();  // the PEM attempt's errors
    return added;
}

bool IsAddressLiteral(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

bool TrustRoots(SSL_CTX* ctx, const std::string& caFile, std::string& what) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (!caFile.empty() ? LoadCaFile(ctx, caFile) : SSL_CTX_set_default_verify_paths(ctx) == 1) return true;
    what = caFile.empty() ? std::string("cannot load the system's trusted certificates")
                          : "cannot load the CA file \"" + caFile + "\"";
    return false;
}

bool RequireHost(SSL* ssl, const std::string& host) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // DNS names of the subjectAltName only, never the subject's CN (as
    // the Schannel path: a certificate without the names names no host).
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    return IsAddressLiteral(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                  : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1 &&
                                        SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

std::string CertificateRefusal(const SSL* ssl) {
    const long verify = SSL_get_verify_result(ssl);
    if (verify == X509_V_OK) return std::string();
    return "the server's certificate is not accepted: " + std::string(X509_verify_cert_error_string(verify));
}

}  // namespace vim32
