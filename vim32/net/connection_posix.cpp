// Connections over POSIX sockets, TLS through OpenSSL. The socket is
// non-blocking; every wait is a poll() with the caller's timeout.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "net/connection.h"
#include "net/connection_platform.h"
#include "net/server_certificate_posix.h"
#include "net/socket_address.h"

namespace vim32 {

namespace {

// What the BIO below writes to: the socket, or, while `collected` is set (in
// a connection's Send), that buffer, so that the records of one write leave in
// one send. With TCP_NODELAY each send is a segment of its own: a command
// sent record by record would go out in pieces.
struct SocketTarget {
    int fd;
    std::string* collected = nullptr;
};

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE on a
// socket that the server closed, and OpenSSL writes not only in SSL_write: a
// read that meets the end of the connection may answer with an alert. A
// library must never raise a signal in its host, so OpenSSL reaches the socket
// only through this BIO, which sends with MSG_NOSIGNAL.
int BioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    SocketTarget* target = static_cast<SocketTarget*>(BIO_get_data(bio));
    if (target->collected) {
        target->collected->append(data, static_cast<size_t>(size));
        return size;
    }
    ssize_t n = send(target->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int BioRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(static_cast<SocketTarget*>(BIO_get_data(bio))->fd, data, static_cast<size_t>(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// The method is made once and freed when the library is unloaded, when no
// connection (and so no BIO) is left.
class SocketMethod {
public:
    SocketMethod() : method_(BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vim32 socket")) {
        if (method_ && (BIO_meth_set_write(method_, BioWrite) != 1 || BIO_meth_set_read(method_, BioRead) != 1 ||
                        BIO_meth_set_ctrl(method_, BioControl) != 1)) {
            BIO_meth_free(method_);
            method_ = nullptr;
        }
    }
    ~SocketMethod() { BIO_meth_free(method_); }
    SocketMethod(const SocketMethod&) = delete;
    SocketMethod& operator=(const SocketMethod&) = delete;
    const BIO_METHOD* get() const { return method_; }

private:
    BIO_METHOD* method_;
};

// A BIO over the socket that never raises SIGPIPE; null when OpenSSL cannot
// make one. `target` outlives it.
BIO* SocketBio(SocketTarget* target) {
    static const SocketMethod socketMethod;
    const BIO_METHOD* method = socketMethod.get();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) return nullptr;
    BIO_set_data(bio, target);
    BIO_set_init(bio, 1);
    return bio;
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string OpenSslError() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(e, line, sizeof line);
        if (!text.empty()) text += "; ";
        text += line;
    }
    return text.empty() ? std::string("no further detail") : text;
}

// Waits until the socket can be read (POLLIN) or written (POLLOUT), at most
// until the deadline.
NetResult Wait(int fd, short events, const Deadline& deadline, std::string& error) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = poll(&p, 1, deadline.RemainingMilliseconds());
        if (n > 0) return NetResult::Ok;
        if (n == 0) {
            error = deadline.Missed();
            return NetResult::Timeout;
        }
        if (errno != EINTR) {
            error = SystemError("poll");
            return NetResult::Failed;
        }
    }
}

class PosixConnection : public Connection {
public:
    explicit PosixConnection(int fd) : fd_(fd), target_{fd} {}
    ~PosixConnection() override {
        if (ssl_) SSL_free(ssl_);  // no close_notify: a connection ends with QUIT or on a failure
        if (ctx_) SSL_CTX_free(ctx_);
        close(fd_);
    }
    PosixConnection(const PosixConnection&) = delete;
    PosixConnection& operator=(const PosixConnection&) = delete;

    NetResult StartTls(const std::string& hostName, const std::string& caFile, const Deadline& deadline,
                       std::string& error) override {
        const std::string host = Unbracketed(hostName);
        ERR_clear_error();
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_) return TlsFailure("cannot set up TLS", error);
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        std::string what;
        if (!TrustRoots(ctx_, caFile, what)) return TlsFailure(what, error);
        ssl_ = SSL_new(ctx_);
        BIO* bio = ssl_ ? SocketBio(&target_) : nullptr;
        if (!bio) return TlsFailure("cannot set up TLS", error);
        SSL_set_bio(ssl_, bio, bio);  // the SSL owns the BIO from here
        if (!RequireHost(ssl_, host)) return TlsFailure("cannot check the name \"" + host + "\"", error);
        for (;;) {
            int r = SSL_connect(ssl_);
            if (r == 1) break;
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                NetResult w = Wait(fd_, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, error);
                if (w != NetResult::Ok) return w;
                continue;
            }
            const std::string refusal = CertificateRefusal(ssl_);
            if (!refusal.empty()) return TlsFailure(refusal, error, false);
            return TlsFailure("the TLS handshake failed", error);
        }
        return NetResult::Ok;
    }

    // Under TLS the records of up to kCollect bytes are encrypted into one
    // buffer, which goes out in one send.
    NetResult Send(const char* data, size_t size, const Deadline& deadline, std::string& error) override {
        if (!ssl_) return SendPlain(data, size, deadline, error);
        constexpr size_t kCollect = 512 * 1024;
        while (size > 0) {
            const size_t chunk = size < kCollect ? size : kCollect;
            records_.clear();
            target_.collected = &records_;
            ERR_clear_error();
            int n = SSL_write(ssl_, data, static_cast<int>(chunk));
            target_.collected = nullptr;
            if (n <= 0) {
                NetResult w = AwaitSsl(n, deadline, error);
                if (w != NetResult::Ok) return w;
                continue;
            }
            data += n;
            size -= static_cast<size_t>(n);
            NetResult r = SendPlain(records_.data(), records_.size(), deadline, error);
            if (r != NetResult::Ok) return r;
        }
        return NetResult::Ok;
    }

    NetResult Receive(char* data, size_t size, size_t& received, const Deadline& deadline,
                      std::string& error) override {
        received = 0;
        int room = static_cast<int>(size < (1u << 30) ? size : (1u << 30));
        for (;;) {
            if (ssl_) {
                ERR_clear_error();
                int n = SSL_read(ssl_, data, room);
                if (n > 0) {
                    received = static_cast<size_t>(n);
                    return NetResult::Ok;
                }
                NetResult w = AwaitSsl(n, deadline, error);
                if (w != NetResult::Ok) return w;
                continue;
            }
            ssize_t n = recv(fd_, data, static_cast<size_t>(room), 0);
            if (n > 0) {
                received = static_cast<size_t>(n);
                return NetResult::Ok;
            }
            if (n == 0) {
                error = "the server closed the connection";
                return NetResult::Closed;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                NetResult w = Wait(fd_, POLLIN, deadline, error);
                if (w != NetResult::Ok) return w;
            } else if (errno != EINTR) {
                return PlainLost(error);
            }
        }
    }

    std::string LocalAddressLiteral() const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) address.ss_family = AF_UNSPEC;
        return AddressLiteral(address);
    }

