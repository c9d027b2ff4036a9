/*
 * Turns hosts and socket addresses into the text forms that SMTP and error messages need, and
 * decides whether an address is loopback or a certificate's DNS name fits a host. The functions
 * keep no state and look nothing up: they work on the strings and address bytes they are given.
 * RefusedText builds its message on AddressAndPort; the others stand alone.
 */
#include "net/socket_address.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace vim32 {

std::string Unbracketed(const std::string& host) {
    // More than two characters are needed, so "[]" comes back unchanged. "[::1]", without the tag,
    // loses just its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        std::string inner = host.substr(1, host.size() - 2);
        return inner.compare(0, 5, "IPv6:") == 0 ? inner.substr(5) : inner;
    }
    return host;
}

std::string AddressLiteral(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET &&
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text))
        return "[" + std::string(text) + "]";
    if (address.ss_family == AF_INET6 &&
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text))
        return "[IPv6:" + std::string(text) + "]";
    // Also reached when inet_ntop fails, so the caller gets a well-formed literal in every case.
    return "[127.0.0.1]";
}

std::string AddressAndPort(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text))
            return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text))
            return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
    }
    return "an address of another family";
}

std::string RefusedText(const void* socketAddress, size_t length) {
    sockaddr_storage address{};
    // The copy is cut to the storage's size, and a shorter address leaves the rest zero.
    std::memcpy(&address, socketAddress, length < sizeof address ? length : sizeof address);
    return "connection refused: nothing listens on " + AddressAndPort(address);
}

bool IsLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr) >> 24) == 127;
    if (address.ss_family == AF_INET6) {
        const unsigned char* a = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr.s6_addr;
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        return std::memcmp(a, loopback, 16) == 0 || (std::memcmp(a, mapped, 12) == 0 && a[12] == 127);
    }
    return false;
}

bool DnsNameMatches(const std::string& pattern, const std::string& host) {
    // Compares the tail of a from one index with the tail of b from another. Both indexes must lie
    // within their strings, or the unsigned subtraction wraps.
    auto same = [](const std::string& a, size_t from, const std::string& b, size_t bFrom) {
        if (a.size() - from != b.size() - bFrom) return false;
        for (size_t i = 0; from + i < a.size(); ++i) {
            char x = a[from + i], y = b[bFrom + i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    };
    if (pattern.empty() || host.empty() || host.find('*') != std::string::npos) return false;
    // Without a leading "*." the whole names must be equal; a star elsewhere, as in
    // "w*.example.test", matches nothing.
    if (pattern.compare(0, 2, "*.") != 0) return pattern.find('*') == std::string::npos && same(pattern, 0, host, 0);
    // "*." then at least two labels, and no other wildcard.
    const size_t rest = 2;
    if (pattern.find('*', rest) != std::string::npos) return false;
    const size_t dot = pattern.find('.', rest);
    // Refuses "*.test" (no further dot), "*..test" (an empty label) and "*.test." (nothing after
    // the dot).
    if (dot == std::string::npos || dot == rest || dot + 1 >= pattern.size()) return false;
    // The host's first label (not empty) stands for the "*".
    const size_t hostDot = host.find('.');
    // Both tails start at their dot. For "*.example.test", the host "a.example.test" leaves
    // ".example.test" and matches, while "a.b.example.test" leaves ".b.example.test" and does not.
    return hostDot != std::string::npos && hostDot > 0 && same(pattern, rest - 1, host, hostDot);
}

}  // namespace vim32
