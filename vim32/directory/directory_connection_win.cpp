// A directory connection through the system's wldap32.
//
// The server's certificate is checked by vim32 itself (server_certificate_win.h)
// in the callback that wldap32 calls during the TLS handshake
// (LDAP_OPT_SERVER_CERTIFICATE): against the CA file or the system's roots,
// and against the host. Where the library does not take the callback (Wine 8's
// wldap32 answers "not supported", and accepts any certificate on its own),
// TLS is refused: nothing is sent over a connection whose peer was not
// checked. The controls' values are vim32's own BER (ldap_codec.h), passed
// through ldap_search_ext_sW.
#include <windows.h>
#include <wincrypt.h>
#include <winldap.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/connection.h"
#include "directory/directory_connection.h"
#include "net/server_certificate_win.h"
#include "text/secret_redaction.h"
#include "text/wide_text.h"

namespace vim32 {

namespace {

using VerifyServerCertificate = BOOLEAN(__cdecl*)(LDAP* connection, PCCERT_CONTEXT* certificate);


std::string Words(ULONG code) { return Utf8(ldap_err2stringW(code)) + " (" + std::to_string(code) + ")"; }

// The library's own codes for the connection, then the server's result codes.
DirectoryFault FaultOf(ULONG code) {
    switch (code) {
    case LDAP_SUCCESS: return DirectoryFault::None;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR: return DirectoryFault::Unreachable;
    case LDAP_TIMEOUT: return DirectoryFault::Timeout;
    default: return FaultOfResult(static_cast<int>(code));
    }
}

// What the certificate callback checks against, for the handshake running
// on this thread (the callback has no argument of its own).
struct CertificateCheck {
    const DirectorySettings* settings = nullptr;
    bool called = false;
    bool accepted = false;
    std::string error;
};
thread_local CertificateCheck* currentCheck = nullptr;

BOOLEAN __cdecl CheckServerCertificate(LDAP*, PCCERT_CONTEXT* certificate) {
    CertificateCheck* check = currentCheck;
    if (!check || !certificate || !*certificate) return FALSE;
    check->called = true;
    check->accepted =
        CheckCertificate(*certificate, check->settings->host, check->settings->caFile, check->error) == NetResult::Ok;
    CertFreeCertificateContext(*certificate);  // the callback owns it
    return check->accepted ? TRUE : FALSE;
}

// SASL bind requests through wldap32. The first goes through
// ldap_sasl_bind_s, which gives the server's data on Windows (Wine's drops
// it); the later ones through ldap_sasl_bind and ldap_result, since Wine's
// ldap_sasl_bind_s crashes on a final success that carries no server data.
class WldapSaslCarrier : public SaslBindCarrier {
public:
    WldapSaslCarrier(LDAP* ld, const DirectorySettings& s) : ld_(ld), settings_(s) {}
    int Send(const SecretString& response, bool first, SecretString& challenge, std::string& words) override {
        berval credentials{static_cast<ULONG>(response.size()), const_cast<char*>(response.data())};
        wchar_t noName[] = L"", mechanism[] = L"GSSAPI";
        challenge.clear();
        if (first) {
            berval* answer = nullptr;
            int code = ldap_sasl_bind_sW(ld_, noName, mechanism, &credentials, nullptr, nullptr, &answer);
            if (answer && answer->bv_val) {
                challenge.assign(answer->bv_val, answer->bv_len);
                SecureZeroMemory(answer->bv_val, answer->bv_len);
            }
            if (answer) ber_bvfree(answer);
            if (code != LDAP_SUCCESS && code != LDAP_SASL_BIND_IN_PROGRESS) words = Words(static_cast<ULONG>(code));
            return code;
        }
        int message = 0;
        int sent = ldap_sasl_bindW(ld_, noName, mechanism, &credentials, nullptr, nullptr, &message);
        if (sent != LDAP_SUCCESS) {
            words = Words(static_cast<ULONG>(sent));
            return sent;
        }
        l_timeval wait{30, 0};
        LDAPMessage* result = nullptr;
        ULONG got = ldap_result(ld_, static_cast<ULONG>(message), LDAP_MSG_ALL, &wait, &result);
        if (!result) {
            words = got == 0 ? "no answer in time" : Words(LdapGetLastError());
            return got == 0 ? LDAP_TIMEOUT : LDAP_SERVER_DOWN;
        }
        ULONG code = 0;
        PWCHAR diagnostic = nullptr;
        ULONG parsed = ldap_parse_resultW(ld_, result, &code, nullptr, &diagnostic, nullptr, nullptr, TRUE);
        if (parsed != LDAP_SUCCESS) code = parsed;
        if (code != LDAP_SUCCESS && code != LDAP_SASL_BIND_IN_PROGRESS)
            words = Words(code) + (diagnostic && *diagnostic ? ": " + Unrevealing(Utf8(diagnostic), settings_.password) : "");
        if (diagnostic) ldap_memfreeW(diagnostic);
        return static_cast<int>(code);
    }
    DirectoryFault FaultOfCode(int code) const override { return FaultOf(static_cast<ULONG>(code)); }

private:
    LDAP* ld_;
    const DirectorySettings& settings_;
};

class WldapConnection : public DirectoryConnection {
public:
    WldapConnection(LDAP* ld, const DirectorySettings& s) : ld_(ld), settings_(s) {}
    ~WldapConnection() override { ldap_unbind(ld_); }
    WldapConnection(const WldapConnection&) = delete;
    WldapConnection& operator=(const WldapConnection&) = delete;

