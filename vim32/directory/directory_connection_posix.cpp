// A directory connection through OpenLDAP's libldap.
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <lber.h>
#include <ldap.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "net/connection.h"
#include "directory/directory_connection.h"
#include "directory/unsolicited_guard_posix.h"
#include "text/secret_redaction.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

// libldap and the TLS library under it keep thread-local data that does not
// survive their unloading with vim32 (LeakSanitizer then reads a stale
// thread-local block at exit): once loaded, they stay.
[[maybe_unused]] const bool kLdapPinned = [] {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&ldap_initialize), &info) || !info.dli_fname) return false;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}();

// libldap writes to its socket without MSG_NOSIGNAL: a server gone away would
// end the host process with SIGPIPE. The signal is blocked on this thread
// while libldap works, and one that came is taken before it is unblocked.
class NoBrokenPipeSignal {
public:
    NoBrokenPipeSignal() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~NoBrokenPipeSignal() {
        if (!alreadyPending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
    NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

private:
    sigset_t old_;
    bool alreadyPending_ = false;
};


// The library's own codes for the connection, then the server's result codes.
DirectoryFault FaultOf(int code) {
    switch (code) {
    case LDAP_SUCCESS: return DirectoryFault::None;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR: return DirectoryFault::Unreachable;
    case LDAP_TIMEOUT: return DirectoryFault::Timeout;
    default: return FaultOfResult(static_cast<int>(code));
    }
}

// libldap's words for a failure on the connection, with the TLS library's or
// the server's own (the certificate's fault, a diagnostic) when it gave some
// that do not repeat the bind password.
std::string LibraryWords(LDAP* ld, int code, const DirectorySettings& s) {
    std::string words = ldap_err2string(code);
    char* detail = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &detail) == LDAP_OPT_SUCCESS && detail) {
        const std::string shown = PrintableText(Unrevealing(detail, s.password));
        if (!shown.empty()) words += " (" + shown + ")";
        ldap_memfree(detail);
    }
    return words;
}

// Whether a plain connection to the server's port gets through: an ldaps
// connection that fails after it is the handshake's (or the certificate's) fault.
bool ConnectsAtAll(const DirectorySettings& s) {
    LDAP* probe = nullptr;
    const std::string url = "ldap://" + s.host + ":" + std::to_string(s.port);
    if (ldap_initialize(&probe, url.c_str()) != LDAP_SUCCESS || !probe) return false;
    timeval connect{static_cast<time_t>(s.connectSeconds), 0};
    ldap_set_option(probe, LDAP_OPT_NETWORK_TIMEOUT, &connect);
    const bool connected = ldap_connect(probe) == LDAP_SUCCESS;
    ldap_unbind_ext_s(probe, nullptr, nullptr);
    return connected;
}

// SASL bind requests through libldap, for the GSSAPI exchange that vim32
// drives itself.
class LdapSaslCarrier : public SaslBindCarrier {
public:
    LdapSaslCarrier(LDAP* ld, const DirectorySettings& s) : ld_(ld), settings_(s) {}
    int Send(const SecretString& response, bool, SecretString& challenge, std::string& words) override {
        berval credentials{response.size(), const_cast<char*>(response.data())};
        berval* answer = nullptr;
        int code = ldap_sasl_bind_s(ld_, "", "GSSAPI", &credentials, nullptr, nullptr, &answer);
        challenge.clear();
        if (answer) {
            challenge.assign(answer->bv_val ? answer->bv_val : "", answer->bv_len);
            if (answer->bv_val) SecureZeroMemory(answer->bv_val, answer->bv_len);
            ber_bvfree(answer);
        }
        if (code != LDAP_SUCCESS && code != LDAP_SASL_BIND_IN_PROGRESS) words = LibraryWords(ld_, code, settings_);
        return code;
    }
    DirectoryFault FaultOfCode(int code) const override { return FaultOf(code); }

private:
    LDAP* ld_;
    const DirectorySettings& settings_;
};

class LdapConnection : public DirectoryConnection {
public:
    LdapConnection(LDAP* ld, const DirectorySettings& s) : ld_(ld), settings_(s) {}
    ~LdapConnection() override {
        NoBrokenPipeSignal noSignal;
        ldap_unbind_ext_s(ld_, nullptr, nullptr);
    }
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;

