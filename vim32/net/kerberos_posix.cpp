// Kerberos through MIT's GSS-API (libgssapi_krb5). A keytab named in the
// settings is this context's own credential store (gss_acquire_cred_from with
// "client_keytab"): the tickets it brings live in a memory cache that the
// library destroys with the credential, and the process's environment is left
// alone. Without one, the account's credentials cache is used (KRB5CCNAME).
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5.h>

#include <cstring>

#include "net/kerberos.h"

namespace vim32 {

namespace {

// The mechanism's own code (a krb5 error) as a fault.
KerberosFault FaultOfMinor(OM_uint32 minor) {
    switch (static_cast<krb5_error_code>(minor)) {
    case KRB5KRB_AP_ERR_SKEW: return KerberosFault::ClockSkew;
    case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN: return KerberosFault::UnknownService;
    case KRB5KDC_ERR_CLIENT_REVOKED:
    case KRB5KDC_ERR_NAME_EXP:
    case KRB5KDC_ERR_KEY_EXP:
    case KRB5KDC_ERR_POLICY: return KerberosFault::AccountRefused;
    case KRB5KDC_ERR_PREAUTH_FAILED:
    case KRB5KRB_AP_ERR_BAD_INTEGRITY: return KerberosFault::WrongKey;
    case KRB5_FCC_NOFILE:
    case KRB5_CC_NOTFOUND:
    case KRB5_CC_END:
    case KRB5KRB_AP_ERR_TKT_EXPIRED:
    case KRB5_KT_NOTFOUND:
    case KRB5_KT_END:
    case KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN: return KerberosFault::NoCredentials;
    default: return KerberosFault::Failed;
    }
}

// gss_display_status gives one message per call and leaves `context` nonzero while more remain, so
// two messages "a" and "b" come out as "a; b". `type` says whether `status` is a GSS-API major
// code or the mechanism's minor one. If the call fails, the words gathered so far, perhaps none,
// are returned.
std::string StatusWords(OM_uint32 status, int type) {
    std::string words;
    OM_uint32 context = 0;
    do {
        OM_uint32 minor = 0;
        gss_buffer_desc text{0, nullptr};
        if (gss_display_status(&minor, status, type, GSS_C_NO_OID, &context, &text) != GSS_S_COMPLETE) break;
        if (!words.empty()) words += "; ";
        words.append(static_cast<const char*>(text.value), text.length);
        gss_release_buffer(&minor, &text);
    } while (context != 0);
    return words;
}

// The mechanism's words when it gave a code of its own, else GSS-API's.
std::string LibraryWords(OM_uint32 major, OM_uint32 minor) {
    return minor ? StatusWords(minor, GSS_C_MECH_CODE) : StatusWords(major, GSS_C_GSS_CODE);
}

// Writes the text and picks the fault together. The minor code decides first, since it tells clock
// skew from an unknown service where the major code may not. GSS_ROUTINE_ERROR masks the other
// bits of the major code, so that it can be compared with GSS_S_NO_CRED, which serves only when
// the minor code gave nothing better than Failed.
KerberosFault Failure(const std::string& what, OM_uint32 major, OM_uint32 minor, std::string& error) {
    error = what + ": " + LibraryWords(major, minor);
    KerberosFault fault = minor ? FaultOfMinor(minor) : KerberosFault::Failed;
    if (fault == KerberosFault::Failed && GSS_ROUTINE_ERROR(major) == GSS_S_NO_CRED) fault = KerberosFault::NoCredentials;
    return fault;
}

// A buffer the library gave, copied into a wiped one and released wiped.
void TakeToken(gss_buffer_desc& token, SecretString& out) {
    // A call that gave no token leaves length 0, and `out` becomes empty. Otherwise the copy comes
    // first, then the wiping of the library's memory, then its release: once released, the memory
    // can no longer be touched.
    out.assign(static_cast<const char*>(token.value), token.length);
    if (token.value) SecureZeroMemory(token.value, token.length);
    OM_uint32 minor = 0;
    gss_release_buffer(&minor, &token);
}

// The initiator's side of one GSS-API context. Step is repeated until it reports completion, and
// only then can Wrap and Unwrap work, because they use the keys that the exchange agreed on;
// SaslGssapi keeps that order through its own complete_ flag.
class GssContext : public KerberosContext {
public:
    // Takes over both handles: the destructor releases them, so the caller must not. This is also
    // why copying is deleted, as two copies would release the same handles twice.
    GssContext(gss_cred_id_t credential, gss_name_t target, bool mutual)
        : credential_(credential), target_(target), mutual_(mutual) {}
    ~GssContext() override {
        OM_uint32 minor = 0;
        if (context_ != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
        if (credential_ != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &credential_);
        gss_release_name(&minor, &target_);
    }
    GssContext(const GssContext&) = delete;
    GssContext& operator=(const GssContext&) = delete;

    // The first call finds context_ at GSS_C_NO_CONTEXT and creates the context; later calls pass
    // the same handle, target and flags and feed in the server's token. With mutual authentication
    // the first call asks for another round, as the server's proof is still due; without it,
    // Kerberos completes at once and `complete` is true after one token.
    KerberosFault Step(const SecretString& in, SecretString& out, bool& complete, std::string& error) override {
        gss_buffer_desc input{in.size(), const_cast<char*>(in.data())};
        gss_buffer_desc output{0, nullptr};
        OM_uint32 minor = 0;
        // Integrity is asked for because Wrap and Unwrap protect the security-layer messages with
        // it.
        OM_uint32 flags = GSS_C_INTEG_FLAG | (mutual_ ? GSS_C_MUTUAL_FLAG : 0);
        OM_uint32 major = gss_init_sec_context(&minor, credential_, &context_, target_, const_cast<gss_OID>(gss_mech_krb5),
                                               flags, 0, GSS_C_NO_CHANNEL_BINDINGS, in.empty() ? GSS_C_NO_BUFFER : &input,
                                               nullptr, &output, nullptr, nullptr);
        // Taken before the status is looked at, so that the library's buffer is released on
        // failure too.
        TakeToken(output, out);
        if (GSS_ERROR(major)) return Failure("no ticket", major, minor, error);
        // Neither GSS_S_COMPLETE nor GSS_S_CONTINUE_NEEDED is an error to GSS_ERROR, so this
        // comparison is what tells the last round from the others.
        complete = major == GSS_S_COMPLETE;
        return KerberosFault::None;
    }

    KerberosFault Unwrap(const SecretString& in, SecretString& out, std::string& error) override {
        gss_buffer_desc input{in.size(), const_cast<char*>(in.data())};
        gss_buffer_desc output{0, nullptr};
        OM_uint32 minor = 0;
        // The library verifies the message's integrity here, and a message that was altered comes
        // back as an error. The two null arguments leave unasked whether it was encrypted and with
        // what quality of protection.
        OM_uint32 major = gss_unwrap(&minor, context_, &input, &output, nullptr, nullptr);
        TakeToken(output, out);
        if (GSS_ERROR(major)) return Failure("the server's Kerberos answer cannot be read", major, minor, error);
        return KerberosFault::None;
    }

    KerberosFault Wrap(const SecretString& in, SecretString& out, std::string& error) override {
        gss_buffer_desc input{in.size(), const_cast<char*>(in.data())};
        gss_buffer_desc output{0, nullptr};
        OM_uint32 minor = 0;
        // The 0 asks for integrity without encryption, as the SASL exchange wants for this
        // message.
        OM_uint32 major = gss_wrap(&minor, context_, 0, GSS_C_QOP_DEFAULT, &input, nullptr, &output);
        TakeToken(output, out);
        if (GSS_ERROR(major)) return Failure("the Kerberos answer cannot be made", major, minor, error);
        return KerberosFault::None;
    }

    std::string ClientName() override { return NameOfCredential(credential_); }

    // Gives an empty string when the library cannot name the credential, so a caller must be ready
    // for no name. Both the name and its text belong to the library and are released here.
    static std::string NameOfCredential(gss_cred_id_t credential) {
        OM_uint32 minor = 0;
        gss_name_t name = GSS_C_NO_NAME;
        if (GSS_ERROR(gss_inquire_cred(&minor, credential, &name, nullptr, nullptr, nullptr))) return {};
        gss_buffer_desc text{0, nullptr};
        std::string result;
        if (!GSS_ERROR(gss_display_name(&minor, name, &text, nullptr)))
            result.assign(static_cast<const char*>(text.value), text.length);
        gss_release_buffer(&minor, &text);
        gss_release_name(&minor, &name);
        return result;
    }

private:
    // Owned, as is target_; both stay valid for the whole exchange, since each Step passes them
    // again.
    gss_cred_id_t credential_;
    gss_name_t target_;
    bool mutual_;
    gss_ctx_id_t context_ = GSS_C_NO_CONTEXT;
};

// The caller owns the returned name and must check `major` before using it. The buffer carries its
// length, so no terminating zero is counted.
gss_name_t ImportName(const std::string& text, gss_OID type, OM_uint32& major, OM_uint32& minor) {
    gss_buffer_desc buffer{text.size(), const_cast<char*>(text.data())};
    gss_name_t name = GSS_C_NO_NAME;
    major = gss_import_name(&minor, &buffer, type, &name);
    return name;
}

}  // namespace

std::unique_ptr<KerberosContext> OpenKerberos(const KerberosSettings& s, bool mutual, KerberosFault& fault,
                                              std::string& error) {
    OM_uint32 major = 0, minor = 0;
    // "service/host[@REALM]" is a Kerberos principal's name; without a realm
    // the library's default realm completes it.
    gss_name_t target = ImportName(s.servicePrincipal, const_cast<gss_OID>(GSS_KRB5_NT_PRINCIPAL_NAME), major, minor);
    if (GSS_ERROR(major)) {
        fault = KerberosFault::UnknownService;
        error = "\"" + s.servicePrincipal + "\" is not a Kerberos principal's name: " + LibraryWords(major, minor);
        return nullptr;
    }
    // Left at GSS_C_NO_NAME when no principal is configured: the library then chooses the identity
    // itself.
    gss_name_t client = GSS_C_NO_NAME;
    if (!s.principal.empty()) {
        client = ImportName(s.principal, const_cast<gss_OID>(GSS_KRB5_NT_PRINCIPAL_NAME), major, minor);
        if (GSS_ERROR(major)) {
            gss_release_name(&minor, &target);
            fault = KerberosFault::NoCredentials;
            error = "\"" + s.principal + "\" is not a Kerberos principal's name: " + LibraryWords(major, minor);
            return nullptr;
        }
    }
    // Only points into s.keytab, which outlives the call below. The set is passed only when a
    // keytab is configured.
    gss_key_value_element_desc store[1] = {{"client_keytab", s.keytab.c_str()}};
    gss_key_value_set_desc storeSet{1, store};
    gss_OID_set_desc mechanisms{1, const_cast<gss_OID>(gss_mech_krb5)};
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    major = gss_acquire_cred_from(&minor, client, GSS_C_INDEFINITE, &mechanisms, GSS_C_INITIATE,
                                  s.keytab.empty() ? GSS_C_NO_CRED_STORE : &storeSet, &credential, nullptr, nullptr);
    // The releases below write their status here, so that `minor` still holds the reason of the
    // failed acquisition when Failure reads it.
    OM_uint32 ignored = 0;
    gss_release_name(&ignored, &client);
    if (GSS_ERROR(major)) {
        gss_release_name(&ignored, &target);
        const std::string whose = s.principal.empty() ? std::string("this account") : "\"" + s.principal + "\"";
        const std::string from = s.keytab.empty() ? "its credentials cache" : "the keytab \"" + s.keytab + "\"";
        fault = Failure("no Kerberos credentials of " + whose + " from " + from, major, minor, error);
        // Clock skew, a wrong key or a refused account keep their own fault; whatever remains
        // unrecognised while acquiring credentials counts as having none.
        if (fault == KerberosFault::Failed) fault = KerberosFault::NoCredentials;
        return nullptr;
    }
    return std::make_unique<GssContext>(credential, target, mutual);
}

// NTLM is the Windows account's own sign-in, through SSPI; natively there
// is no such account, and the configuration refuses "auth": "ntlm" before
// a send gets here.
std::unique_ptr<KerberosContext> OpenNtlm(const std::string&, KerberosFault& fault, std::string& error) {
    fault = KerberosFault::NoCredentials;
    error = "NTLM signs in the Windows account through SSPI, and only on Windows";
    return nullptr;
}

}  // namespace vim32
