// What the two connections (connection_posix.cpp, connection_win.cpp) do
// alike with host names and socket addresses.
#pragma once
#include <string>

struct sockaddr_storage;

namespace vim32 {

// The host without the brackets of an address literal: "[192.0.2.1]" is
// "192.0.2.1", "[IPv6:::1]" is "::1"; a name stays as it is.
std::string Unbracketed(const std::string& host);

// An IPv4 or IPv6 address as an SMTP address literal: "[192.0.2.1]",
// "[IPv6:::1]"; "[127.0.0.1]" for any other family (an address the system
// did not give).
std::string AddressLiteral(const sockaddr_storage& address);

// The address and port as a person writes them: "127.0.0.1:587", "[::1]:587".
std::string AddressAndPort(const sockaddr_storage& address);

// What a refused connection means: "connection refused: nothing listens on
// 127.0.0.1:587" (ECONNREFUSED, Winsock's 10061).
std::string RefusedText(const void* socketAddress, size_t length);

// Whether the address is a loopback one: 127.0.0.0/8, ::1, or 127.x mapped
// into IPv6.
bool IsLoopback(const sockaddr_storage& address);

// Whether a DNS name of a certificate's subjectAltName is made out to the
// host (RFC 6125, section 6.4): compared ignoring ASCII case, a trailing dot
// on neither; a wildcard only as the whole leftmost label, standing for
// exactly one label, and only above two labels of its own ("*.example.test",
// never "*.test" or "*").
bool DnsNameMatches(const std::string& pattern, const std::string& host);

}  // namespace vim32
