/*
 * Posts one form over a fresh HTTPS connection and reads the answer to its end. HttpsPost splits
 * the URL, connects directly or through a proxy's tunnel, starts TLS on that connection, sends the
 * request and then reads in a loop. Everything received gathers in one buffer, and after each read
 * the head and body are worked out again from it, with Header finding the fields and Unchunk
 * joining chunks. The sizes of head and body are bounded, and buffers that carry secrets are wiped
 * along the way.
 */
#include "net/https_post.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "net/proxy.h"
#include "platform/win32/wipe.h"

namespace vim32 {

namespace {

// Tested between reads and only while the blank line that ends the head has not been found.
constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxBody = 64 * 1024;  // a token answer is a few kB; Microsoft's JWTs about 2

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Called only once r is known not to be Ok; Closed and Failed both become Unreachable.
HttpsFailure FailureOf(NetResult r) {
    switch (r) {
    case NetResult::Timeout: return HttpsFailure::Timeout;
    case NetResult::Tls: return HttpsFailure::Tls;
    default: return HttpsFailure::Unreachable;
    }
}

// The value of a header in the head (lines after the status line), or empty.
std::string Header(const std::string& head, const char* name) {
    // The colon is part of what is compared, so a longer name with the same beginning does not
    // match. The first matching line wins, in upper or lower case.
    const std::string wanted = Lower(name) + ":";
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t start = at + 2, end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            size_t b = wanted.size(), e = line.size();
            while (b < e && (line[b] == ' ' || line[b] == '\t')) ++b;
            while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
            return line.substr(b, e - b);
        }
        at = end;
    }
    return std::string();
}

// A chunked body (RFC 9112, 7.1) undone; false when it is not one.
bool Unchunk(std::string_view raw, std::string& body, bool& complete) {
    // Reads raw from its start on each call and appends, so body must come in empty. True with
    // complete still false means that more bytes are needed.
    size_t at = 0;
    complete = false;
    for (;;) {
        const size_t eol = raw.find("\r\n", at);
        if (eol == std::string::npos) return true;  // more to come
        // The size in hexadecimal, then a ";" of an extension or the line's end.
        unsigned long size = 0;
        size_t digits = at;
        for (; digits < eol && std::isxdigit(static_cast<unsigned char>(raw[digits])); ++digits) {
            size = size * 16 + static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(raw[digits]))
                                                              ? raw[digits] - '0'
                                                              : std::tolower(static_cast<unsigned char>(raw[digits])) - 'a' + 10);
            // Tested after each digit, so size cannot overflow however many follow: "1f4" goes 1,
            // 31, 500, while "10001" (65537) is refused.
            if (size > kMaxBody) return false;
        }
        if (digits == at || (digits < eol && raw[digits] != ';' && raw[digits] != ' ')) return false;
        // The search starts at the size line's own line end, so "0\r\n\r\n" without trailers is
        // already complete.
        if (size == 0) {
            // The last chunk, then trailer lines up to an empty one.
            complete = raw.find("\r\n\r\n", eol) != std::string::npos;
            return true;
        }
        // Waits for the data and the line end behind it. In "5\r\nhello\r\n" eol is 1, so 10 bytes
        // are needed and the next size line starts at 10.
        if (raw.size() < eol + 2 + size + 2) return true;
        AppendWiped(body, raw.data() + eol + 2, size);
        if (raw.compare(eol + 2 + size, 2, "\r\n") != 0) return false;
        at = eol + 2 + size + 2;
    }
}

}  // namespace

HttpsAnswer::~HttpsAnswer() { WipeString(body); }

bool SplitHttpsUrl(const std::string& url, std::string& host, unsigned& port, std::string& path) {
    const std::string scheme = "https://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    const size_t slash = url.find('/', scheme.size());
    std::string authority = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
    path = slash == std::string::npos ? "/" : url.substr(slash);
    port = 443;
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    size_t colon = authority.rfind(':');
    if (authority.front() == '[') {  // [IPv6 address]
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        // Searched from the bracket on, so that the colons inside the address are not taken for
        // the port's.
        colon = authority.find(':', close);
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, colon);
    }
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        // Five digits at most keep atoi within int; the range is checked after it.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = static_cast<unsigned>(std::atoi(digits.c_str()));
        if (port == 0 || port > 65535) return false;
    }
    return !host.empty();
}

