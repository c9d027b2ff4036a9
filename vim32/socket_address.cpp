/*
 * Writes socket addresses as the bracketed literals that SMTP uses, takes such brackets off a host
 * text, and tells loopback addresses from the rest, reading ss_family before any cast to the IPv4
 * or IPv6 form.
 */
#include "vim32/socket_address.h"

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
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        // "[IPv6:::1]" has 10 characters: the inner 8 are "IPv6:::1", and without the 5 of the tag
        // "::1" is left.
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
    // Another family or a failed inet_ntop ends here, so the caller still gets a well-formed
    // literal.
    return "[127.0.0.1]";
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

}  // namespace vim32