    DirectoryFault Search(const std::string& filter, const std::vector<std::string>& attributes,
                          const std::vector<DirectoryControl>& controls, uint32_t sizeLimit, DirectoryReply& reply,
                          std::string& error) override {
        std::vector<std::wstring> names;
        for (const std::string& a : attributes) names.push_back(Wide(a));
        std::vector<PWCHAR> namePointers;
        for (std::wstring& n : names) namePointers.push_back(n.data());
        namePointers.push_back(nullptr);
        std::vector<std::wstring> oids;
        for (const DirectoryControl& c : controls) oids.push_back(Wide(c.oid));
        std::vector<LDAPControlW> owned(controls.size());
        std::vector<PLDAPControlW> sent;
        for (size_t i = 0; i < controls.size(); ++i) {
            owned[i].ldctl_oid = oids[i].data();
            owned[i].ldctl_value.bv_len = static_cast<ULONG>(controls[i].value.size());
            owned[i].ldctl_value.bv_val = const_cast<char*>(controls[i].value.data());
            owned[i].ldctl_iscritical = controls[i].critical ? TRUE : FALSE;
            sent.push_back(&owned[i]);
        }
        sent.push_back(nullptr);
        std::wstring base = Wide(settings_.base), wideFilter = Wide(filter);
        reply = DirectoryReply();
        ULONG messageId = 0;
        ULONG code = ldap_search_extW(ld_, base.data(),
                                      settings_.scope == DirectoryScope::OneLevel ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE,
                                      wideFilter.data(), namePointers.data(), 0, sent.data(), nullptr,
                                      settings_.searchSeconds, sizeLimit, &messageId);
        if (code != LDAP_SUCCESS) return Unanswered(code, error);
        // Message by message, each freed once read, within one deadline for
        // the whole search (as natively).
        const Deadline deadline(settings_.searchSeconds);
        for (;;) {
            const int left = deadline.RemainingMilliseconds();
            if (left == 0) {
                ldap_abandon(ld_, messageId);
                error = "the directory " + DirectoryWhere(settings_) + " did not finish the search within " +
                        std::to_string(settings_.searchSeconds) + " seconds";
                return DirectoryFault::Timeout;
            }
            l_timeval wait{static_cast<LONG>(left / 1000), static_cast<LONG>((left % 1000) * 1000)};
            LDAPMessage* message = nullptr;
            const ULONG type = ldap_result(ld_, messageId, LDAP_MSG_ONE, &wait, &message);
            Message owner(message);  // whatever the library handed out is freed, on every path
            if (type == 0) continue;  // the deadline decides
            if (type == static_cast<ULONG>(-1) || !message) return Unanswered(LdapGetLastError(), error);
            if (type == LDAP_RES_SEARCH_ENTRY) {
                if (sizeLimit && reply.entries.size() == sizeLimit) {
                    ldap_abandon(ld_, messageId);
                    reply.resultCode = LDAP_SIZELIMIT_EXCEEDED;
                    error = "the directory " + DirectoryWhere(settings_) + " sent more than the " +
                            std::to_string(sizeLimit) + " entries asked for";
                    return DirectoryFault::TooMany;
                }
                DirectoryEntry entry;
                if (!ReadEntry(message, attributes, names, entry, error)) {
                    ldap_abandon(ld_, messageId);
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
    struct Message {
        explicit Message(LDAPMessage* m) : message(m) {}
        ~Message() {
            if (message) ldap_msgfree(message);
        }
        Message(const Message&) = delete;
        Message& operator=(const Message&) = delete;
        LDAPMessage* message;
    };

    DirectoryFault Unanswered(ULONG code, std::string& error) {
        error = "the directory " + DirectoryWhere(settings_) + " did not answer the search: " + Words(code);
        DirectoryFault fault = FaultOf(code);
        return fault == DirectoryFault::Answer || fault == DirectoryFault::None ? DirectoryFault::Unreachable : fault;
    }

    bool ReadEntry(LDAPMessage* e, const std::vector<std::string>& attributes, std::vector<std::wstring>& names,
                   DirectoryEntry& entry, std::string& error) {
        if (PWCHAR dn = ldap_get_dnW(ld_, e)) {
            entry.dn = Utf8(dn);
            ldap_memfreeW(dn);
        }
        for (size_t i = 0; i < attributes.size(); ++i) {
            berval** values = ldap_get_values_lenW(ld_, e, names[i].data());
            const bool tooLong = values && values[0] && values[0]->bv_len > kMostValueBytes;
            if (values && values[0] && !tooLong)
                entry.values[LowerAttribute(attributes[i])].assign(values[0]->bv_val, values[0]->bv_len);
            if (values) ldap_value_free_len(values);
            if (tooLong) {
                error = TooLongWords(settings_, attributes[i]);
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
        ULONG resultCode = 0;
        PWCHAR message = nullptr;
        PLDAPControlW* answered = nullptr;
        ULONG parsed = ldap_parse_resultW(ld_, result, &resultCode, nullptr, &message, nullptr, &answered, FALSE);
        if (parsed != LDAP_SUCCESS) {
            error = "the directory " + DirectoryWhere(settings_) + " sent a reply that cannot be read";
            return DirectoryFault::Unreachable;
        }
        reply.resultCode = static_cast<int>(resultCode);
        if (message) {
            reply.diagnostic = Utf8(message);
            ldap_memfreeW(message);
        }
        for (PLDAPControlW* c = answered; c && *c; ++c)
            reply.controls.push_back({Utf8((*c)->ldctl_oid),
                                      std::string((*c)->ldctl_value.bv_val ? (*c)->ldctl_value.bv_val : "",
                                                  (*c)->ldctl_value.bv_len),
                                      (*c)->ldctl_iscritical != 0});
        if (answered) ldap_controls_freeW(answered);
        return AnsweredSearch(settings_, static_cast<int>(resultCode), Utf8(ldap_err2stringW(resultCode)), reply.diagnostic,
                              error);
    }

    LDAP* ld_;
    const DirectorySettings& settings_;
};

}  // namespace

DirectoryFault OpenDirectory(const DirectorySettings& s, std::unique_ptr<DirectoryConnection>& out,
                             std::string& error) {
    const bool tls = s.security != DirectorySecurity::None;
    std::wstring host = Wide(s.host);
    LDAP* ld = s.security == DirectorySecurity::Ldaps ? ldap_sslinitW(host.data(), s.port, 1)
                                                      : ldap_initW(host.data(), s.port);
    if (!ld) {
        error = "the directory " + DirectoryWhere(s) + " cannot be used: " + Words(LdapGetLastError());
        return DirectoryFault::Unreachable;
    }
    auto connection = std::make_unique<WldapConnection>(ld, s);
    ULONG version = LDAP_VERSION3;
    ldap_set_optionW(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_optionW(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    ULONG seconds = s.searchSeconds;
    ldap_set_optionW(ld, LDAP_OPT_TIMELIMIT, &seconds);
    CertificateCheck check;
    check.settings = &s;
    if (tls) {
        VerifyServerCertificate callback = &CheckServerCertificate;
        ULONG code = ldap_set_optionW(ld, LDAP_OPT_SERVER_CERTIFICATE, reinterpret_cast<void*>(callback));
        if (code != LDAP_SUCCESS) {
            error = "this system's LDAP library (wldap32) does not let vim32 check the certificate of " + DirectoryWhere(s) +
                    " (LDAP_OPT_SERVER_CERTIFICATE: " + Words(code) +
                    "), so TLS is refused rather than trusted unchecked; on this system use a directory on this "
                    "machine with \"security\": \"none\"";
            return DirectoryFault::Tls;
        }
    }
    // The handshake (ldaps: at the connection; starttls: after it) calls the
    // certificate check on this thread.
    currentCheck = &check;
    l_timeval connect{static_cast<LONG>(s.connectSeconds), 0};
    ULONG code = ldap_connect(ld, &connect);
    if (code == LDAP_SUCCESS && s.security == DirectorySecurity::StartTls) {
        ULONG serverAnswer = 0;
        code = ldap_start_tls_sW(ld, &serverAnswer, nullptr, nullptr, nullptr);
        if (code != LDAP_SUCCESS) {
            currentCheck = nullptr;
            error = "no TLS with the directory " + DirectoryWhere(s) + ": " +
                    (check.error.empty() ? Words(code) : check.error);
            return code == LDAP_TIMEOUT ? DirectoryFault::Timeout : DirectoryFault::Tls;
        }
    }
    currentCheck = nullptr;
    if (code != LDAP_SUCCESS) {
        error = "the directory " + DirectoryWhere(s) + " cannot be reached: " + (check.error.empty() ? Words(code) : check.error);
        if (check.called && !check.accepted) return DirectoryFault::Tls;
        return code == LDAP_TIMEOUT ? DirectoryFault::Timeout : DirectoryFault::Unreachable;
    }
    if (tls && !(check.called && check.accepted)) {
        // The library finished a handshake without asking: its peer is unchecked.
        error = "the TLS connection to " + DirectoryWhere(s) + " was made without the certificate check; it is refused";
        return DirectoryFault::Tls;
    }
    if (s.bind == DirectoryBind::Simple) {
        std::wstring name = Wide(s.bindName);
        // Straight from the wiped string: no unwiped copy on the way.
        std::wstring password = Wide(std::string_view(s.password.data(), s.password.size()));
        code = ldap_simple_bind_sW(ld, name.data(), password.data());
        SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
        if (code != LDAP_SUCCESS) {
            DirectoryFault fault = FaultOf(code);
            error = BindFailure(s, fault, "the bind as \"" + s.bindName + "\"", Words(code));
            return fault == DirectoryFault::Answer ? DirectoryFault::Bind : fault;
        }
    } else if (s.bind == DirectoryBind::Negotiate) {
        // The process's own Kerberos credentials through SSPI, in a SASL
        // GSSAPI exchange that vim32 drives over ldap_sasl_bind: the one way
        // that binds both on Windows and under Wine 8, whose wldap32 crashes
        // in ldap_bind_s(LDAP_AUTH_NEGOTIATE) without credentials and asks for
        // the wrong principal with them. The server's token in the middle is
        // not handed back by Wine's wldap32, so the context asks for no mutual
        // authentication: the server is proven by TLS, or is this machine.
        WldapSaslCarrier carrier(ld, s);
        DirectoryFault fault = BindByKerberos(s, false, carrier, connection->signedInAs, error);
        if (fault != DirectoryFault::None) return fault;
    }
    out = std::move(connection);
    return DirectoryFault::None;
}

}  // namespace vim32