    DirectoryFault Search(const std::string& filter, const std::vector<std::string>& attributes,
                          const std::vector<DirectoryControl>& controls, uint32_t sizeLimit, DirectoryReply& reply,
                          std::string& error) override {
        NoBrokenPipeSignal noSignal;
        reply = DirectoryReply();
        std::vector<char*> names;
        for (const std::string& a : attributes) names.push_back(const_cast<char*>(a.c_str()));
        names.push_back(nullptr);
        std::vector<LDAPControl> owned(controls.size());
        std::vector<LDAPControl*> sent;
        for (size_t i = 0; i < controls.size(); ++i) {
            owned[i].ldctl_oid = const_cast<char*>(controls[i].oid.c_str());
            owned[i].ldctl_value.bv_val = const_cast<char*>(controls[i].value.data());
            owned[i].ldctl_value.bv_len = controls[i].value.size();
            owned[i].ldctl_iscritical = controls[i].critical ? 1 : 0;
            sent.push_back(&owned[i]);
        }
        sent.push_back(nullptr);
        timeval serverLimit{static_cast<time_t>(settings_.searchSeconds), 0};
        int messageId = 0;
        int code = ldap_search_ext(ld_, settings_.base.c_str(),
                                   settings_.scope == DirectoryScope::OneLevel ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE,
                                   filter.c_str(), names.data(), 0, sent.data(), nullptr, &serverLimit,
                                   static_cast<int>(std::min<uint32_t>(sizeLimit, INT32_MAX)), &messageId);
        if (code != LDAP_SUCCESS) return Unanswered(code, error);
        // The answer is taken message by message, each freed once read, within
        // one deadline for the whole search: no server can make vim32 hold
        // more than the entries it asked for, or wait past the deadline.
        const Deadline deadline(settings_.searchSeconds);
        for (;;) {
            const int left = deadline.RemainingMilliseconds();
            if (left == 0) {
                ldap_abandon_ext(ld_, messageId, nullptr, nullptr);
                error = "the directory " + DirectoryWhere(settings_) + " did not finish the search within " +
                        std::to_string(settings_.searchSeconds) + " seconds";
                return DirectoryFault::Timeout;
            }
            timeval wait{left / 1000, (left % 1000) * 1000};
            LDAPMessage* message = nullptr;
            errno = 0;
            const int type = ldap_result(ld_, messageId, LDAP_MSG_ONE, &wait, &message);
            const int readError = errno;
            Message owner(message);  // whatever the library handed out is freed, on every path
            if (type == 0) continue;  // the deadline decides
            if (type < 0 && readError == ERANGE) {
                // liblber refused a message over kMostMessageBytes, and the
                // connection with it.
                error = "the directory " + DirectoryWhere(settings_) + " sent a message larger than " +
                        std::to_string(kMostMessageBytes / 1024) + " KiB: an entry longer than any name or address";
                return DirectoryFault::TooLong;
            }
            if (type < 0 && (readError == ECONNABORTED || readError == EPROTO)) {
                error = "the directory " + DirectoryWhere(settings_) +
                        (readError == ECONNABORTED ? " sent an unsolicited notification (a notice of disconnection)"
                                               : " sent something that is no LDAP message") +
                        ": the connection ends";
                return DirectoryFault::Unreachable;
            }
            if (type < 0 || !message) {
                int lost = LDAP_SERVER_DOWN;
                ldap_get_option(ld_, LDAP_OPT_RESULT_CODE, &lost);
                return Unanswered(lost, error);
            }
            if (type == LDAP_RES_SEARCH_ENTRY) {
                if (sizeLimit && reply.entries.size() == sizeLimit) {
                    // More than asked for: the first ones are kept, the rest
                    // never read (a name search is done at its limit).
                    ldap_abandon_ext(ld_, messageId, nullptr, nullptr);
                    reply.resultCode = LDAP_SIZELIMIT_EXCEEDED;
                    error = "the directory " + DirectoryWhere(settings_) + " sent more than the " +
                            std::to_string(sizeLimit) + " entries asked for";
                    return DirectoryFault::TooMany;
                }
                DirectoryEntry entry;
                if (!ReadEntry(message, attributes, entry, error)) {
                    ldap_abandon_ext(ld_, messageId, nullptr, nullptr);
                    return DirectoryFault::TooLong;
                }
                reply.entries.push_back(std::move(entry));
                continue;
            }
            if (type != LDAP_RES_SEARCH_RESULT) continue;  // a reference: not followed
            return Finished(message, reply, error);
        }
    }

private:
    // Frees a message of the library when it goes.
    struct Message {
        explicit Message(LDAPMessage* m) : message(m) {}
        ~Message() {
            if (message) ldap_msgfree(message);
        }
        Message(const Message&) = delete;
        Message& operator=(const Message&) = delete;
        LDAPMessage* message;
    };

