// Kerberos through SSPI's Kerberos package, and NTLM through its NTLM
// package, with the process's own credentials (the service's account). Under
// Wine the Kerberos package is MIT's libkrb5 behind Wine's provider, which
// reads KRB5_CONFIG, KRB5CCNAME and KRB5_CLIENT_KTNAME from the environment;
// its NTLM package is Samba's ntlm_auth, which answers a challenge for the
// process's own account only with the cached credentials of a winbindd.
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include <algorithm>
#include <string>

#include "net/kerberos.h"
#include "text/hex_code.h"
#include "text/wide_text.h"

namespace vim32 {

namespace {

// The system's words for a status, with its number (Wine has words for few).
std::string StatusWords(const char* call, SECURITY_STATUS status) {
    wchar_t* text = nullptr;
    std::string words = std::string(call) + " " + HexCode(static_cast<unsigned long>(status));
    if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) &&
        text) {
        std::string message = Utf8(text);
        LocalFree(text);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
            message.pop_back();
        if (!message.empty()) words += ", " + message;
    }
    return words;
}

KerberosFault FaultOf(SECURITY_STATUS status) {
    switch (status) {
    case SEC_E_NO_CREDENTIALS:
    case SEC_E_CONTEXT_EXPIRED:
    case SEC_E_NO_AUTHENTICATING_AUTHORITY: return KerberosFault::NoCredentials;
    case SEC_E_LOGON_DENIED: return KerberosFault::WrongKey;
    case SEC_E_TIME_SKEW: return KerberosFault::ClockSkew;
    case SEC_E_TARGET_UNKNOWN:
    case SEC_E_WRONG_PRINCIPAL: return KerberosFault::UnknownService;
    default: return KerberosFault::Failed;
    }
}

KerberosFault Failure(const char* call, SECURITY_STATUS status, std::string& error) {
    error = StatusWords(call, status);
    return FaultOf(status);
}

// Wine's provider splits a wrap token differently from Windows' own: the
// message's bytes in the data buffer and the rest of MIT's token after them,
// where Windows puts its header before the data. Which system runs decides
// the order on the wire.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class SspiContext : public KerberosContext {
public:
    // `wanted`: the ISC_REQ_ flags the context is asked for.
    SspiContext(CredHandle credential, std::wstring target, unsigned long wanted, unsigned long maxToken)
        : credential_(credential), target_(std::move(target)), wanted_(wanted), maxToken_(maxToken) {}
    ~SspiContext() override {
        if (haveContext_) DeleteSecurityContext(&context_);
        FreeCredentialsHandle(&credential_);
    }
    SspiContext(const SspiContext&) = delete;
    SspiContext& operator=(const SspiContext&) = delete;

    KerberosFault Step(const SecretString& in, SecretString& out, bool& complete, std::string& error) override {
        SecBuffer inBuffer{static_cast<unsigned long>(in.size()), SECBUFFER_TOKEN, const_cast<char*>(in.data())};
        SecBufferDesc input{SECBUFFER_VERSION, 1, &inBuffer};
        // A buffer of the package's largest token: Wine's provider does not
        // allocate one (ISC_REQ_ALLOCATE_MEMORY) and answers
        // SEC_E_INCOMPLETE_MESSAGE without it.
        SecretString token(maxToken_, '\0');
        SecBuffer outBuffer{static_cast<unsigned long>(token.size()), SECBUFFER_TOKEN, token.data()};
        SecBufferDesc output{SECBUFFER_VERSION, 1, &outBuffer};
        unsigned long got = 0;
        SECURITY_STATUS status = InitializeSecurityContextW(
            &credential_, haveContext_ ? &context_ : nullptr, target_.data(), wanted_, 0, SECURITY_NATIVE_DREP,
            haveContext_ && !in.empty() ? &input : nullptr, 0, &context_, &output, &got, nullptr);
        out.assign(token.data(), status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ? outBuffer.cbBuffer : 0);
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED)
            return Failure("InitializeSecurityContext", status, error);
        haveContext_ = true;
        complete = status == SEC_E_OK;
        if (complete && !sizes_.cbSecurityTrailer) {
            SECURITY_STATUS s = QueryContextAttributesW(&context_, SECPKG_ATTR_SIZES, &sizes_);
            if (s != SEC_E_OK) return Failure("QueryContextAttributes", s, error);
        }
        return KerberosFault::None;
    }

    KerberosFault Unwrap(const SecretString& in, SecretString& out, std::string& error) override {
        SecretString message(in);
        SecBuffer buffers[2];
        if (UnderWine()) {
            // The whole token as the data, an empty token after it.
            buffers[0] = {static_cast<unsigned long>(message.size()), SECBUFFER_DATA, message.data()};
            buffers[1] = {0, SECBUFFER_TOKEN, nullptr};
        } else {
            buffers[0] = {static_cast<unsigned long>(message.size()), SECBUFFER_STREAM, message.data()};
            buffers[1] = {0, SECBUFFER_DATA, nullptr};
        }
        SecBufferDesc description{SECBUFFER_VERSION, 2, buffers};
        unsigned long qop = 0;
        SECURITY_STATUS status = DecryptMessage(&context_, &description, 0, &qop);
        if (status != SEC_E_OK) return Failure("DecryptMessage", status, error);
        if (UnderWine()) {
            // Wine's provider writes the message to the start of the data
            // buffer and leaves its length as it was (the whole token's).
            out.assign(message.data(), std::min<size_t>(kOfferSize, message.size()));
            return KerberosFault::None;
        }
        for (const SecBuffer& b : buffers)
            if (b.BufferType == SECBUFFER_DATA && b.pvBuffer)
                out.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        return KerberosFault::None;
    }

    KerberosFault Wrap(const SecretString& in, SecretString& out, std::string& error) override {
        SecretString token(sizes_.cbSecurityTrailer, '\0'), data(in), padding(sizes_.cbBlockSize, '\0');
        SecBuffer buffers[3] = {{static_cast<unsigned long>(token.size()), SECBUFFER_TOKEN, token.data()},
                                {static_cast<unsigned long>(data.size()), SECBUFFER_DATA, data.data()},
                                {static_cast<unsigned long>(padding.size()), SECBUFFER_PADDING, padding.data()}};
        SecBufferDesc description{SECBUFFER_VERSION, 3, buffers};
        SECURITY_STATUS status = EncryptMessage(&context_, SECQOP_WRAP_NO_ENCRYPT, &description, 0);
        if (status != SEC_E_OK) return Failure("EncryptMessage", status, error);
        const SecretString t(token.data(), buffers[0].cbBuffer), d(data.data(), buffers[1].cbBuffer),
            p(padding.data(), buffers[2].cbBuffer);
        out = UnderWine() ? d + t : t + d + p;
        return KerberosFault::None;
    }

    // The context's client once it is established, else the credentials'.
    // Wine 8's provider answers both queries with SEC_E_UNSUPPORTED_FUNCTION:
    // the account is then named by what it is, with the call's status.
    std::string ClientName() override {
        SECURITY_STATUS status = SEC_E_INVALID_HANDLE;
        if (haveContext_) {
            SecPkgContext_NamesW names{};
            status = QueryContextAttributesW(&context_, SECPKG_ATTR_NAMES, &names);
            if (status == SEC_E_OK && names.sUserName) {
                std::string name = Utf8(names.sUserName);
                FreeContextBuffer(names.sUserName);
                return name;
            }
        }
        SecPkgCredentials_NamesW names{};
        SECURITY_STATUS credentials = QueryCredentialsAttributesW(&credential_, SECPKG_CRED_ATTR_NAMES, &names);
        if (credentials == SEC_E_OK && names.sUserName) {
            std::string name = Utf8(names.sUserName);
            FreeContextBuffer(names.sUserName);
            return name;
        }
        return "the service's account (its principal untold: QueryContextAttributes(SECPKG_ATTR_NAMES) " +
               HexCode(static_cast<unsigned long>(haveContext_ ? status : credentials)) + ")";
    }

