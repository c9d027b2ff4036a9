// Connect over either platform's sockets: the host's addresses tried in turn.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

#include "net/connection.h"
#include "net/connection_platform.h"
#include "net/socket_address.h"

namespace vim32 {

// Resolves the name, vets the whole address list when only loopback is allowed, then hands the
// addresses to ConnectTo until one gives Ok. StartSockets comes first because the resolver needs
// the sockets ready.
NetResult Connect(const std::string& hostName, unsigned port, unsigned timeoutSeconds, bool loopbackOnly,
                  std::unique_ptr<Connection>& out, std::string& error) {
    if (!StartSockets(error)) return NetResult::Failed;
    const std::string host = Unbracketed(hostName);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list an address once for each type, and it would be
    // tried repeatedly.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    int r = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (r != 0) {
        error = "cannot find the address of \"" + host + "\": " + ResolveError(r);
        return NetResult::Failed;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    for (const addrinfo* a = found; loopbackOnly && a; a = a->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, a->ai_addrlen < sizeof address ? a->ai_addrlen : sizeof address);
        if (!IsLoopback(address)) {
            error = host + " is not a loopback address (it is " + AddressLiteral(address) + "), and the security is \"none\"";
            return NetResult::Tls;
        }
    }
    NetResult result = NetResult::Failed;
    // The timeout applies per address, so three silent ones at 10 seconds take about 30. The last
    // failure decides the result and error.
    for (const addrinfo* a = found; a && result != NetResult::Ok; a = a->ai_next)
        result = ConnectTo(a, timeoutSeconds, out, error);
    if (result != NetResult::Ok) error = "cannot connect to " + host + " port " + std::to_string(port) + ": " + error;
    return result;
}

}  // namespace vim32
