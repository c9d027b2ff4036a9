// Connections over Winsock, TLS through Schannel (SSPI). The socket is
// non-blocking; every wait is a select() with the caller's timeout.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "platform/vim32/connection.h"

namespace vim32 {

namespace {

std::string SocketError(const char* what, int code) { return std::string(what) + ": Winsock error " + std::to_string(code); }

// Waits until the socket can be read or written.
NetResult Wait(SOCKET s, bool forWrite, unsigned timeoutSeconds, std::string& error) {
    fd_set set, failed;
    FD_ZERO(&set);
    FD_ZERO(&failed);
    FD_SET(s, &set);
    FD_SET(s, &failed);
    timeval timeout{static_cast<long>(timeoutSeconds), 0};
    int n = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &failed, &timeout);
    if (n > 0) return NetResult::Ok;
    if (n == 0) {
        error = "no answer within " + std::to_string(timeoutSeconds) + " seconds";
        return NetResult::Timeout;
    }
    error = SocketError("select", WSAGetLastError());
    return NetResult::Failed;
}

std::string Unbracketed(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        std::string inner = host.substr(1, host.size() - 2);
        return inner.compare(0, 5, "IPv6:") == 0 ? inner.substr(5) : inner;
    }
    return host;
}

// Winsock is started once for the process and left running: other code of the
// host may use it, and WSACleanup would end its sockets too.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

class WinConnection : public Connection {
public:
    explicit WinConnection(SOCKET s) : socket_(s) {}
    ~WinConnection() override { closesocket(socket_); }
    WinConnection(const WinConnection&) = delete;
    WinConnection& operator=(const WinConnection&) = delete;

    NetResult StartTls(const std::string&, const std::string&, unsigned, std::string& error) override {
        error = "TLS is not available in this build of vim32 for Windows";
        return NetResult::Tls;
    }

    NetResult Send(const char* data, size_t size, unsigned timeoutSeconds, std::string& error) override {
        return SendPlain(data, size, timeoutSeconds, error);
    }

    NetResult Receive(char* data, size_t size, size_t& received, unsigned timeoutSeconds,
                      std::string& error) override {
        return ReceivePlain(data, size, received, timeoutSeconds, error);
    }

    std::string LocalAddressLiteral() const override {
        sockaddr_storage address{};
        int length = sizeof address;
        char text[INET6_ADDRSTRLEN] = "";
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            if (address.ss_family == AF_INET &&
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text))
                return "[" + std::string(text) + "]";
            if (address.ss_family == AF_INET6 &&
                inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text))
                return "[IPv6:" + std::string(text) + "]";
        }
        return "[127.0.0.1]";
    }

    bool PeerIsLoopback() const override {
        sockaddr_storage address{};
        int length = sizeof address;
        if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
        if (address.ss_family == AF_INET)
            return (ntohl(reinterpret_cast<sockaddr_in*>(&address)->sin_addr.s_addr) >> 24) == 127;
        if (address.ss_family == AF_INET6) {
            const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
            static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
            static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
            return memcmp(a.s6_addr, loopback, 16) == 0 || (memcmp(a.s6_addr, mapped, 12) == 0 && a.s6_addr[12] == 127);
        }
        return false;
    }

private:
    NetResult SendPlain(const char* data, size_t size, unsigned timeoutSeconds, std::string& error) {
        while (size > 0) {
            int chunk = static_cast<int>(size < (1u << 30) ? size : (1u << 30));
            int n = send(socket_, data, chunk, 0);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
                continue;
            }
            int code = WSAGetLastError();
            if (code == WSAEWOULDBLOCK) {
                NetResult w = Wait(socket_, true, timeoutSeconds, error);
                if (w != NetResult::Ok) return w;
                continue;
            }
            return Lost(code, error);
        }
        return NetResult::Ok;
    }

    NetResult ReceivePlain(char* data, size_t size, size_t& received, unsigned timeoutSeconds, std::string& error) {
        received = 0;
        int room = static_cast<int>(size < (1u << 30) ? size : (1u << 30));
        for (;;) {
            int n = recv(socket_, data, room, 0);
            if (n > 0) {
                received = static_cast<size_t>(n);
                return NetResult::Ok;
            }
            if (n == 0) {
                error = "the server closed the connection";
                return NetResult::Closed;
            }
            int code = WSAGetLastError();
            if (code != WSAEWOULDBLOCK) return Lost(code, error);
            NetResult w = Wait(socket_, false, timeoutSeconds, error);
            if (w != NetResult::Ok) return w;
        }
    }

    static NetResult Lost(int code, std::string& error) {
        bool closed = code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAESHUTDOWN;
        error = closed ? std::string("the server closed the connection") : SocketError("the connection failed", code);
        return closed ? NetResult::Closed : NetResult::Failed;
    }

    SOCKET socket_;
};

NetResult ConnectAddress(const addrinfo* a, unsigned timeoutSeconds, SOCKET& s, std::string& error) {
    s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
        error = SocketError("cannot make a socket", WSAGetLastError());
        return NetResult::Failed;
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
        int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            error = SocketError("cannot connect", code);
            closesocket(s);
            return NetResult::Failed;
        }
        NetResult w = Wait(s, true, timeoutSeconds, error);
        int soError = 0;
        int length = sizeof soError;
        if (w == NetResult::Ok &&
            (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length) != 0 || soError != 0)) {
            error = SocketError("cannot connect", soError);
            w = NetResult::Failed;
        }
        if (w != NetResult::Ok) {
            if (w == NetResult::Timeout) error = "no connection within " + std::to_string(timeoutSeconds) + " seconds";
            closesocket(s);
            return w;
        }
    }
    return NetResult::Ok;
}

}  // namespace

NetResult Connect(const std::string& hostName, unsigned port, unsigned timeoutSeconds,
                  std::unique_ptr<Connection>& out, std::string& error) {
    if (!StartWinsock()) {
        error = "Winsock cannot be started";
        return NetResult::Failed;
    }
    const std::string host = Unbracketed(hostName);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    int r = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (r != 0) {
        error = "cannot find the address of \"" + host + "\": Winsock error " + std::to_string(r);
        return NetResult::Failed;
    }
    NetResult result = NetResult::Failed;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        SOCKET s;
        result = ConnectAddress(a, timeoutSeconds, s, error);
        if (result == NetResult::Ok) {
            try {
                out.reset(new WinConnection(s));
            } catch (...) {
                closesocket(s);
                freeaddrinfo(found);
                throw;
            }
            break;
        }
    }
    freeaddrinfo(found);
    if (result != NetResult::Ok) error = "cannot connect to " + host + " port " + std::to_string(port) + ": " + error;
    return result;
}

}  // namespace vim32
