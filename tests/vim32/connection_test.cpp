// What every connection vim32 makes is set to, read back from the socket the
// system holds: TCP_NODELAY, so that no write waits for the server to
// acknowledge the one before (Nagle's algorithm meeting a delayed ACK stalls
// the end of each mail by 40 ms or more). Under Wine the option is read through
// ws2_32 from the Unix socket itself.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/connection.h"

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
using OptionLength = int;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
using OptionLength = socklen_t;
#endif

// A listener on 127.0.0.1, a free port.
struct Listener {
    Socket s = kNoSocket;
    unsigned port = 0;
    Listener() {
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        OptionLength length = sizeof address;
        if (s == kNoSocket || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(s, 1) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (s != kNoSocket) CloseSocket(s);
    }
};

// The socket of this process that is connected to 127.0.0.1:port, found among
// the descriptors (handles under Windows, multiples of 4) by its peer.
Socket ConnectedTo(unsigned port) {
#ifdef _WIN32
    for (uintptr_t h = 4; h < 65536; h += 4) {
        const Socket s = static_cast<Socket>(h);
#else
    for (int s = 3; s < 4096; ++s) {
#endif
        sockaddr_in peer{};
        OptionLength length = sizeof peer;
        if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
            return s;
    }
    return kNoSocket;
}

TEST(Connection, WritesWithoutNaglesDelay) {
#ifdef _WIN32
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
#endif
    const Listener listener;
    ASSERT_NE(listener.port, 0u);
    std::unique_ptr<vim32::Connection> connection;
    std::string error;
    ASSERT_EQ(vim32::Connect("127.0.0.1", listener.port, 10, true, connection, error), vim32::NetResult::Ok) << error;
    const Socket s = ConnectedTo(listener.port);
    ASSERT_NE(s, kNoSocket) << "no socket of this process is connected to port " << listener.port;
    int noDelay = 0;
    OptionLength length = sizeof noDelay;
    ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&noDelay), &length), 0);
    EXPECT_NE(noDelay, 0) << "TCP_NODELAY is off";
}

}  // namespace
