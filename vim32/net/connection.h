// A TCP connection to a mail server, in plain text or TLS: the one interface
// over the platforms' sockets and TLS (OpenSSL natively in connection_posix.cpp,
// Schannel through SSPI on Windows in connection_win.cpp).
//
// TLS always checks the server: its certificate must lead to a trusted root
// (the system's, or those of the CA file when one is given) and name the host.
// There is no way to turn the checks off.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace vim32 {

enum class NetResult {
    Ok,
    Timeout,  // no progress within the time given
    Closed,   // the server closed the connection
    Failed,   // the network or the system failed
    Tls,      // the TLS handshake or the server's certificate failed
};

// The time by which a whole step must be done (a reply, a write, the TLS
// handshake), however the bytes arrive: a server that trickles them cannot
// stretch it. It keeps its length in seconds for the words of a timeout.
class Deadline {
public:
    explicit Deadline(unsigned seconds)
        : seconds_(seconds), at_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}
    // Milliseconds left, 0 once it has passed.
    int RemainingMilliseconds() const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    std::string Missed() const { return "no answer within " + std::to_string(seconds_) + " seconds"; }

private:
    unsigned seconds_;
    std::chrono::steady_clock::time_point at_;
};

class Connection {
public:
    virtual ~Connection() = default;
    // Turns the connection into TLS to `host` (the name the certificate must
    // carry); `caFile` (UTF-8 path, PEM) replaces the system's roots when not
    // empty. On failure the connection cannot be used any more.
    virtual NetResult StartTls(const std::string& host, const std::string& caFile, const Deadline& deadline,
                               std::string& error) = 0;
    // Writes all `size` bytes.
    virtual NetResult Send(const char* data, size_t size, const Deadline& deadline, std::string& error) = 0;
    // Reads what arrives, at least one byte and at most `size`.
    virtual NetResult Receive(char* data, size_t size, size_t& received, const Deadline& deadline,
                              std::string& error) = 0;
    // The local address as an SMTP address literal: "[192.0.2.1]", "[IPv6:::1]".
    virtual std::string LocalAddressLiteral() const = 0;
};

// Connects to `host` (a name or an address) on `port`, trying each of its
// addresses in turn. With `loopbackOnly` every address the resolver gives
// must be a loopback one, or nothing is connected (NetResult::Tls: the
// connection would not be private).
NetResult Connect(const std::string& host, unsigned port, unsigned timeoutSeconds, bool loopbackOnly,
                  std::unique_ptr<Connection>& out, std::string& error);
using Connector = decltype(&Connect);

}  // namespace vim32