private:
    // After an SSL_write or SSL_read that moved nothing: Ok once the socket
    // is ready for what OpenSSL waits for (the call is then made again), else
    // how the connection was lost.
    NetResult AwaitSsl(int returned, const Deadline& deadline, std::string& error) {
        int e = SSL_get_error(ssl_, returned);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
            return Wait(fd_, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, error);
        return Lost(e, error);
    }
    NetResult SendPlain(const char* data, size_t size, const Deadline& deadline, std::string& error) {
        while (size > 0) {
            ssize_t n = send(fd_, data, size < (1u << 30) ? size : (1u << 30), MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                NetResult w = Wait(fd_, POLLOUT, deadline, error);
                if (w != NetResult::Ok) return w;
            } else if (n < 0 && errno != EINTR) {
                return PlainLost(error);
            }
        }
        return NetResult::Ok;
    }
    NetResult TlsFailure(const std::string& what, std::string& error, bool withDetail = true) {
        error = withDetail ? what + " (" + OpenSslError() + ")" : what;
        ERR_clear_error();
        return NetResult::Tls;
    }
    NetResult Lost(int sslError, std::string& error) {
        if (sslError == SSL_ERROR_ZERO_RETURN || (sslError == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
            ERR_clear_error();
            error = "the server closed the connection";
            return NetResult::Closed;
        }
        error = "the TLS connection failed (" + OpenSslError() + ")";
        return NetResult::Failed;
    }
    NetResult PlainLost(std::string& error) {
        bool reset = errno == ECONNRESET || errno == EPIPE;
        error = reset ? std::string("the server closed the connection") : SystemError("the connection failed");
        return reset ? NetResult::Closed : NetResult::Failed;
    }

    int fd_;
    SocketTarget target_;
    std::string records_;  // encrypted, being sent
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

// Connects one address without blocking longer than the timeout.
NetResult ConnectAddress(const addrinfo* a, unsigned timeoutSeconds, int& fd, std::string& error) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
        error = SystemError("cannot make a socket");
        return NetResult::Failed;
    }
    // Every write is a command, a batch of them or the mail's data, and a
    // reply is awaited after it: held back by Nagle's algorithm until the
    // server acknowledges the previous segment (which it may delay by 40 ms),
    // the last piece of a write would wait for nothing.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno == ECONNREFUSED ? RefusedText(a->ai_addr, a->ai_addrlen) : SystemError("cannot connect");
            close(fd);
            return NetResult::Failed;
        }
        NetResult w = Wait(fd, POLLOUT, Deadline(timeoutSeconds), error);
        int soError = 0;
        socklen_t length = sizeof soError;
        if (w == NetResult::Ok && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0)) {
            errno = soError;
            error = soError == ECONNREFUSED ? RefusedText(a->ai_addr, a->ai_addrlen) : SystemError("cannot connect");
            w = NetResult::Failed;
        }
        if (w != NetResult::Ok) {
            if (w == NetResult::Timeout) error = "no connection within " + std::to_string(timeoutSeconds) + " seconds";
            close(fd);
            return w;
        }
    }
    return NetResult::Ok;
}

}  // namespace

bool StartSockets(std::string&) { return true; }

std::string ResolveError(int code) { return gai_strerror(code); }

NetResult ConnectTo(const addrinfo* address, unsigned timeoutSeconds, std::unique_ptr<Connection>& out,
                    std::string& error) {
    int fd;
    NetResult result = ConnectAddress(address, timeoutSeconds, fd, error);
    if (result != NetResult::Ok) return result;
    try {
        out.reset(new PosixConnection(fd));
    } catch (...) {
        close(fd);
        throw;
    }
    return NetResult::Ok;
}

}  // namespace vim32