private:
    CredHandle credential_;
    std::wstring target_;
    unsigned long wanted_;
    unsigned long maxToken_;
    CtxtHandle context_{};
    bool haveContext_ = false;
    SecPkgContext_Sizes sizes_{};
};

// The process's own credentials in `package` and a context of it for
// `target`; null with the call and its status in `error` when Windows has
// none.
std::unique_ptr<KerberosContext> OpenSspi(const wchar_t* package, const std::string& target, unsigned long wanted,
                                          KerberosFault& fault, std::string& error) {
    CredHandle credential{};
    TimeStamp expiry{};
    std::wstring name(package);
    SECURITY_STATUS status = AcquireCredentialsHandleW(nullptr, name.data(), SECPKG_CRED_OUTBOUND, nullptr, nullptr,
                                                       nullptr, nullptr, &credential, &expiry);
    if (status != SEC_E_OK) {
        fault = Failure(("AcquireCredentialsHandle(" + Utf8(package) + ")").c_str(), status, error);
        if (fault == KerberosFault::Failed) fault = KerberosFault::NoCredentials;
        return nullptr;
    }
    unsigned long maxToken = 48000;  // Windows' Kerberos tokens' largest size unless the package says
    PSecPkgInfoW info = nullptr;
    if (QuerySecurityPackageInfoW(name.data(), &info) == SEC_E_OK && info) {
        if (info->cbMaxToken) maxToken = info->cbMaxToken;
        FreeContextBuffer(info);
    }
    return std::make_unique<SspiContext>(credential, Wide(target), wanted, maxToken);
}

}  // namespace

std::unique_ptr<KerberosContext> OpenKerberos(const KerberosSettings& s, bool mutual, KerberosFault& fault,
                                              std::string& error) {
    std::unique_ptr<KerberosContext> context =
        OpenSspi(L"Kerberos", s.servicePrincipal, ISC_REQ_INTEGRITY | (mutual ? ISC_REQ_MUTUAL_AUTH : 0), fault, error);
    if (!context) error = "no Kerberos credentials of this account: " + error;
    return context;
}

// NTLM asks for no signing or sealing: SMTP's AUTH NTLM ([MS-SMTPNTLM])
// uses the exchange to sign in alone, and TLS carries the session.
std::unique_ptr<KerberosContext> OpenNtlm(const std::string& target, KerberosFault& fault, std::string& error) {
    std::unique_ptr<KerberosContext> context = OpenSspi(L"NTLM", target, ISC_REQ_CONNECTION, fault, error);
    if (!context) error = "no NTLM credentials of this account: " + error;
    return context;
}

}  // namespace vim32