    DirectoryFault Unanswered(int code, std::string& error) {
        error = "the directory " + DirectoryWhere(settings_) + " did not answer the search: " +
                LibraryWords(ld_, code, settings_);
        DirectoryFault fault = FaultOf(code);
        return fault == DirectoryFault::Answer || fault == DirectoryFault::None ? DirectoryFault::Unreachable : fault;
    }

    // The entry's DN and the first value of each attribute asked for; false
    // (and the words) for a value longer than a name or address can be.
    bool ReadEntry(LDAPMessage* e, const std::vector<std::string>& attributes, DirectoryEntry& entry, std::string& error) {
        if (char* dn = ldap_get_dn(ld_, e)) {
            entry.dn = dn;
            ldap_memfree(dn);
        }
        for (const std::string& a : attributes) {
            berval** values = ldap_get_values_len(ld_, e, a.c_str());
            const bool tooLong = values && values[0] && values[0]->bv_len > kMostValueBytes;
            if (values && values[0] && !tooLong) entry.values[LowerAttribute(a)].assign(values[0]->bv_val, values[0]->bv_len);
            if (values) ldap_value_free_len(values);
            if (tooLong) {
                error = TooLongWords(settings_, a);
                return false;
            }
        }
        if (entry.dn.size() > kMostValueBytes) {
            error = TooLongWords(settings_, "distinguished name");
            return false;
        }
        return true;
    }

    DirectoryFault Finished(LDAPMessage* result, DirectoryReply& reply, std::string& error) {
        int resultCode = 0;
        char* message = nullptr;
        LDAPControl** answered = nullptr;
        int parsed = ldap_parse_result(ld_, result, &resultCode, nullptr, &message, nullptr, &answered, 0);
        if (parsed != LDAP_SUCCESS) {
            error = "the directory " + DirectoryWhere(settings_) + " sent a reply that cannot be read";
            return DirectoryFault::Unreachable;
        }
        reply.resultCode = resultCode;
        if (message) {
            reply.diagnostic = message;
            ldap_memfree(message);
        }
        for (LDAPControl** c = answered; c && *c; ++c)
            reply.controls.push_back({(*c)->ldctl_oid, std::string((*c)->ldctl_value.bv_val ? (*c)->ldctl_value.bv_val : "",
                                                                   (*c)->ldctl_value.bv_len),
                                      (*c)->ldctl_iscritical != 0});
        if (answered) ldap_controls_free(answered);
        return AnsweredSearch(settings_, static_cast<int>(resultCode), ldap_err2string(resultCode), reply.diagnostic,
                              error);
    }

    LDAP* ld_;
    const DirectorySettings& settings_;
};

}  // namespace

