// Connections over Winsock, TLS through Schannel (SSPI). The socket is
// non-blocking; every wait is a select() with the caller's timeout.
//
// Schannel is asked not to judge the server's certificate itself
// (SCH_CRED_MANUAL_CRED_VALIDATION): we build its chain with CryptoAPI and
// check it with the SSL policy, host name included, so that a CA file and the
// system's roots are checked the same way on Windows and under Wine (whose
// Schannel does not check certificates on its own). With a CA file the chain
// must end in one of its certificates, whatever the system trusts.
#include <winsock2.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
// SCH_CREDENTIALS, the credentials through which Schannel offers TLS 1.3.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/connection_platform.h"
#include "net/server_certificate_win.h"
#include "net/socket_address.h"
#include "text/hex_code.h"
#include "text/wide_text.h"

namespace vim32 {

namespace {

// Winsock's codes in words where a person meets them, the number beside.
std::string SocketError(const char* what, int code) {
    const char* words = code == WSAETIMEDOUT      ? "no answer in time"
                        : code == WSAEHOSTUNREACH ? "no route to the host"
                        : code == WSAENETUNREACH  ? "the network cannot be reached"
                        : code == WSAECONNRESET   ? "the server reset the connection"
                        : code == WSAECONNABORTED ? "the connection was aborted on this machine"
                                                  : nullptr;
    const std::string number = "Winsock error " + std::to_string(code);
    return std::string(what) + ": " + (words ? std::string(words) + " (" + number + ")" : number);
}

// Waits until the socket can be read or written, at most until the deadline.
NetResult Wait(SOCKET s, bool forWrite, const Deadline& deadline, std::string& error) {
    fd_set set, failed;
    FD_ZERO(&set);
    FD_ZERO(&failed);
    FD_SET(s, &set);
    FD_SET(s, &failed);
    const int left = deadline.RemainingMilliseconds();
    timeval timeout{left / 1000, (left % 1000) * 1000};
    int n = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &failed, &timeout);
    if (n > 0) return NetResult::Ok;
    if (n == 0) {
        error = deadline.Missed();
        return NetResult::Timeout;
    }
    error = SocketError("select", WSAGetLastError());
    return NetResult::Failed;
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
    ~WinConnection() override {
        if (haveContext_) DeleteSecurityContext(&context_);
        if (haveCredentials_) FreeCredentialsHandle(&credentials_);
        closesocket(socket_);
    }
    WinConnection(const WinConnection&) = delete;
    WinConnection& operator=(const WinConnection&) = delete;

    // TLS 1.2 and 1.3 where Schannel has 1.3 (Windows 11, Server 2022), through
    // SCH_CREDENTIALS with every older protocol disabled; where Schannel does
    // not know that structure (Windows before 10 1809), SCHANNEL_CRED with
    // TLS 1.2 alone. Schannel never checks the certificate itself (above), and
    // the protocol it agreed is checked after the handshake (Wine 8 takes
    // SCH_CREDENTIALS, ignores its disabled protocols and offers TLS 1.0 to
    // 1.2, never 1.3).
    static SECURITY_STATUS AcquireCredentials(CredHandle& credentials) {
        const DWORD flags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        TLS_PARAMETERS parameters{};
        parameters.grbitDisabledProtocols = ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
        SCH_CREDENTIALS modern{};
        modern.dwVersion = SCH_CREDENTIALS_VERSION;
        modern.dwFlags = flags;
        modern.cTlsParameters = 1;
        modern.pTlsParameters = &parameters;
        SECURITY_STATUS s = AcquireCredentialsHandleW(nullptr, const_cast<LPWSTR>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                                      nullptr, &modern, nullptr, nullptr, &credentials, nullptr);
        if (s == SEC_E_OK) return s;
        SCHANNEL_CRED cred{};
        cred.dwVersion = SCHANNEL_CRED_VERSION;
        cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        cred.dwFlags = flags;
        return AcquireCredentialsHandleW(nullptr, const_cast<LPWSTR>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &cred,
                                         nullptr, nullptr, &credentials, nullptr);
    }

