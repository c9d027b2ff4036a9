// One HTTPS POST of a form, for the token endpoint: HTTP/1.1 over vim32's own
// connection (connection.h), so that the endpoint's certificate is checked by
// the same rules as the mail server's on both platforms (a CA file that
// replaces the system's roots, the host name against the subjectAltName only)
// and the request has one deadline however the endpoint trickles its bytes.
// Nothing of the form is sent before the certificate is checked.
//
// The request goes through the proxy that `proxy` names, or the system's
// (proxy.h), in a CONNECT tunnel that carries the endpoint's TLS end to end.
#pragma once
#include <string>
#include <string_view>

#include "net/connection.h"

namespace vim32 {

enum class HttpsFailure {
    None,
    Unreachable,  // the name does not resolve, nothing answers, the connection is lost
    Tls,          // the TLS handshake failed, or the certificate is not trusted or not made out to the host
    Timeout,      // no whole answer within the request's time
    Answer,       // the answer is not HTTP, or too large
};

struct HttpsAnswer {
    int status = 0;           // 200, 400, 401, ...
    std::string contentType;  // as the header gives it, lower case
    std::string body;         // wiped when the answer goes: it may hold a token
    HttpsAnswer() = default;
    HttpsAnswer(const HttpsAnswer&) = delete;
    HttpsAnswer& operator=(const HttpsAnswer&) = delete;
    ~HttpsAnswer();
};

// The host, port and path of an https URL ("https://host[:port]/path");
// false for any other form.
bool SplitHttpsUrl(const std::string& url, std::string& host, unsigned& port, std::string& path);

// POSTs `form` (application/x-www-form-urlencoded) to `url` and reads the
// whole answer. `proxy` is the configured proxy setting (empty: the
// system's). `error` never holds the form.
HttpsFailure HttpsPost(const std::string& url, const std::string& caFile, const std::string& proxy,
                       std::string_view form, unsigned connectSeconds, unsigned requestSeconds, HttpsAnswer& answer, std::string& error,
                       Connector connect = Connect);

}  // namespace vim32