// None means that a whole HTTP answer was read, whatever its status: a 400 also returns None, with
// answer.status 400. The answer is filled only then.
HttpsFailure HttpsPost(const std::string& url, const std::string& caFile, const std::string& proxySetting,
                       std::string_view form, unsigned connectSeconds, unsigned requestSeconds, HttpsAnswer& answer, std::string& error,
                       Connector connect) {
    std::string host, path;
    unsigned port = 0;
    if (!SplitHttpsUrl(url, host, port, path)) {
        error = "the token endpoint is no https URL";
        return HttpsFailure::Unreachable;
    }
    const std::string where = host + ":" + std::to_string(port);
    Proxy proxy;
    if (!ProxyFor(proxySetting, host, proxy, error)) return HttpsFailure::Unreachable;
    std::unique_ptr<Connection> connection;
    std::string why;
    Deadline deadline(requestSeconds);
    NetResult r;
    if (!proxy.host.empty()) {
        r = OpenTunnel(proxy, host, port, connectSeconds, requestSeconds, deadline, connection, error, connect);
        if (r != NetResult::Ok) return r == NetResult::Timeout ? HttpsFailure::Timeout : HttpsFailure::Unreachable;
    } else {
        r = connect(host, port, connectSeconds, false, connection, why);
        if (r != NetResult::Ok) {
            error = "no connection to " + where + ": " + why;
            return r == NetResult::Timeout ? HttpsFailure::Timeout : HttpsFailure::Unreachable;
        }
        // Time spent connecting does not count against the request. From here one deadline covers
        // TLS, sending and all the reads together, not each of them.
        deadline = Deadline(requestSeconds);
    }
    r = connection->StartTls(host, caFile, deadline, why);
    if (r != NetResult::Ok) {
        error = "TLS with " + where + " failed: " + why;
        return r == NetResult::Timeout ? HttpsFailure::Timeout : HttpsFailure::Tls;
    }
    // A colon marks an IPv6 address, which SplitHttpsUrl left without brackets; the Host header
    // needs them back, as in "[::1]:8443".
    const bool bracketed = host.find(':') != std::string::npos;
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + (bracketed ? "[" + host + "]" : host) +
                          (port == 443 ? "" : ":" + std::to_string(port)) +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept: application/json\r\n"
                          "User-Agent: vim32\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(form.size()) + "\r\n\r\n";
    AppendWiped(request, form.data(), form.size());
    r = connection->Send(request.data(), request.size(), deadline, why);
    // Done before r is looked at, so that a failed send clears it too.
    WipeString(request);  // it holds the client's secret or assertion
    if (r != NetResult::Ok) {
        error = "the connection to " + where + " was lost while sending the request: " + why;
        return FailureOf(r);
    }

    // The answer: its head, then a body of Content-Length bytes, chunks, or
    // everything up to the close.
    std::string raw;
    size_t headEnd = std::string::npos;
    std::string head, body;
    bool closed = false;
    // Each pass parses first and reads after. Once the server has closed, one more pass runs,
    // because the close itself may be what completes the body.
    for (;;) {
        if (headEnd == std::string::npos) {
            // Searched in all of raw, as the blank line may arrive split between two reads.
            headEnd = raw.find("\r\n\r\n");
            if (headEnd == std::string::npos && raw.size() > kMaxHead) {
                error = where + " sends a head of more than 16 KiB";
                WipeString(raw);
                return HttpsFailure::Answer;
            }
            if (headEnd != std::string::npos) head = raw.substr(0, headEnd);
        }
        if (headEnd != std::string::npos) {
            // Taken anew in each pass, since appending to raw may move its bytes.
            const std::string_view rest = std::string_view(raw).substr(headEnd + 4);
            const std::string length = Header(head, "Content-Length");
            const bool chunked = Lower(Header(head, "Transfer-Encoding")).find("chunked") != std::string::npos;
            bool complete = false;
            // The body is rebuilt from raw each time; without clearing it, Unchunk would append
            // the earlier chunks again.
            WipeString(body);
            body.clear();
            // Chunked coding goes before Content-Length when a head has both.
            if (chunked) {
                if (!Unchunk(rest, body, complete)) {
                    error = where + " sends a chunked body that does not read";
                    WipeString(raw);
                    return HttpsFailure::Answer;
                }
            } else if (!length.empty()) {
                const size_t want = std::strtoul(length.c_str(), nullptr, 10);
                if (want > kMaxBody) {
                    error = where + " sends an answer of more than 64 KiB";
                    WipeString(raw);
                    return HttpsFailure::Answer;
                }
                // Bytes beyond the stated length are left out: with 512 received and 500 wanted,
                // the body is the first 500.
                complete = rest.size() >= want;
                body.assign(rest.substr(0, want));
            } else {
                body.assign(rest);
                complete = closed;
            }
            if (complete) break;
            // Bounds chunked bodies and those that run to the close; one with a Content-Length was
            // bounded above.
            if (body.size() > kMaxBody) {
                error = where + " sends an answer of more than 64 KiB";
                WipeString(raw);
                return HttpsFailure::Answer;
            }
        }
        // Reached only with an incomplete answer, such as 300 bytes of a stated 500, or a head
        // without its end.
        if (closed) {
            error = where + " closed the connection before its answer was whole";
            WipeString(raw);
            return HttpsFailure::Unreachable;
        }
        char buffer[4096];
        size_t received = 0;
        r = connection->Receive(buffer, sizeof buffer, received, deadline, why);
        if (r == NetResult::Closed) {
            closed = true;
            continue;
        }
        if (r != NetResult::Ok) {
            WipeString(raw);
            error = (r == NetResult::Timeout ? "no whole answer from " + where + ": " : "no answer from " + where + ": ") +
                    why;
            return FailureOf(r);
        }
        AppendWiped(raw, buffer, received);  // it holds the token
        // Unlike a plain memset, this is not optimised away for a buffer about to go out of scope.
        SecureZeroMemory(buffer, sizeof buffer);
    }
    // head and body are copies of their own, so raw is no longer needed.
    WipeString(raw);
    // "HTTP/1.1 200 OK"
    if (head.compare(0, 5, "HTTP/") != 0 || head.size() < 12 || head[8] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(head[9])) || !std::isdigit(static_cast<unsigned char>(head[10])) ||
        !std::isdigit(static_cast<unsigned char>(head[11]))) {
        error = where + " does not answer in HTTP";
        WipeString(body);
        return HttpsFailure::Answer;
    }
    // The checks above ensure three digits here: "HTTP/1.1 404 Not Found" gives 404.
    answer.status = std::atoi(head.substr(9, 3).c_str());
    answer.contentType = Lower(Header(head, "Content-Type"));
    // The swap hands the body over without another copy; what answer.body held before is wiped
    // next.
    answer.body.swap(body);
    WipeString(body);
    return HttpsFailure::None;
}

}  // namespace vim32