DirectoryFault OpenDirectory(const DirectorySettings& s, std::unique_ptr<DirectoryConnection>& out,
                             std::string& error) {
    const bool ldaps = s.security == DirectorySecurity::Ldaps;
    std::string host = s.host.find(':') != std::string::npos && s.host[0] != '[' ? "[" + s.host + "]" : s.host;
    const std::string url = (ldaps ? "ldaps://" : "ldap://") + host + ":" + std::to_string(s.port);
    NoBrokenPipeSignal noSignal;
    LDAP* ld = nullptr;
    if (ldap_initialize(&ld, url.c_str()) != LDAP_SUCCESS || !ld) {
        error = "the directory's address " + url + " cannot be used";
        return DirectoryFault::Unreachable;
    }
    auto connection = std::make_unique<LdapConnection>(ld, s);
    const int version = LDAP_VERSION3;
    timeval connect{static_cast<time_t>(s.connectSeconds), 0};
    timeval wait{static_cast<time_t>(s.searchSeconds), 0};
    // The certificate must lead to a trusted root and name the host; the TLS
    // settings are this handle's own (a new context), never the process's.
    const int hard = LDAP_OPT_X_TLS_HARD;
    const int newContext = 0;
    bool set = ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) == LDAP_OPT_SUCCESS &&
               ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) == LDAP_OPT_SUCCESS &&
               ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &connect) == LDAP_OPT_SUCCESS &&
               ldap_set_option(ld, LDAP_OPT_TIMEOUT, &wait) == LDAP_OPT_SUCCESS &&
               ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &hard) == LDAP_OPT_SUCCESS &&
               (s.caFile.empty() || ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, s.caFile.c_str()) == LDAP_OPT_SUCCESS) &&
               ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &newContext) == LDAP_OPT_SUCCESS;
    if (!set) {
        error = "the TLS settings of the directory " + DirectoryWhere(s) + " cannot be applied (caFile?)";
        return DirectoryFault::Tls;
    }
    // Connect first, so that a server that is not there fails the opening
    // (ldaps: with its handshake, so an untrusted certificate fails it too).
    if (ldap_connect(ld) != LDAP_SUCCESS) {
        int code = LDAP_SERVER_DOWN;
        ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
        error = "the directory " + DirectoryWhere(s) + " cannot be reached: " + LibraryWords(ld, code, s);
        if (code == LDAP_TIMEOUT) return DirectoryFault::Timeout;
        return ldaps && ConnectsAtAll(s) ? DirectoryFault::Tls : DirectoryFault::Unreachable;
    }
    // Each request waits for its answer: no piece of one may wait for the
    // acknowledgement of the last (Nagle's algorithm, see connection_posix.cpp).
    // wldap32 hands out no socket, so the Windows path has no such setting.
    int descriptor = -1;
    if (ldap_get_option(ld, LDAP_OPT_DESC, &descriptor) == LDAP_OPT_SUCCESS && descriptor >= 0) {
        const int one = 1;
        setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // No message of the server larger than an entry of vim32's can be: the
    // library reads each message whole before it hands it over. No
    // unsolicited notification reaches the library (unsolicited_guard_posix.h).
    Sockbuf* socket = nullptr;
    ber_len_t most = kMostMessageBytes;
    if (ldap_get_option(ld, LDAP_OPT_SOCKBUF, &socket) != LDAP_OPT_SUCCESS || !socket ||
        ber_sockbuf_ctrl(socket, LBER_SB_OPT_SET_MAX_INCOMING, &most) != 1 || !GuardAgainstUnsolicited(socket)) {
        error = "the connection to the directory " + DirectoryWhere(s) + " cannot be bounded";
        return DirectoryFault::Unreachable;
    }
    if (s.security == DirectorySecurity::StartTls) {
        int code = ldap_start_tls_s(ld, nullptr, nullptr);
        if (code != LDAP_SUCCESS) {
            error = "no TLS with the directory " + DirectoryWhere(s) + ": " + LibraryWords(ld, code, s);
            return code == LDAP_TIMEOUT ? DirectoryFault::Timeout : DirectoryFault::Tls;
        }
    }
    if (s.bind == DirectoryBind::Simple) {
        berval credentials{s.password.size(), const_cast<char*>(s.password.data())};
        int code = ldap_sasl_bind_s(ld, s.bindName.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
        if (code != LDAP_SUCCESS) {
            DirectoryFault fault = FaultOf(code);
            error = BindFailure(s, fault, "the bind as \"" + s.bindName + "\"", ldap_err2string(code));
            return fault == DirectoryFault::Answer ? DirectoryFault::Bind : fault;
        }
    } else if (s.bind == DirectoryBind::Negotiate) {
        LdapSaslCarrier carrier(ld, s);
        DirectoryFault fault = BindByKerberos(s, true, carrier, connection->signedInAs, error);
        if (fault != DirectoryFault::None) return fault;
    }
    out = std::move(connection);
    return DirectoryFault::None;
}

}  // namespace vim32
