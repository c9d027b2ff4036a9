/*
 * Obtains an OAuth 2.0 access token by posting a form to the configured token endpoint, and keeps
 * the latest one for reuse. ObtainToken answers from a single process-wide cache when the key
 * matches and the token is not yet due for renewal; otherwise it empties the cache and calls
 * Fetch, which builds the form with a client secret or a signed JWT, sends it with HttpsPost and
 * hands a complete answer to ReadAnswer. The cache's mutex is held through the whole request, so
 * concurrent callers wait and can then share the new token. Secrets sent are registered with a
 * SecretGuard first, so that quoted words of the endpoint can be withheld if they repeat one.
 */
#include "net/oauth2_token.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <vector>

#include "text/json_reader.h"
#include "text/base64.h"
#include "net/https_post.h"
#include "net/pem.h"
#include "net/rsa_signature.h"
#include "platform/win32/wipe.h"
#include "system/system.h"
#include "text/secret_redaction.h"

namespace vim32 {

namespace {

constexpr const char* kAssertionType = "urn:ietf:params:oauth:client-assertion-type:jwt-bearer";
constexpr const char* kJwtBearerGrant = "urn:ietf:params:oauth:grant-type:jwt-bearer";
constexpr long kAssertionSeconds = 300;  // how long an assertion is good for
constexpr size_t kMaxQuoted = 100;       // of the endpoint's error_description

// Base64 with the URL alphabet and no padding, as JWTs need it: the bytes FB FF are "+/8=" in
// plain Base64 and "-_8" here.
std::string Base64Url(std::string_view data) {
    std::string text = Base64(data);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

// Appends `text` form-encoded (RFC 6749, appendix B:
// application/x-www-form-urlencoded) to a wiped buffer.
void AppendFormEncoded(SecretString& out, std::string_view text) {
    // Works on bytes, not characters: "a b&" becomes "a+b%26", and a two-byte UTF-8 letter C3 A9
    // becomes "%C3%A9". The unsigned copy matters, as a negative char shifted right would index
    // outside `hex`.
    static const char hex[] = "0123456789ABCDEF";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
}

// A JSON string, quoted and escaped.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // Bytes from 0x20 up go through unchanged, those of UTF-8 sequences included, so the
            // input has to be UTF-8 for the result to be valid JSON.
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A JWT signed with the configuration's key (RFC 7519, RFC 7515 with RS256):
// for a client assertion iss = sub = the client; for the JWT bearer grant iss
// = the service account, sub = the mailbox, and the scope a claim.
TokenFailure MakeAssertion(const OAuth2Config& config, const std::string& user, SecretString& assertion,
                           std::string& error) {
    // The header names the certificate by the digest of its DER form, so that the endpoint can
    // find the matching public key. A store certificate takes precedence over a certificate file;
    // with neither, only a configured keyId identifies the key. The claim's name and the digest
    // both follow sha1Thumbprint and must stay in step.
    std::string header = "{\"alg\":\"RS256\",\"typ\":\"JWT\"";
    const bool inStore = !config.storeCertificate.thumbprint.empty();
    if (inStore) {
        std::string der;
        if (!StoreCertificateDer(config.storeCertificate, der, error)) return TokenFailure::Key;
        header += std::string(config.sha1Thumbprint ? ",\"x5t\":" : ",\"x5t#S256\":") +
                  JsonString(Base64Url(Digest(der, config.sha1Thumbprint)));
    } else if (!config.certificateFile.empty()) {
        std::string pem;
        if (!ReadWholeFile(config.certificateFile, pem)) {
            error = "the certificate file \"" + config.certificateFile + "\" cannot be read";
            return TokenFailure::Key;
        }
        SecretString der;
        if (!PemBlock(pem, "CERTIFICATE", der)) {
            error = "the certificate file \"" + config.certificateFile + "\" holds no PEM certificate";
            return TokenFailure::Key;
        }
        header += std::string(config.sha1Thumbprint ? ",\"x5t\":" : ",\"x5t#S256\":") +
                  JsonString(Base64Url(Digest(std::string(der.data(), der.size()), config.sha1Thumbprint)));
    }
    if (!config.keyId.empty()) header += ",\"kid\":" + JsonString(config.keyId);
    header += "}";
    // Makes each assertion's jti unique. The 16 bytes give 24 characters of Base64, of which the
    // two "=" are dropped, leaving 22.
    unsigned char nonce[16];
    if (!RandomBytes(nonce, sizeof nonce)) {
        error = "the system gives no random bytes for the assertion";
        return TokenFailure::Key;
    }
    // The wall clock, as the endpoint compares these claims with its own: an assertion made at
    // 1000 has iat and nbf 1000 and exp 1300. A machine whose clock is far off can have its
    // assertions refused.
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string claims = "{\"iss\":" + JsonString(config.clientId);
    if (config.grant == OAuthGrant::JwtBearer)
        claims += ",\"sub\":" + JsonString(user) + ",\"scope\":" + JsonString(config.scope);
    else
        claims += ",\"sub\":" + JsonString(config.clientId);
    claims += ",\"aud\":" + JsonString(config.tokenEndpoint) +
              ",\"jti\":" + JsonString(Base64Url(std::string_view(reinterpret_cast<char*>(nonce), sizeof nonce))) +
              ",\"iat\":" + std::to_string(now) + ",\"nbf\":" + std::to_string(now) +
              ",\"exp\":" + std::to_string(now + kAssertionSeconds) + "}";
    // The signature covers exactly this encoded text, so nothing in header or claims may change
    // after this point.
    std::string input = Base64Url(header) + "." + Base64Url(claims);
    std::string signature, why;
    if (inStore ? !SignRs256InStore(config.storeCertificate, input, signature, why)
                : !SignRs256(config.privateKey, input, signature, why)) {
        error = "no assertion can be signed with " +
                (inStore ? "the certificate store's key: " : "\"" + config.keyFile + "\": ") + why;
        return TokenFailure::Key;
    }
    // The signature is what makes the assertion a credential: its buffers
    // are wiped.
    std::string encoded = Base64Url(signature);
    // Appends to what the caller passed, so `assertion` must come in empty. The result is header,
    // claims and signature, parted by dots.
    assertion.append(input).append(".").append(encoded);
    WipeString(encoded);
    WipeString(signature);
    return TokenFailure::None;
}

// A text of the endpoint as it may go into a status text: printable ASCII,
// at most `room` bytes, and withheld whole when it repeats a secret of the
// request in any form (text/secret_redaction.h).
std::string Quotable(const std::string& text, const SecretGuard& secrets, size_t room) {
    // Checked on the whole original text, before characters are replaced or the end is cut: an
    // altered or shortened copy might no longer match the secret and yet show most of it.
    if (secrets.Reveals(text)) return "(withheld: it repeats the request's secret)";
    std::string out;
    for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    // With room 40, a text of 50 bytes keeps 37 and gains "...", 40 in all. `room` must be at
    // least 3, or the unsigned subtraction wraps.
    if (out.size() > room) out = out.substr(0, room - 3) + "...";
    return out;
}

// The pointer leads into `object` and is good only while that lives unchanged; null means the key
// is absent.
const ConfigJson* Member(const ConfigJson& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing member and one that is not a string both come back empty, so callers treat a wrong
// type as absence. The result is a plain string: a caller that reads a secret this way has to wipe
// it.
std::string StringMember(const ConfigJson& object, const char* key) {
    const ConfigJson* value = Member(object, key);
    if (!value || !value->is_string()) return std::string();
    const SecretString& text = value->get_ref<const SecretString&>();
    return std::string(text.data(), text.size());
}

// The cached token and what it was asked for with.
struct Cache {
    std::mutex lock;
    std::string key;
    std::string value;
    std::string scope;
    std::time_t expires = 0;
    // On the steady clock, so that setting the system's time neither prolongs nor shortens the
    // token's use; `expires` is wall-clock time.
    std::chrono::steady_clock::time_point renewAt;
    uint64_t requests = 0;
    // With the key cleared nothing can match, as a key from CacheKey contains at least its line
    // feeds. The times and the request count are left as they are.
    void Drop() {
        WipeString(value);
        key.clear();
        scope.clear();
    }
    ~Cache() { Drop(); }
};

// Built on first use, which C++ makes thread-safe for a local static, and destroyed with the
// process's statics, when its destructor wipes the token.
Cache& TheCache() {
    static Cache cache;
    return cache;
}

// The line feeds keep neighbouring fields apart: without them "ab" and "c" would give the same key
// as "a" and "bc". Secrets and keys enter by their file's path or thumbprint, so the key holds
// none of their content.
std::string CacheKey(const OAuth2Config& c, const std::string& user) {
    return c.tokenEndpoint + '\n' + c.clientId + '\n' + std::to_string(static_cast<int>(c.grant)) + '\n' + c.scope +
           '\n' + user + '\n' + c.clientSecretFile + '\n' + c.keyFile + '\n' + c.certificateFile + '\n' +
           c.storeCertificate.thumbprint + (c.storeCertificate.currentUser ? "u" : "m");
}

// The token from the endpoint's answer, or what is wrong with the answer.
TokenFailure ReadAnswer(const OAuth2Config& config, const std::string& where, const HttpsAnswer& answer,
                        const SecretGuard& secrets, AccessToken& token, long long& lifetime,
                        std::string& error) {
    ConfigJson document;
    JsonError jsonError;
    // Not an error yet: an answer with another status is reported by that status, and only a 200
    // has to be a JSON object.
    const bool json = ReadJson(answer.body, document, jsonError) && document.is_object();
    // The statuses with which OAuth reports a refusal in JSON. The code and description are the
    // endpoint's own text and go through Quotable before they reach `error`.
    if (answer.status == 400 || answer.status == 401) {
        const std::string code = json ? StringMember(document, "error") : std::string();
        if (code.empty()) {
            error = "the token endpoint " + where + " answers " + std::to_string(answer.status) +
                    " without an OAuth error";
            return TokenFailure::Refused;
        }
        const std::string description = StringMember(document, "error_description");
        error = "the token endpoint " + where + " refuses the request: " + std::to_string(answer.status) + " " +
                Quotable(code, secrets, 40) +
                (description.empty() ? std::string() : " \"" + Quotable(description, secrets, kMaxQuoted) + "\"");
        return TokenFailure::Refused;
    }
    if (answer.status != 200) {
        error = "the token endpoint " + where + " answers HTTP " + std::to_string(answer.status) + " instead of a token";
        return TokenFailure::Answer;
    }
    if (!json) {
        error = "the token endpoint " + where + " answers 200 without JSON (" +
                Quotable(answer.contentType.empty() ? std::string("no Content-Type") : answer.contentType, secrets, 40) +
                ")";
        return TokenFailure::Answer;
    }
    const std::string type = StringMember(document, "token_type");
    std::string lowered = type;
    // RFC 6749 makes token_type case-insensitive, so "Bearer" and "BEARER" both pass.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    token.value = StringMember(document, "access_token");
    // An empty token, or one with a space, a control character or a byte from 0x7F up, is refused
    // here, so that later users of the value never meet a line break in it.
    bool printable = !token.value.empty();
    for (char c : token.value)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) printable = false;
    if (!printable || lowered != "bearer") {
        WipeString(token.value);
        error = "the token endpoint " + where + " answers 200 without a bearer access_token";
        return TokenFailure::Answer;
    }
    // expires_in is RECOMMENDED (RFC 6749 5.1): without it an hour is taken,
    // and a token that ends earlier is refused and renewed once.
    lifetime = 3600;
    if (const ConfigJson* e = Member(document, "expires_in")) {
        // A number sent as a string is accepted: "3600" gives 3600, while "abc" gives 0 and is
        // refused below. The upper limit is 366 days, 31,622,400 seconds, which also keeps the
        // sums with the current time from overflowing.
        if (e->is_number_integer() && e->get<long long>() > 0) lifetime = e->get<long long>();
        else if (e->is_string()) lifetime = std::atoll(StringMember(document, "expires_in").c_str());
        if (lifetime <= 0 || lifetime > 366LL * 24 * 3600) {
            WipeString(token.value);
            error = "the token endpoint " + where + " answers an expires_in that is no number of seconds";
            return TokenFailure::Answer;
        }
    }
    token.scope = StringMember(document, "scope");
    // An endpoint may leave the scope out when it granted what was asked, so the configured one
    // stands in.
    if (token.scope.empty()) token.scope = config.scope;
    token.scope = Quotable(token.scope, secrets, 200);
    token.expires = std::time(nullptr) + static_cast<std::time_t>(lifetime);
    return TokenFailure::None;
}

TokenFailure Fetch(const OAuth2Config& config, const std::string& user, AccessToken& token, long long& lifetime,
                   std::string& error, Connector connect) {
    // Every buffer that holds the secret or the assertion is wiped when freed.
    SecretString form = "grant_type=", assertion;
    SecretGuard secrets;
    if (config.grant == OAuthGrant::JwtBearer) {
        if (TokenFailure f = MakeAssertion(config, user, assertion, error); f != TokenFailure::None) return f;
        AppendFormEncoded(form, kJwtBearerGrant);
        // Appended without form encoding: a JWT consists of Base64url characters and dots, which
        // the encoding would leave alone anyway.
        form.append("&assertion=").append(assertion);
    } else {
        form.append("client_credentials&client_id=");
        AppendFormEncoded(form, config.clientId);
        form.append("&scope=");
        AppendFormEncoded(form, config.scope);
        if (config.grant == OAuthGrant::ClientSecret) {
            // The endpoint might echo the secret as configured or as it stood in the form, so both
            // spellings are registered.
            SecretString encoded;
            AppendFormEncoded(encoded, config.clientSecret);
            form.append("&client_secret=").append(encoded);
            secrets.Add(config.clientSecret);
            secrets.Add(std::string_view(encoded.data(), encoded.size()));
            WipeString(encoded);
        } else {
            if (TokenFailure f = MakeAssertion(config, user, assertion, error); f != TokenFailure::None) return f;
            form.append("&client_assertion_type=");
            AppendFormEncoded(form, kAssertionType);
            form.append("&client_assertion=").append(assertion);
        }
    }
    if (!assertion.empty()) {
        // The assertion, and its signature alone, should the endpoint repeat them.
        const std::string_view whole(assertion.data(), assertion.size());
        secrets.Add(whole);
        // The last dot comes before the signature: of "aaa.bbb.ccc" this takes "ccc".
        secrets.Add(whole.substr(whole.rfind('.') + 1));
    }
    HttpsAnswer answer;
    std::string why;
    std::string host, path;
    unsigned port = 0;
    SplitHttpsUrl(config.tokenEndpoint, host, port, path);
    const std::string where = host + ":" + std::to_string(port);
    // Counted before sending, so failed requests count too. It takes no lock of its own:
    // ObtainToken, the caller, already holds it, and locking the mutex again here would be
    // undefined.
    ++TheCache().requests;
    const HttpsFailure h = HttpsPost(config.tokenEndpoint, config.caFile, config.proxy, std::string_view(form.data(), form.size()),
                                     config.connectSeconds, config.requestSeconds, answer, why, connect);
    TokenFailure result = TokenFailure::None;
    // Only a complete HTTP answer gets as far as ReadAnswer; the other cases translate the
    // transport's failure and put the step that failed before its words.
    switch (h) {
    case HttpsFailure::None: result = ReadAnswer(config, where, answer, secrets, token, lifetime, error); break;
    case HttpsFailure::Unreachable:
        error = "the token endpoint cannot be reached: " + why;
        result = TokenFailure::Unreachable;
        break;
    case HttpsFailure::Tls:
        error = "the token endpoint is not trusted: " + why;
        result = TokenFailure::Tls;
        break;
    case HttpsFailure::Timeout:
        error = "the token endpoint did not answer in time: " + why;
        result = TokenFailure::Timeout;
        break;
    case HttpsFailure::Answer:
        error = "the token endpoint's answer does not read: " + why;
        result = TokenFailure::Answer;
        break;
    }
    return result;
}

}  // namespace

AccessToken::~AccessToken() { WipeString(value); }

TokenFailure ObtainToken(const OAuth2Config& config, const std::string& user, bool renew, AccessToken& token,
                         std::string& error, Connector connect) {
    Cache& cache = TheCache();
    // Held until the return, network wait included, so two threads never fetch at once and the
    // second can find the first one's token in the cache.
    std::lock_guard<std::mutex> guard(cache.lock);
    const std::string key = CacheKey(config, user);
    // `renew` passes over a cached token that still looks good, for a caller that has reason to
    // want a new one.
    if (!renew && cache.key == key && !cache.value.empty() && std::chrono::steady_clock::now() < cache.renewAt) {
        token.value = cache.value;
        token.scope = cache.scope;
        token.expires = cache.expires;
        token.fresh = false;
        return TokenFailure::None;
    }
    // Dropped before the request: if that fails, nothing stays cached and the next call asks the
    // endpoint again.
    cache.Drop();
    long long lifetime = 0;
    const TokenFailure f = Fetch(config, user, token, lifetime, error, connect);
    if (f != TokenFailure::None) return f;
    token.fresh = true;
    // The plug-in unloads vim32 at the end of each export: the library stays
    // loaded from the first token on, so that the token serves the next
    // exports of the process too. (Kept in the environment, as the call
    // counts are, it would reach every child process.)
    KeepLibraryLoaded();
    // Renewed a minute before the end, or at three quarters of a short life.
    const long long early = lifetime / 4 < 60 ? lifetime / 4 : 60;
    // The cache is filled only after a successful fetch, still under the lock, so no other thread
    // sees a key without its token.
    cache.key = key;
    cache.value = token.value;
    cache.scope = token.scope;
    cache.expires = token.expires;
    // A lifetime of 3600 seconds is renewed after 3540, one of 100 after 75; the two rules meet at
    // 240, where both give 60 seconds early.
    cache.renewAt = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime - early);
    return TokenFailure::None;
}

// Takes the same lock as ObtainToken, so it waits for a request that is under way.
uint64_t TokenRequests() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.requests;
}

// The next ObtainToken has to fetch. Copies already handed out in an AccessToken are untouched,
// and so is the request count.
void DropCachedToken() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.Drop();
}

}  // namespace vim32