    NetResult StartTls(const std::string& hostName, const std::string& caFile, const Deadline& deadline,
                       std::string& error) override {
        const std::string host = Unbracketed(hostName);
        SECURITY_STATUS s = AcquireCredentials(credentials_);
        if (s != SEC_E_OK) {
            error = "Schannel cannot be used (" + HexCode(static_cast<unsigned long>(s)) + ")";
            return NetResult::Tls;
        }
        haveCredentials_ = true;
        NetResult r = Handshake(host, deadline, error);
        if (r != NetResult::Ok) return r;
        // TLS 1.2 at least, whatever the credentials let through: Wine's
        // Schannel takes SCH_CREDENTIALS but not its disabled protocols.
        SecPkgContext_ConnectionInfo connection{};
        s = QueryContextAttributesW(&context_, SECPKG_ATTR_CONNECTION_INFO, &connection);
        if (s != SEC_E_OK || !(connection.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT))) {
            error = "the server speaks no TLS 1.2 or newer (protocol " + HexCode(connection.dwProtocol) + ")";
            return NetResult::Tls;
        }
        PCCERT_CONTEXT cert = nullptr;
        s = QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert);
        if (s != SEC_E_OK || !cert) {
            error = "the server shows no certificate";
            return NetResult::Tls;
        }
        r = CheckCertificate(cert, host, caFile, error);
        CertFreeCertificateContext(cert);
        if (r != NetResult::Ok) return r;
        if (QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK) {
            error = "Schannel gives no record sizes";
            return NetResult::Tls;
        }
        tls_ = true;
        return NetResult::Ok;
    }

    // Encrypts what it is given (up to 512 KiB at a time), record by record,
    // into one buffer that goes out in one write: under Wine every send is a
    // round trip to the Wine server, so the mail's 256 KiB writes (whole
    // records) are one send each, not one per record.
    NetResult Send(const char* data, size_t size, const Deadline& deadline, std::string& error) override {
        if (!tls_) return SendPlain(data, size, deadline, error);
        const size_t recordRoom = sizes_.cbHeader + sizes_.cbMaximumMessage + sizes_.cbTrailer;
        const size_t records = (size + sizes_.cbMaximumMessage - 1) / sizes_.cbMaximumMessage;
        const size_t recordsPerBatch = records < 32 ? records : 32;
        while (size > 0) {
            records_.resize(recordRoom * recordsPerBatch);
            size_t filled = 0;
            for (size_t k = 0; k < recordsPerBatch && size > 0; ++k) {
                char* record = records_.data() + filled;
                size_t n = size < sizes_.cbMaximumMessage ? size : sizes_.cbMaximumMessage;
                std::memcpy(record + sizes_.cbHeader, data, n);
                SecBuffer buffers[4] = {
                    {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record},
                    {static_cast<unsigned long>(n), SECBUFFER_DATA, record + sizes_.cbHeader},
                    {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record + sizes_.cbHeader + n},
                    {0, SECBUFFER_EMPTY, nullptr},
                };
                SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
                SECURITY_STATUS s = EncryptMessage(&context_, 0, &desc, 0);
                if (s != SEC_E_OK) {
                    error = "TLS cannot encrypt (" + HexCode(static_cast<unsigned long>(s)) + ")";
                    return NetResult::Failed;
                }
                // The trailer may be shorter than its room: records are packed.
                size_t length = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
                if (buffers[2].pvBuffer != record + buffers[0].cbBuffer + buffers[1].cbBuffer)
                    std::memmove(record + buffers[0].cbBuffer + buffers[1].cbBuffer, buffers[2].pvBuffer,
                                 buffers[2].cbBuffer);
                filled += length;
                data += n;
                size -= n;
            }
            NetResult r = SendPlain(records_.data(), filled, deadline, error);
            if (r != NetResult::Ok) return r;
        }
        return NetResult::Ok;
    }

    NetResult Receive(char* data, size_t size, size_t& received, const Deadline& deadline,
                      std::string& error) override {
        if (!tls_) return ReceivePlain(data, size, received, deadline, error);
        while (plain_.empty()) {
            NetResult r = Decrypt(deadline, error);
            if (r != NetResult::Ok) return r;
        }
        received = size < plain_.size() ? size : plain_.size();
        std::memcpy(data, plain_.data(), received);
        plain_.erase(0, received);
        return NetResult::Ok;
    }

    std::string LocalAddressLiteral() const override {
        sockaddr_storage address{};
        int length = sizeof address;
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) address.ss_family = AF_UNSPEC;
        return AddressLiteral(address);
    }

