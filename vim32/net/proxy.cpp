/*
 * Decides whether a connection to a host goes through an HTTP proxy and, if so, opens a CONNECT
 * tunnel through it. ProxyFor takes the configured setting first, then the system's, filtered by
 * the bypass list, and leaves the result in a Proxy whose empty host means a direct connection.
 * OpenTunnel takes a Proxy with a host, connects, exchanges one request and one response head, and
 * leaves the connection open only on a 2xx status. The Proxy's source travels along, so that each
 * failure can name the setting to change.
 */
#include "net/proxy.h"

#include <cctype>
#include <cstdlib>

namespace vim32 {

namespace {

// Bounds the memory that a proxy can make the process use by never ending its response head.
constexpr size_t kMaxProxyHead = 16 * 1024;

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 0x7F can have.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "host:port" as a request target and in words; IPv6 addresses bracketed.
std::string Authority(const std::string& host, unsigned port) {
    // A colon in the host marks an IPv6 address, so the host must come without brackets, as
    // ParseProxyAddress returns it: "::1" and 1080 give "[::1]:1080".
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The proxy's status line, for the words of a refusal: printable, bounded.
std::string Printable(const std::string& line) {
    std::string out;
    // The bytes come from outside the program, so line breaks and control characters become '?'
    // before they reach an error text. A two-byte UTF-8 character gives two '?'.
    for (char c : line.substr(0, 120))
        out += (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) ? c : '?';
    return out;
}

}  // namespace

// Works by stripping the optional scheme and slash, then splitting at the port's colon. `host` and
// `port` may already be written when it returns false, so a caller must not use them then.
bool ParseProxyAddress(const std::string& text, std::string& host, unsigned& port) {
    std::string rest = text;
    const std::string scheme = "http://";
    if (Lower(rest.substr(0, scheme.size())) == scheme) rest = rest.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.empty() || rest.find_first_of("/@ \t?#") != std::string::npos) return false;
    size_t colon;
    if (rest.front() == '[') {
        // For "[::1]:8080" the bracket closes at 4, so the host is "::1" and the colon is at 5.
        // "[]" closes at 1 and is refused as empty.
        const size_t close = rest.find(']');
        if (close == std::string::npos || close == 1) return false;
        host = rest.substr(1, close - 1);
        colon = close + 1;
        if (colon < rest.size() && rest[colon] != ':') return false;
        if (colon >= rest.size()) colon = std::string::npos;
    } else {
        colon = rest.find(':');
        host = rest.substr(0, colon);
        if (host.empty()) return false;
        // A second colon means an IPv6 address without brackets, where the port cannot be told
        // from the address.
        if (colon != std::string::npos && rest.find(':', colon + 1) != std::string::npos) return false;
    }
    port = 1080;
    if (colon != std::string::npos) {
        const std::string digits = rest.substr(colon + 1);
        // At most five digits keep atoi within int; 99999 gets past here and is refused by the
        // range check below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = static_cast<unsigned>(std::atoi(digits.c_str()));
        if (port == 0 || port > 65535) return false;
    }
    for (char c : host)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

bool BypassNames(const std::string& list, const std::string& host) {
    std::string name = Lower(host);
    // A fully qualified "example.com." is compared as "example.com".
    if (!name.empty() && name.back() == '.') name.pop_back();
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find_first_of(",; \t", at);
        std::string entry = Lower(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? list.size() : end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (entry == "<local>") {
            // An IPv6 address has no dot either, so the colon test keeps it from passing as a
            // local name.
            if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
            continue;
        }
        if (entry.compare(0, 2, "*.") == 0) entry = entry.substr(2);
        else if (entry.front() == '.') entry = entry.substr(1);
        // An entry of just "." or "*." has nothing left to compare.
        if (entry.empty()) continue;
        if (name == entry) return true;
        // The dot before the suffix keeps matches on label boundaries: for the entry
        // "example.com", "api.example.com" has a dot at index 15 - 11 - 1 = 3 and matches, while
        // "badexample.com" has 'd' at index 2 and does not.
        if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
            name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

bool ProxyFor(const std::string& configured, const std::string& host, Proxy& proxy, std::string& error) {
    proxy = Proxy();
    if (configured == "none") return true;
    if (!configured.empty()) {
        // Checked when the configuration was read.
        ParseProxyAddress(configured, proxy.host, proxy.port);
        // OpenTunnel compares the source with this exact text to choose its advice, so the two
        // must change together.
        proxy.source = "smtp.oauth2.proxy";
        return true;
    }
    std::string address, bypass, source;
    SystemProxySetting(address, bypass, source);
    // True with an empty proxy.host is the answer for a direct connection, not a failure.
    if (address.empty() || BypassNames(bypass, host)) return true;
    if (!ParseProxyAddress(address, proxy.host, proxy.port)) {
        error = source + " (\"" + Printable(address) +
                "\") is no http proxy as host:port; correct it, or set smtp.oauth2.proxy (\"none\" to go direct)";
        // Clears what a failed parse may have left, so that no half-read host remains.
        proxy = Proxy();
        return false;
    }
    proxy.source = source;
    return true;
}

NetResult OpenTunnel(const Proxy& proxy, const std::string& host, unsigned port, unsigned connectSeconds,
                     unsigned requestSeconds, Deadline& deadline, std::unique_ptr<Connection>& out, std::string& error,
                     Connector connect) {
    const std::string named = "the proxy " + Authority(proxy.host, proxy.port) + " (from " + proxy.source + ")";
    const std::string target = Authority(host, port);
    const std::string change = proxy.source == "smtp.oauth2.proxy"
                                   ? "; change smtp.oauth2.proxy (\"none\" to go direct)"
                                   : "; change " + proxy.source + ", or set smtp.oauth2.proxy (\"none\" to go direct)";
    std::string why;
    NetResult r = connect(proxy.host, proxy.port, connectSeconds, false, out, why);
    if (r != NetResult::Ok) {
        error = "no connection to " + named + change + ": " + why;
        return r;
    }
    // Started only now, so that a slow connect does not use up the time of the request. The
    // caller's deadline is replaced and keeps running after the return.
    deadline = Deadline(requestSeconds);
    const std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                                "\r\nUser-Agent: vim32\r\nProxy-Connection: keep-alive\r\n\r\n";
    r = out->Send(request.data(), request.size(), deadline, why);
    // The head byte by byte: what follows it is the endpoint's TLS, not the proxy's.
    std::string head;
    while (r == NetResult::Ok && head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxProxyHead) {
            error = named + " sends a head of more than 16 KiB";
            out.reset();
            return NetResult::Failed;
        }
        char c = 0;
        size_t received = 0;
        r = out->Receive(&c, 1, received, deadline, why);
        if (r == NetResult::Ok) head += c;
    }
    if (r != NetResult::Ok) {
        error = (r == NetResult::Timeout ? "no answer to CONNECT from " : "the connection was lost with ") + named +
                change + ": " + (r == NetResult::Closed ? std::string("it closed the connection") : why);
        out.reset();
        // A close before the head is complete is a failure of the tunnel, so it is reported as
        // Failed; other results, such as Timeout, pass through unchanged.
        return r == NetResult::Closed ? NetResult::Failed : r;
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    // In "HTTP/1.1 200 OK" the space is at index 8 and the status at 9 to 11; the length test
    // comes first so that these indexes exist. Any other shape gives status 0 and is refused
    // below.
    const bool http = line.compare(0, 5, "HTTP/") == 0 && line.size() >= 12 && line[8] == ' ' &&
                      std::isdigit(static_cast<unsigned char>(line[9])) &&
                      std::isdigit(static_cast<unsigned char>(line[10])) &&
                      std::isdigit(static_cast<unsigned char>(line[11]));
    const int status = http ? std::atoi(line.substr(9, 3).c_str()) : 0;
    // The head was read only up to its blank line, so the next byte received from `out` belongs to
    // the endpoint.
    if (status / 100 == 2) return NetResult::Ok;
    // Dropped before the refusal is worded, so that the caller never holds a connection that is
    // not a tunnel.
    out.reset();
    if (!http)
        error = named + " does not answer CONNECT in HTTP" + change;
    else if (status == 407)
        error = named + " asks for credentials (\"" + Printable(line) +
                "\"), and vim32 sends none to a proxy: let the proxy admit this server without, or name another in "
                "smtp.oauth2.proxy (\"none\" to go direct)";
    else
        error = named + " refuses the tunnel to " + target + ": \"" + Printable(line) + "\"; let it pass CONNECT to " +
                target + ", or set smtp.oauth2.proxy (\"none\" to go direct)";
    return NetResult::Failed;
}

}  // namespace vim32