private:
    // More encrypted bytes from the socket into incoming_.
    NetResult ReceiveMore(const Deadline& deadline, std::string& error) {
        char buffer[16384];
        size_t n = 0;
        NetResult r = ReceivePlain(buffer, sizeof buffer, n, deadline, error);
        if (r == NetResult::Ok) incoming_.append(buffer, n);
        return r;
    }

    // Keeps what a call left unread: the last `extra` bytes of incoming_.
    void KeepExtra(const SecBuffer& buffer) {
        if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0 && buffer.cbBuffer <= incoming_.size())
            incoming_.erase(0, incoming_.size() - buffer.cbBuffer);
        else
            incoming_.clear();
    }

    NetResult Handshake(const std::string& host, const Deadline& deadline, std::string& error) {
        std::wstring target = Wide(host);
        const unsigned long wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                     ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR;
        bool first = true;
        for (;;) {
            SecBuffer in[2] = {{static_cast<unsigned long>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
                               {0, SECBUFFER_EMPTY, nullptr}};
            SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
            SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in}, outDesc{SECBUFFER_VERSION, 1, out};
            unsigned long got = 0;
            SECURITY_STATUS s = InitializeSecurityContextW(
                &credentials_, first ? nullptr : &context_, first ? target.data() : nullptr, wanted, 0, 0,
                first ? nullptr : &inDesc, 0, first ? &context_ : nullptr, &outDesc, &got, nullptr);
            if (first && (s == SEC_I_CONTINUE_NEEDED || s == SEC_E_OK)) haveContext_ = true;
            first = false;
            if (out[0].pvBuffer && out[0].cbBuffer) {
                NetResult r = SendPlain(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer, deadline,
                                        error);
                FreeContextBuffer(out[0].pvBuffer);
                if (r != NetResult::Ok) return r;
            } else if (out[0].pvBuffer) {
                FreeContextBuffer(out[0].pvBuffer);
            }
            if (s == SEC_E_INCOMPLETE_MESSAGE) {
                NetResult r = ReceiveHandshake(deadline, error);
                if (r != NetResult::Ok) return r;
                continue;
            }
            if (s == SEC_E_OK) {
                KeepExtra(in[1]);
                return NetResult::Ok;
            }
            if (s == SEC_I_CONTINUE_NEEDED || s == SEC_I_INCOMPLETE_CREDENTIALS) {
                KeepExtra(in[1]);
                if (incoming_.empty()) {
                    NetResult r = ReceiveHandshake(deadline, error);
                    if (r != NetResult::Ok) return r;
                }
                continue;
            }
            error = "the TLS handshake failed (" + HexCode(static_cast<unsigned long>(s)) + ")";
            return NetResult::Tls;
        }
    }

    // More of the server's handshake. What a TLS server sends begins with a
    // record of type handshake (22) or alert (21); anything else (a plain
    // "220" greeting) is refused at once: Wine's Schannel would take it for
    // the start of a record and wait for the rest until the timeout.
    NetResult ReceiveHandshake(const Deadline& deadline, std::string& error) {
        NetResult r = ReceiveMore(deadline, error);
        if (r == NetResult::Closed) {
            error = "the server closed the connection during the TLS handshake";
            return NetResult::Tls;
        }
        if (r == NetResult::Ok && incoming_[0] != 22 && incoming_[0] != 21) {
            error = "the server does not answer in TLS: what it sent is no TLS record";
            return NetResult::Tls;
        }
        return r;
    }

    // Decrypts the next record into plain_, reading from the socket as needed.
    NetResult Decrypt(const Deadline& deadline, std::string& error) {
        for (;;) {
            if (!incoming_.empty()) {
                SecBuffer buffers[4] = {
                    {static_cast<unsigned long>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
                    {0, SECBUFFER_EMPTY, nullptr},
                    {0, SECBUFFER_EMPTY, nullptr},
                    {0, SECBUFFER_EMPTY, nullptr},
                };
                SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
                SECURITY_STATUS s = DecryptMessage(&context_, &desc, 0, nullptr);
                if (s == SEC_E_OK) {
                    std::string extra;
                    for (const SecBuffer& b : buffers) {
                        if (b.BufferType == SECBUFFER_DATA && b.cbBuffer)
                            plain_.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
                        if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer)
                            extra.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
                    }
                    incoming_.swap(extra);
                    return NetResult::Ok;
                }
                if (s == SEC_I_CONTEXT_EXPIRED) {
                    error = "the server closed the connection";
                    return NetResult::Closed;
                }
                if (s == SEC_I_RENEGOTIATE) {
                    error = "the server asks to renegotiate TLS, which vim32 does not do";
                    return NetResult::Failed;
                }
                if (s != SEC_E_INCOMPLETE_MESSAGE) {
                    error = "TLS cannot decrypt (" + HexCode(static_cast<unsigned long>(s)) + ")";
                    return NetResult::Failed;
                }
            }
            NetResult r = ReceiveMore(deadline, error);
            if (r != NetResult::Ok) return r;
        }
    }

    NetResult SendPlain(const char* data, size_t size, const Deadline& deadline, std::string& error) {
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
                NetResult w = Wait(socket_, true, deadline, error);
                if (w != NetResult::Ok) return w;
                continue;
            }
            return Lost(code, error);
        }
        return NetResult::Ok;
    }

    NetResult ReceivePlain(char* data, size_t size, size_t& received, const Deadline& deadline, std::string& error) {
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
            NetResult w = Wait(socket_, false, deadline, error);
            if (w != NetResult::Ok) return w;
        }
    }

    static NetResult Lost(int code, std::string& error) {
        bool closed = code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAESHUTDOWN;
        error = closed ? std::string("the server closed the connection") : SocketError("the connection failed", code);
        return closed ? NetResult::Closed : NetResult::Failed;
    }

    SOCKET socket_;
    bool tls_ = false;
    bool haveCredentials_ = false, haveContext_ = false;
    CredHandle credentials_{};
    CtxtHandle context_{};
    SecPkgContext_StreamSizes sizes_{};
    std::vector<char> records_;  // encrypted, being sent
    std::string incoming_;  // received, not yet decrypted
    std::string plain_;     // decrypted, not yet read
};

NetResult ConnectAddress(const addrinfo* a, unsigned timeoutSeconds, SOCKET& s, std::string& error) {
    s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
        error = SocketError("cannot make a socket", WSAGetLastError());
        return NetResult::Failed;
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // As on POSIX (connection_posix.cpp): no write of ours waits for the
    // acknowledgement of the one before. Under Wine this reaches the Unix
    // socket (ws2_32 passes it on to setsockopt).
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
        int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            error = code == WSAECONNREFUSED ? RefusedText(a->ai_addr, a->ai_addrlen) : SocketError("cannot connect", code);
            closesocket(s);
            return NetResult::Failed;
        }
        NetResult w = Wait(s, true, Deadline(timeoutSeconds), error);
        int soError = 0;
        int length = sizeof soError;
        if (w == NetResult::Ok &&
            (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length) != 0 || soError != 0)) {
            error = soError == WSAECONNREFUSED ? RefusedText(a->ai_addr, a->ai_addrlen)
                                               : SocketError("cannot connect", soError);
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

bool StartSockets(std::string& error) {
    if (StartWinsock()) return true;
    error = "Winsock cannot be started";
    return false;
}

std::string ResolveError(int code) { return "Winsock error " + std::to_string(code); }

NetResult ConnectTo(const addrinfo* address, unsigned timeoutSeconds, std::unique_ptr<Connection>& out,
                    std::string& error) {
    SOCKET s;
    NetResult result = ConnectAddress(address, timeoutSeconds, s, error);
    if (result != NetResult::Ok) return result;
    try {
        out.reset(new WinConnection(s));
    } catch (...) {
        closesocket(s);
        throw;
    }
    return NetResult::Ok;
}

}  // namespace vim32
