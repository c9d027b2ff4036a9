/*
 * Turns the JSON configuration text into a Config, and loads the configuration file together with
 * the secret files it names. LoadConfigFromEnvironment finds and reads the file, ParseConfig fills
 * the Config from its text, and then relative paths are resolved and secrets read. The block
 * parsers refuse unknown keys and read values through the typed helpers ending in At, over
 * defaults that Config already holds. A failed check throws ConfigError with a key path, which
 * ParseConfig catches and Located turns into line and column by searching the text again. After
 * such a failure the Config is emptied with its secrets wiped, and LoadConfigFromEnvironment then
 * puts back just the log path.
 */
#include "config/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "text/json_reader.h"
#include "config/vim32_functions.h"
#include "net/proxy.h"
#include "mail/mail_writer.h"
#include "system/system.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

using json = ConfigJson;

// Raised inside the parser only and turned into the error text; nothing of it
// leaves ParseConfig. `where` is the key path ("logon.password",
// "addressBooks[\"Team\"][3].address"), `what` says what is wrong: a fixed
// text, never one read from the file (it may hold the password).
struct ConfigError {
    std::string where;
    std::string what;
};

// Being noreturn lets ChoiceAt end in a call to it without returning a value, and lets callers go
// on as if the tested condition held.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw ConfigError{where, what}; }

// The numbers in the message are the limits, not the value found in the file.
[[noreturn]] void FailRange(const std::string& where, uint64_t low, uint64_t high) {
    throw ConfigError{where, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high)};
}

// The ranges are spelled out instead of asking isalnum, so the process's locale has no say. An
// empty key is not plain: written as [""] it stays a step of the path, while after a dot it would
// vanish.
bool IsPlainKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The path of a key of the file below `where`: `.key` for a plain name, else
// `["..."]` with JSON's escapes and every character outside printable ASCII
// as \uXXXX, so that nothing of it can act on a terminal.
std::string Key(const std::string& where, std::string_view key) {
    // At the top level the name stands alone, without a dot. Below addressBooks, Team gives
    // addressBooks.Team, while "Team A" has a blank and gives addressBooks["Team A"].
    if (IsPlainKey(key)) return where.empty() ? std::string(key) : where + "." + std::string(key);
    static const char hex[] = "0123456789abcdef";
    std::string quoted = "[\"";
    auto escape = [&](unsigned unit) {
        quoted += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) quoted += hex[(unit >> shift) & 15];
    };
    for (size_t i = 0; i < key.size();) {
        char32_t cp;
        if (!DecodeUtf8(key, i, cp)) {  // the reader takes only UTF-8
            // The loop header has no increment, so a byte that cannot be decoded must be stepped
            // over here or the loop would not end. U+FFFD stands in its place.
            cp = 0xFFFD;
            ++i;
        }
        // A quote or backslash of the key needs its own backslash, since PathOf ends the key at
        // the first quote without one.
        if (cp == '"' || cp == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            quoted += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            escape(cp);
        } else {
            escape(0xD800 + ((cp - 0x10000) >> 10));
            escape(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return where + quoted + "\"]";
}

// The result is an ordinary string that does not wipe itself, so the logon password goes through
// SecretAt instead.
std::string Plain(const SecretString& text) { return std::string(text.data(), text.size()); }

// The path of a known key below `where` (the top level is "").
std::string Join(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

// Changes ASCII letters only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits (a character put in, left out, changed, or two swapped) between two
// keys, ignoring case: how far a typed key is from a known one.
size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the number of edits between the first i bytes of `a` and the first j bytes of
    // `b`. The table is filled row by row, since each cell builds on cells above it and to its
    // left, and the last cell is the answer.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Against an empty text the distance is the other text's length: each of its bytes has to be
    // left out or put in.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            // The three ways to reach this cell: leave out a byte of `a`, put in a byte of `b`, or
            // go on from both with a change that costs nothing when the two bytes agree.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours in swapped order count as one edit. "transprot" is thus 1 away from
            // "transport"; without this step it would be 2, one change for each letter.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The keys and indexes of a `where` path, for finding it in the file.
std::vector<std::string> PathOf(const std::string& where) {
    // Undoes what Key and Join build, step by step: addressBooks["Team A"][3].address gives the
    // four steps addressBooks, Team A, 3 and address. A list index stays decimal text.
    std::vector<std::string> path;
    size_t i = 0;
    while (i < where.size()) {
        if (where[i] == '.') {
            ++i;
        } else if (where.compare(i, 2, "[\"") == 0) {
            // A quoted key: undo Key's escapes.
            std::string key;
            // Stops at the first quote that has no backslash before it, because the branches below
            // step over escaped characters themselves.
            for (i += 2; i < where.size() && where[i] != '"'; ++i) {
                if (where[i] != '\\' || i + 1 >= where.size()) {
                    key += where[i];
                } else if (where[i + 1] != 'u') {
                    key += where[++i];
                } else {
                    // Here i is on the backslash, so the digits begin at i + 2. Adding 5 leaves i
                    // on the last digit, and the loop's own ++i moves past it.
                    unsigned unit = static_cast<unsigned>(std::stoul(where.substr(i + 2, 4), nullptr, 16));
                    i += 5;
                    if (unit >= 0xD800 && unit < 0xDC00 && where.compare(i + 1, 2, "\\u") == 0) {
                        unsigned low = static_cast<unsigned>(std::stoul(where.substr(i + 3, 4), nullptr, 16));
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                    AppendUtf8(key, unit);
                }
            }
            path.push_back(key);
            i += 2;  // "]
        } else if (where[i] == '[') {
            // A bracket without a quote holds a list index: [3] gives the step 3.
            size_t end = where.find(']', i);
            path.push_back(where.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // A plain name runs up to the next dot or bracket, or to the end of the path. Plain
            // keys contain neither character, so the cut cannot fall inside one.
            size_t end = where.find_first_of(".[", i);
            path.push_back(where.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? where.size() : end;
        }
    }
    // ParseConfig reports a root that is no object under the name "configuration", which is no key
    // of the file. Dropping it leaves an empty path, which means the document itself.
    if (!path.empty() && path[0] == "configuration") path.erase(path.begin());
    return path;
}

std::string PlaceText(const JsonPlace& place) {
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column) + ": ";
}

// The error about `where` with its line and column in the file.
std::string Located(std::string_view text, const std::string& where, const std::string& what) {
    // The place is worked out only once an error exists, so the parsers carry nothing but the key
    // path. `text` must be the same text that was parsed, or the numbers point elsewhere.
    return PlaceText(PlaceOf(text, PathOf(where))) + where + ": " + what;
}

// An unknown key is named with the known key nearest to it, when one is
// near: a typing error ("transprot") or another case ("Host").
void OnlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> keys) {
    // Known keys must match exactly, case included: "Host" is refused, though Distance ignores
    // case, finds 0 edits and suggests "host".
    std::set<std::string> allowed(keys.begin(), keys.end());
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = Plain(it.key());
        if (allowed.count(key)) continue;
        const char* nearest = nullptr;
        // `best` starts as the largest distance still taken as a typing error. "prot" has four
        // letters and may differ by 1, which "port" does, as two letters are swapped; a key of six
        // or more bytes may differ by 2.
        size_t best = key.size() < 6 ? 1 : 2;  // a short key is near another one only by one edit
        for (const char* known : keys) {
            const size_t distance = Distance(key, known);
            // The test is <= so that a distance right at the limit still counts. Of two equally
            // near keys the one later in the caller's list is named.
            if (distance <= best) best = distance, nearest = known;
        }
        Fail(Key(where, key), nearest ? "is not a key of its object: did you mean " + std::string(nearest) + "?"
                                      : std::string("is not a key of its object"));
    }
}

// Declared ahead because ChoiceAt calls it and stands before its definition.
std::string Utf8At(const json& parent, const char* key, const std::string& where);

// An enumeration's value, its case ignored ("STARTTLS" is "starttls"): what
// the name it is stands for, or a failure that names them all.
template <typename Value>
Value ChoiceAt(const json& parent, const char* key, const std::string& where,
               std::initializer_list<std::pair<const char*, Value>> choices) {
    // The value is read as text first, so a number or true is reported as "must be a text" before
    // any name is compared.
    const std::string value = Utf8At(parent, key, where);
    std::string words;
    size_t index = 0;
    for (const auto& [name, meaning] : choices) {
        const std::string known = name;
        bool same = value.size() == known.size();
        // Only the file's value is lowered, so the names in `choices` have to be written in lower
        // case or they could not match.
        for (size_t i = 0; same && i < value.size(); ++i) same = Lower(value[i]) == known[i];
        if (same) return meaning;
        // Builds the list for the error message while searching; it is complete only when no name
        // matched. Three names read "none", "password" or "login", with commas up to the last one,
        // which gets the "or".
        words += (index == 0 ? "\"" : index + 1 == choices.size() ? " or \"" : ", \"") + known + "\"";
        ++index;
    }
    Fail(Join(where, key), "must be " + words);
}

// The key must be present: callers ask contains first. ParseConfig catches ConfigError and nothing
// else, so an exception that at() raises for a missing key would go past it. The reference points
// into the document and lives as long as that does.
const json& ObjectAt(const json& parent, const char* key, const std::string& where) {
    const json& value = parent.at(key);
    if (!value.is_object()) Fail(Join(where, key), "must be an object");
    return value;
}

// Returns a reference into the document, not a copy, so that SecretAt can copy the password once
// without leaving it in an ordinary string on the way. The key must be present, as for ObjectAt.
const SecretString& StringAt(const json& parent, const char* key, const std::string& where) {
    const json& value = parent.at(key);
    if (!value.is_string()) Fail(Join(where, key), "must be a text");
    return value.get_ref<const SecretString&>();
}

std::string Utf8At(const json& parent, const char* key, const std::string& where) {
    return Plain(StringAt(parent, key, where));
}

// A text of the configuration, UTF-8 as the file has it (the reader takes
// nothing else); the VIM calls convert it to the caller's code page.
std::string TextAt(const json& parent, const char* key, const std::string& where) {
    std::string text = Utf8At(parent, key, where);
    if (text.find('\0') != std::string::npos) Fail(Join(where, key), "holds a NUL character");
    return text;
}

// The password, copied from the document straight into its wiped home.
void SecretAt(const json& parent, const char* key, const std::string& where, SecretString& out) {
    const SecretString& text = StringAt(parent, key, where);
    if (text.find('\0') != SecretString::npos) Fail(Join(where, key), "holds a NUL character");
    out = text;
}

// A whole number from `low` to `high`; `allowed` words the values when they
// are fewer ("23 or 11"). A number in quotes is told to lose them.
uint64_t NumberAt(const json& parent, const char* key, const std::string& where, uint64_t low, uint64_t high,
                  const char* allowed = nullptr) {
    const json& value = parent.at(key);
    // The wording is prepared before the tests because both messages use it: the one for a number
    // in quotes, and the one for values described by `allowed`.
    const std::string words = allowed ? std::string(allowed)
                                      : "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    // Comes before the general test so that "587" in quotes gets advice that helps, not a remark
    // about its range.
    if (value.is_string()) Fail(Join(where, key), "is a text: write " + words + " without quotes");
    // The type is tested first, so 1.5 is refused before any conversion. The sign is tested as
    // int64_t before the value is read as unsigned, where -1 would be a huge number. A value above
    // 2^63 - 1 is also refused here, so `high` cannot usefully be larger than that.
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<uint64_t>() < low ||
        value.get<uint64_t>() > high)
        allowed ? Fail(Join(where, key), "must be " + words) : FailRange(Join(where, key), low, high);
    return value.get<uint64_t>();
}


// A mail address as the outbox writes it: printable ASCII, one "@", no blanks
// and none of the characters that delimit an address in a header.
void CheckAddress(const std::string& address, const std::string& where) {
    if (!IsMailAddress(address)) Fail(where, "is not a mail address");
}

// Keys that are missing leave `out` at its defaults. The checks that join several keys stand at
// the end, when `require` and the source of the password are known.
void ParseLogon(const json& logon, LogonConfig& out) {
    const std::string where = "logon";
    OnlyKeys(logon, where, {"require", "password", "passwordFile", "loginName", "postOfficePath",
                            "wrongPasswordStatus", "defaultLoginName", "defaultPostOfficePath"});
    if (logon.contains("require"))
        out.require = ChoiceAt<LogonMode>(logon, "require", where,
                                 {{"none", LogonMode::None}, {"password", LogonMode::Password}, {"login", LogonMode::Login}});
    // LoadConfigFromEnvironment reads passwordFile into the same logon.password, so a password
    // given beside it would be replaced without a word.
    if (logon.contains("password") && logon.contains("passwordFile"))
        Fail(where, "give \"passwordFile\" (or \"password\"), not both");
    if (logon.contains("password")) SecretAt(logon, "password", where, out.password);
    if (logon.contains("passwordFile")) out.passwordFile = TextAt(logon, "passwordFile", where);
    if (logon.contains("loginName")) out.loginName = TextAt(logon, "loginName", where);
    if (logon.contains("postOfficePath")) out.postOfficePath = TextAt(logon, "postOfficePath", where);
    if (logon.contains("defaultLoginName")) out.defaultLoginName = TextAt(logon, "defaultLoginName", where);
    if (logon.contains("defaultPostOfficePath"))
        out.defaultPostOfficePath = TextAt(logon, "defaultPostOfficePath", where);
    if (logon.contains("wrongPasswordStatus")) {
        // The range lets 12 to 22 through, so the next line narrows it to the two values.
        // `allowed` makes both messages read the same.
        uint64_t status = NumberAt(logon, "wrongPasswordStatus", where, 11, 23, "23 or 11");
        if (status != 23 && status != 11) Fail(where + ".wrongPasswordStatus", "must be 23 or 11");
        out.wrongPasswordStatus = static_cast<uint16_t>(status);
    }
    // An empty passwordFile counts as none. For the password itself the key's presence is asked,
    // not its length.
    if (out.require != LogonMode::None && !logon.contains("password") && out.passwordFile.empty())
        Fail(where + ".passwordFile", "is required when a logon needs a password: a file whose first line it is");
    if (out.require == LogonMode::Login && (!logon.contains("loginName") || !logon.contains("postOfficePath")))
        Fail(where, "\"login\" needs loginName and postOfficePath");
}

void ParseSender(const json& sender, Config& out) {
    const std::string where = "sender";
    OnlyKeys(sender, where, {"name", "address"});
    if (sender.contains("name")) out.senderName = TextAt(sender, "name", where);
    if (sender.contains("address")) {
        // Stored before it is checked, as in many places below. A value that fails does not
        // remain, because ParseConfig empties the whole Config after a ConfigError.
        out.senderAddress = Utf8At(sender, "address", where);
        CheckAddress(out.senderAddress, where + ".address");
    }
}

// A host name or address literal as SMTP and the resolver take it.
void CheckHostName(const std::string& host, const std::string& where) {
    // 253 characters is the longest a DNS name can be. Colons and brackets let IPv6 addresses
    // through, such as ::1 or [::1]. Only the characters are judged; no name is looked up here.
    bool ok = !host.empty() && host.size() <= 253;
    for (char c : host)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':' || c == '[' || c == ']' || c == '_'))
            ok = false;
    if (!ok) Fail(where, "is not a host name or address");
}

// Zero is refused, so a time limit cannot be switched off this way. The idle time of the smtp
// block allows 0 and therefore calls NumberAt itself.
unsigned SecondsAt(const json& parent, const char* key, const std::string& where) {
    return static_cast<unsigned>(NumberAt(parent, key, where, 1, 3600));
}

// The Kerberos keys of a block that signs in by "negotiate": natively the
// keytab and principal to use (none: the account's credentials cache); on
// Windows the process's own account signs in, and neither is taken.
void ParseKerberos(const json& block, const std::string& where, bool negotiate, KerberosSettings& out) {
    // The caller must have settled its sign-in method before this runs, since `negotiate` decides
    // whether the keys may appear at all. Unknown keys are the caller's business too, as `block`
    // is its whole block.
    for (const char* key : {"keytab", "principal", "servicePrincipal"}) {
        if (!block.contains(key)) continue;
        if (!negotiate) Fail(where + "." + key, "belongs to a \"negotiate\" sign-in");
#ifdef _WIN32
        // servicePrincipal is the one Kerberos key that is taken on Windows as well.
        if (std::string(key) != "servicePrincipal")
            Fail(where + "." + key, "is not used on Windows: the service's own account signs in (its tickets come "
                                    "from Windows' logon)");
#endif
    }
    if (block.contains("keytab")) out.keytab = Utf8At(block, "keytab", where);
    if (block.contains("principal")) out.principal = Utf8At(block, "principal", where);
    if (block.contains("servicePrincipal")) {
        out.servicePrincipal = Utf8At(block, "servicePrincipal", where);
        const std::string& spn = out.servicePrincipal;
        // The slash is looked for first, so an empty text fails there and front() is not called on
        // it. A name like "/dc1" fails because nothing stands before the slash. The loop below
        // refuses blanks and control characters.
        bool ok = spn.find('/') != std::string::npos && spn.front() != '/' && spn.size() <= 256;
        for (char c : spn)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) ok = false;
        if (!ok) Fail(where + ".servicePrincipal", "must be a service principal such as \"ldap/dc1.example.com\"");
    }
}

// "https://host[:port]/path": the only form a token endpoint may take, since
// the request carries the client's secret or assertion.
void CheckTokenEndpoint(const std::string& url, const std::string& where) {
    const std::string scheme = "https://";
    bool ok = url.compare(0, scheme.size(), scheme) == 0 && url.size() > scheme.size();
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '#') ok = false;
    const size_t slash = url.find('/', scheme.size());
    const std::string authority = ok ? url.substr(scheme.size(), slash - scheme.size()) : std::string();
    if (authority.empty() || authority.find('@') != std::string::npos) ok = false;
    if (!ok) Fail(where, "must be an https:// URL without user name or fragment, e.g. "
                         "\"https://login.microsoftonline.com/TENANT/oauth2/v2.0/token\"");
}

// The certificate store's certificate of a client assertion: its SHA-1
// thumbprint as the certificate dialogs show it (pairs of hex digits, maybe
// parted by spaces or colons, maybe after the invisible left-to-right mark
// that a copy from the dialog brings along), and its store.
void ParseStoreCertificate(const json& oauth2, const std::string& where, StoreCertificateRef& out) {
    // A store without a thumbprint names no certificate. With neither key `out` stays untouched,
    // and its empty thumbprint tells ParseOAuth2 that no store certificate is used.
    if (oauth2.contains("certificateStore") && !oauth2.contains("certificateThumbprint"))
        Fail(where + ".certificateStore", "goes only with certificateThumbprint");
    if (!oauth2.contains("certificateThumbprint")) return;
    std::string text = Utf8At(oauth2, "certificateThumbprint", where);
    // These three bytes are the left-to-right mark U+200E in UTF-8. It is taken off at the start
    // only; anywhere else it fails the test for hex digits.
    if (text.compare(0, 3, "\xE2\x80\x8E") == 0) text.erase(0, 3);
    // Collects the digits in one form, lower case and unparted, so "AB:CD 0F" becomes "abcd0f".
    std::string hex;
    for (char c : text)
        if (c != ' ' && c != ':') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A SHA-1 digest has 20 bytes, hence 40 hex digits.
    if (hex.size() != 40 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        Fail(where + ".certificateThumbprint",
             "must be the certificate's SHA-1 thumbprint: 40 hex digits, which spaces or colons may part");
    if (oauth2.contains("certificateStore")) {
        const std::string store = Utf8At(oauth2, "certificateStore", where);
        // Compared exactly, case included, unlike the values that go through ChoiceAt.
        // "LocalMachine\My" leaves currentUser at its default.
        if (store == "CurrentUser\\My") out.currentUser = true;
        else if (store != "LocalMachine\\My")
            Fail(where + ".certificateStore", "must be \"LocalMachine\\\\My\" or \"CurrentUser\\\\My\"");
    }
#ifndef _WIN32
    // Stands after the checks of form, so a mistyped thumbprint is reported as such on every
    // system. Elsewhere than on Windows the function ends here by the exception.
    Fail(where + ".certificateThumbprint", "names a certificate of the Windows certificate store, which this system "
                                           "does not have: give certificateFile and keyFile");
#endif
    // Set last, after every check: a thumbprint that is not empty is what ParseOAuth2 takes as the
    // sign of a store certificate.
    out.thumbprint = hex;
}

void ParseOAuth2(const json& oauth2, const std::string& where, OAuth2Config& out) {
    OnlyKeys(oauth2, where, {"tokenEndpoint", "clientId", "grant", "clientSecretFile", "certificateFile", "keyFile",
                             "keyId", "thumbprint", "certificateThumbprint", "certificateStore", "scope", "caFile",
                             "proxy", "mechanism", "timeouts"});
    // LoadConfigFromEnvironment reads the secret and key files only when this is set.
    out.enabled = true;
    for (const char* key : {"tokenEndpoint", "clientId", "scope"})
        if (!oauth2.contains(key)) Fail(where + "." + key, "is required for OAuth 2.0");
    out.tokenEndpoint = Utf8At(oauth2, "tokenEndpoint", where);
    CheckTokenEndpoint(out.tokenEndpoint, where + ".tokenEndpoint");
    out.clientId = TextAt(oauth2, "clientId", where);
    out.scope = TextAt(oauth2, "scope", where);
    // TextAt has refused NUL already; this adds the other control characters, such as line breaks.
    // Comparing the pointers tells which of the two keys to name.
    for (const std::string* text : {&out.clientId, &out.scope})
        for (char c : *text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                Fail(where + (text == &out.scope ? ".scope" : ".clientId"), "holds a control character");
    // Stays false for "clientCredentials" and when the key is missing. That grant is then split
    // further below by which files are given.
    bool jwtBearer = false;
    if (oauth2.contains("grant")) {
        const std::string grant = Utf8At(oauth2, "grant", where);
        if (grant == "jwtBearer") jwtBearer = true;
        else if (grant != "clientCredentials") Fail(where + ".grant", "must be \"clientCredentials\" or \"jwtBearer\"");
    }
    // Paths are kept here as the file has them. ReadOAuth2Files resolves them later and reads the
    // secret and the key.
    if (oauth2.contains("clientSecretFile")) out.clientSecretFile = Utf8At(oauth2, "clientSecretFile", where);
    if (oauth2.contains("certificateFile")) out.certificateFile = Utf8At(oauth2, "certificateFile", where);
    if (oauth2.contains("keyFile")) out.keyFile = Utf8At(oauth2, "keyFile", where);
    if (oauth2.contains("keyId")) out.keyId = TextAt(oauth2, "keyId", where);
    ParseStoreCertificate(oauth2, where, out.storeCertificate);
    const bool inStore = !out.storeCertificate.thumbprint.empty();
    // The store supplies both certificate and key, so another source for either would leave open
    // which one signs.
    if (inStore && (jwtBearer || !out.clientSecretFile.empty() || !out.certificateFile.empty() || !out.keyFile.empty()))
        Fail(where, "certificateThumbprint names the client's certificate and key: it goes with none of "
                    "clientSecretFile, certificateFile, keyFile and \"jwtBearer\"");
    // The kind of sign-in follows from the keys that are given, checked in this order. A
    // clientSecretFile alone gives ClientSecret; certificateFile with keyFile, or a store
    // certificate, gives ClientAssertion; a keyFile alone is refused unless the grant is
    // "jwtBearer".
    if (inStore) {
        out.grant = OAuthGrant::ClientAssertion;
    } else if (jwtBearer) {
        out.grant = OAuthGrant::JwtBearer;
        if (out.keyFile.empty()) Fail(where + ".keyFile", "is required for \"jwtBearer\": the service account's key");
        if (!out.clientSecretFile.empty()) Fail(where + ".clientSecretFile", "does not go with \"jwtBearer\"");
    } else if (!out.clientSecretFile.empty()) {
        out.grant = OAuthGrant::ClientSecret;
        if (!out.certificateFile.empty() || !out.keyFile.empty())
            Fail(where, "give either clientSecretFile or certificateFile and keyFile, not both");
    } else {
        out.grant = OAuthGrant::ClientAssertion;
        if (out.certificateFile.empty() || out.keyFile.empty())
            Fail(where, "needs clientSecretFile, or certificateFile and keyFile (on Windows also certificateThumbprint)");
    }
    if (oauth2.contains("thumbprint")) {
        const std::string thumbprint = Utf8At(oauth2, "thumbprint", where);
        // Despite its name this key holds no thumbprint but picks its form in the assertion: "x5t"
        // is the SHA-1 one and "x5t#S256" the SHA-256 one. The value of a store certificate's
        // thumbprint is in certificateThumbprint.
        if (thumbprint == "x5t") out.sha1Thumbprint = true;
        else if (thumbprint != "x5t#S256") Fail(where + ".thumbprint", "must be \"x5t#S256\" or \"x5t\"");
    }
    if (oauth2.contains("caFile")) out.caFile = Utf8At(oauth2, "caFile", where);
    if (oauth2.contains("proxy")) {
        out.proxy = Utf8At(oauth2, "proxy", where);
        std::string host;
        unsigned port = 0;
        // The colon is asked for separately, so a host without a port is refused whatever
        // ParseProxyAddress makes of it. Host and port are parsed only as a test; the text itself
        // is what is kept.
        const bool address = out.proxy.find(':') != std::string::npos && ParseProxyAddress(out.proxy, host, port);
        if (out.proxy != "none" && !address)
            Fail(where + ".proxy", "must be the proxy as \"host:port\" (e.g. \"proxy.example.com:3128\"), or \"none\" "
                                   "to connect directly");
    }
    if (oauth2.contains("mechanism")) {
        const std::string mechanism = Utf8At(oauth2, "mechanism", where);
        if (mechanism == "OAUTHBEARER") out.mechanism = OAuthMechanism::OAuthBearer;
        else if (mechanism == "XOAUTH2") out.mechanism = OAuthMechanism::XOAuth2;
        else Fail(where + ".mechanism", "must be \"OAUTHBEARER\" or \"XOAUTH2\"");
    }
    if (oauth2.contains("timeouts")) {
        const json& t = ObjectAt(oauth2, "timeouts", where);
        const std::string at = where + ".timeouts";
        OnlyKeys(t, at, {"connect", "request"});
        if (t.contains("connect")) out.connectSeconds = SecondsAt(t, "connect", at);
        if (t.contains("request")) out.requestSeconds = SecondsAt(t, "request", at);
    }
}

void ParseSmtp(const json& smtp, SmtpConfig& out) {
    const std::string where = "smtp";
    OnlyKeys(smtp, where, {"host", "port", "security", "caFile", "user", "passwordFile", "auth", "keytab", "principal",
                           "servicePrincipal", "oauth2", "envelopeSender", "ehloName", "timeouts"});
    if (!smtp.contains("host")) Fail(where + ".host", "is required: the submission server's name");
    out.host = Utf8At(smtp, "host", where);
    CheckHostName(out.host, where + ".host");
    if (smtp.contains("security"))
        out.security = ChoiceAt<SmtpSecurity>(
            smtp, "security", where,
            {{"starttls", SmtpSecurity::StartTls}, {"tls", SmtpSecurity::Tls}, {"none", SmtpSecurity::None}});
    // The default port follows from the security, so this must stand after that is read and before
    // a port from the file replaces it: 587 for starttls, 465 for tls, 25 for none.
    out.port = out.security == SmtpSecurity::Tls ? 465 : out.security == SmtpSecurity::None ? 25 : 587;
    if (smtp.contains("port")) out.port = static_cast<uint16_t>(NumberAt(smtp, "port", where, 1, 65535));
    // Without TLS the password and the mail would cross the network readable.
    if (out.security == SmtpSecurity::None && !IsLoopbackHost(out.host))
        Fail(where + ".security", "\"none\" is allowed only to a loopback address (127.0.0.1, ::1, localhost)");
    if (smtp.contains("caFile")) out.caFile = Utf8At(smtp, "caFile", where);
    if (smtp.contains("user")) out.user = Utf8At(smtp, "user", where);
    if (smtp.contains("passwordFile")) out.passwordFile = Utf8At(smtp, "passwordFile", where);
    if (smtp.contains("auth")) {
        // "password" sets neither flag, which is also the state when the key is missing. The case
        // of the value matters here.
        std::string auth = Utf8At(smtp, "auth", where);
        if (auth == "negotiate") out.negotiate = true;
        else if (auth == "ntlm") out.ntlm = true;
        else if (auth != "password") Fail(where + ".auth", "must be \"password\", \"negotiate\" or \"ntlm\"");
#ifndef _WIN32
        if (out.ntlm)
            Fail(where + ".auth", "\"ntlm\" is for Windows only: it signs the service's Windows account in through "
                                  "SSPI; here sign in by \"negotiate\" (Kerberos) or \"password\"");
#endif
    }
    // Must come after "auth" is read, as it needs the negotiate flag. With "ntlm" the flag is
    // false, so Kerberos keys are refused there too.
    ParseKerberos(smtp, where, out.negotiate, out.kerberos);
    if ((out.negotiate || out.ntlm) && (!out.user.empty() || !out.passwordFile.empty()))
        Fail(where, "\"user\" and \"passwordFile\" belong to \"auth\": \"password\"; " +
                        std::string(out.ntlm ? "NTLM signs in as the service's account" : "Kerberos signs in as its principal"));
    if (smtp.contains("oauth2")) {
        if (out.negotiate || out.ntlm)
            Fail(where + ".oauth2", std::string("does not go with \"auth\": \"") + (out.ntlm ? "ntlm" : "negotiate") + "\"");
        // ParseOAuth2 gets the longer path "smtp.oauth2", so its errors point into the inner
        // block.
        ParseOAuth2(ObjectAt(smtp, "oauth2", where), where + ".oauth2", out.oauth2);
        if (out.user.empty()) Fail(where + ".user", "is required with oauth2: the mailbox the token is for");
        if (!out.passwordFile.empty()) Fail(where + ".passwordFile", "does not go with oauth2: the token is the login");
    } else if (out.user.empty() != out.passwordFile.empty()) {
        // The two tests differ when exactly one of the keys has a value. Both empty is allowed and
        // means no user and password; Kerberos and NTLM get here that way, since the check above
        // has refused both keys for them.
        Fail(where, "\"user\" and \"passwordFile\" go together: give both for AUTH, or neither");
    }
    // Checked for every kind of sign-in, oauth2 included. This also catches a NUL, which Utf8At
    // lets through.
    for (char c : out.user)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Fail(where + ".user", "holds a control character");
    if (smtp.contains("envelopeSender")) {
        out.envelopeSender = Utf8At(smtp, "envelopeSender", where);
        CheckAddress(out.envelopeSender, where + ".envelopeSender");
    }
    if (smtp.contains("ehloName")) {
        out.ehloName = Utf8At(smtp, "ehloName", where);
        CheckHostName(out.ehloName, where + ".ehloName");
    }
    if (smtp.contains("timeouts")) {
        const json& t = ObjectAt(smtp, "timeouts", where);
        const std::string at = where + ".timeouts";
        OnlyKeys(t, at, {"connect", "command", "dataEnd", "idle"});
        if (t.contains("connect")) out.connectSeconds = SecondsAt(t, "connect", at);
        if (t.contains("command")) out.commandSeconds = SecondsAt(t, "command", at);
        if (t.contains("dataEnd")) out.dataEndSeconds = SecondsAt(t, "dataEnd", at);
        // 0 is allowed: every mail on a connection of its own.
        if (t.contains("idle")) out.idleSeconds = static_cast<unsigned>(NumberAt(t, "idle", at, 0, 300));
    }
}

// Declared ahead because ParseBook, which hands lists and generated books on to it, stands first.
AddressBook ParseEntries(const std::string& bookName, const json& value, const std::string& where);

// An LDAP attribute's name or OID as a filter and a request take it.
void CheckAttributeName(const std::string& name, const std::string& where) {
    bool ok = !name.empty() && name.size() <= 128;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ';'))
            ok = false;
    if (!ok) Fail(where, "is not an LDAP attribute name");
}

// A search filter in parentheses whose parentheses pair up; the server reads
// the rest, and says what is wrong when the book is opened.
void CheckFilter(const std::string& filter, const std::string& where) {
    int depth = 0;
    // The length is tested first, so front() and back() have something to look at. The shortest
    // text to pass is one character in parentheses.
    bool ok = filter.size() >= 3 && filter.front() == '(' && filter.back() == ')';
    for (size_t i = 0; ok && i < filter.size(); ++i) {
        if (filter[i] == '(') ++depth;
        else if (filter[i] == ')' && --depth < 0) ok = false;
        else if (static_cast<unsigned char>(filter[i]) < 0x20) ok = false;
        // The outer parenthesis may close only at the very end. "(a=1)(b=2)" is back at depth 0
        // after its fifth character with text left, so it is two filters and refused;
        // "(&(a=1)(b=2))" reaches 0 only with its last character.
        if (depth == 0 && i + 1 < filter.size()) ok = false;
    }
    if (!ok || depth != 0) Fail(where, "must be one LDAP filter in parentheses, e.g. \"(&(objectClass=person)(mail=*))\"");
}

void ParseDirectory(const json& ldap, const std::string& where, DirectorySettings& out) {
    OnlyKeys(ldap, where, {"host", "port", "security", "caFile", "bind", "bindName", "passwordFile", "keytab", "principal",
                           "servicePrincipal", "base", "scope", "filter", "attributes", "sort", "timeouts",
                           "sizeLimit"});
    if (!ldap.contains("host")) Fail(where + ".host", "is required: the directory server's name");
    out.host = Utf8At(ldap, "host", where);
    CheckHostName(out.host, where + ".host");
    if (ldap.contains("security"))
        out.security = ChoiceAt<DirectorySecurity>(ldap, "security", where,
                                                   {{"starttls", DirectorySecurity::StartTls},
                                                    {"ldaps", DirectorySecurity::Ldaps},
                                                    {"none", DirectorySecurity::None}});
    // As with SMTP, the default follows the security and must be set before an explicit port: 636
    // for ldaps, 389 for starttls and for none.
    out.port = out.security == DirectorySecurity::Ldaps ? 636 : 389;
    if (ldap.contains("port")) out.port = static_cast<uint16_t>(NumberAt(ldap, "port", where, 1, 65535));
    // Without TLS the bind password and every entry would cross the network readable.
    if (out.security == DirectorySecurity::None && !IsLoopbackHost(out.host))
        Fail(where + ".security", "\"none\" is allowed only to a loopback address (127.0.0.1, ::1, localhost)");
    if (ldap.contains("caFile")) out.caFile = Utf8At(ldap, "caFile", where);
    if (ldap.contains("bind"))
        out.bind = ChoiceAt<DirectoryBind>(ldap, "bind", where,
                                           {{"anonymous", DirectoryBind::Anonymous},
                                            {"simple", DirectoryBind::Simple},
                                            {"negotiate", DirectoryBind::Negotiate}});
    // Has to follow the reading of "bind", which decides whether Kerberos keys may be given.
    ParseKerberos(ldap, where, out.bind == DirectoryBind::Negotiate, out.kerberos);
    if (ldap.contains("bindName")) out.bindName = TextAt(ldap, "bindName", where);
    if (ldap.contains("passwordFile")) out.passwordFile = Utf8At(ldap, "passwordFile", where);
    // This test and the next one together tie both keys to the kind of bind: "simple" needs both
    // of them, and the other two kinds take neither.
    if (out.bind == DirectoryBind::Simple && (out.bindName.empty() || out.passwordFile.empty()))
        Fail(where, "a \"simple\" bind needs bindName and passwordFile");
    if (out.bind != DirectoryBind::Simple && (!out.bindName.empty() || !out.passwordFile.empty()))
        Fail(where, "bindName and passwordFile belong to a \"simple\" bind");
    if (!ldap.contains("base")) Fail(where + ".base", "is required: the DN below which the entries are");
    out.base = TextAt(ldap, "base", where);
    if (ldap.contains("scope"))
        out.scope = ChoiceAt<DirectoryScope>(ldap, "scope", where,
                                             {{"sub", DirectoryScope::Subtree}, {"one", DirectoryScope::OneLevel}});
    if (ldap.contains("filter")) out.filter = TextAt(ldap, "filter", where);
    // Runs also when the file gives no filter, so the default in DirectorySettings has to pass
    // this test as well.
    CheckFilter(out.filter, where + ".filter");
    if (ldap.contains("attributes")) {
        const json& a = ObjectAt(ldap, "attributes", where);
        const std::string at = where + ".attributes";
        OnlyKeys(a, at, {"name", "address"});
        if (a.contains("name")) out.nameAttribute = Utf8At(a, "name", at);
        if (a.contains("address")) out.addressAttribute = Utf8At(a, "address", at);
        // Both names are checked whenever the block is there, even one that kept its default.
        CheckAttributeName(out.nameAttribute, at + ".name");
        CheckAttributeName(out.addressAttribute, at + ".address");
    }
    if (ldap.contains("sort")) {
        const json& sort = ObjectAt(ldap, "sort", where);
        const std::string at = where + ".sort";
        OnlyKeys(sort, at, {"attribute", "orderingRule"});
        if (sort.contains("attribute")) {
            out.sortAttribute = Utf8At(sort, "attribute", at);
            CheckAttributeName(out.sortAttribute, at + ".attribute");
        }
        if (sort.contains("orderingRule")) {
            out.orderingRule = Utf8At(sort, "orderingRule", at);
            // An empty orderingRule is let through, while CheckAttributeName refuses an empty sort
            // attribute.
            if (!out.orderingRule.empty()) CheckAttributeName(out.orderingRule, at + ".orderingRule");
        }
    }
    if (ldap.contains("timeouts")) {
        const json& t = ObjectAt(ldap, "timeouts", where);
        const std::string at = where + ".timeouts";
        OnlyKeys(t, at, {"connect", "search"});
        if (t.contains("connect")) out.connectSeconds = SecondsAt(t, "connect", at);
        if (t.contains("search")) out.searchSeconds = SecondsAt(t, "search", at);
    }
    if (ldap.contains("sizeLimit"))
        out.sizeLimit = static_cast<uint32_t>(NumberAt(ldap, "sizeLimit", where, 1, 1000000));
}

ConfiguredBook ParseBook(const std::string& bookName, const json& value, const std::string& where) {
    // The name is a key of the document and does not pass through TextAt, so its test for NUL is
    // repeated here.
    if (bookName.find('\0') != std::string::npos) Fail(where, "the book's name holds a NUL character");
    ConfiguredBook book;
    book.name = bookName;
    if (value.is_object() && value.contains("ldap")) {
        // The key "ldap" alone makes a book a directory, so nothing else may stand beside it:
        // "generate" next to it is refused.
        OnlyKeys(value, where, {"ldap"});
        book.isDirectory = true;
        ParseDirectory(ObjectAt(value, "ldap", where), where + ".ldap", book.directory);
        // The list of a directory stays empty here and carries just the book's name.
        book.list = AddressBook::FromEntries(bookName, {});
        return book;
    }
    book.list = ParseEntries(bookName, value, where);
    return book;
}

AddressBook ParseEntries(const std::string& bookName, const json& value, const std::string& where) {
    // An object is a request for a generated book, a list gives the entries one by one. A count of
    // 0 is allowed and gives an empty book.
    if (value.is_object()) {
        OnlyKeys(value, where, {"generate", "prefix"});
        if (!value.contains("generate"))
            Fail(where, "a generated book needs \"generate\": the number of entries (a directory: \"ldap\")");
        uint64_t count = NumberAt(value, "generate", where, 0, AddressBook::kMaxGenerated);
        std::string prefix = value.contains("prefix") ? TextAt(value, "prefix", where) : std::string("Person");
        // The prefix goes into addresses that are made up later and do not pass CheckAddress, so
        // its characters are restricted here.
        bool ok = !prefix.empty();
        for (char c : prefix)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-'))
                ok = false;
        if (!ok) Fail(where + ".prefix", "must be ASCII letters, digits, '.', '_' or '-' (it begins every address)");
        return AddressBook::Generated(bookName, count, prefix);
    }
    if (!value.is_array()) Fail(where, "must be a list of entries or {\"generate\": N}");
    if (value.size() > 0xFFFFFFFFu) Fail(where, "too many entries");
    std::vector<BookEntry> entries;
    entries.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Indexes count from 0, as PathOf's reader of the path expects: the fourth entry of Team
        // is addressBooks.Team[3].
        const std::string at = where + "[" + std::to_string(i) + "]";
        const json& e = value[i];
        if (!e.is_object()) Fail(at, "must be an object with name and address");
        OnlyKeys(e, at, {"name", "address", "sortKey"});
        // Asked before the values are read, because TextAt and Utf8At need the key to be present.
        if (!e.contains("name") || !e.contains("address")) Fail(at, "needs name and address");
        BookEntry entry;
        entry.name = TextAt(e, "name", at);
        if (entry.name.empty()) Fail(at + ".name", "is empty");
        entry.address = Utf8At(e, "address", at);
        CheckAddress(entry.address, at + ".address");
        // A missing sortKey is replaced by the name; one that is given is taken even when it is
        // empty.
        entry.sortKey = e.contains("sortKey") ? TextAt(e, "sortKey", at) : entry.name;
        entries.push_back(std::move(entry));
    }
    return AddressBook::FromEntries(bookName, std::move(entries));
}

void ParseFailures(const json& failures, Config& out) {
    if (!failures.is_array()) Fail("failures", "must be a list");
    for (size_t i = 0; i < failures.size(); ++i) {
        const std::string at = "failures[" + std::to_string(i) + "]";
        const json& f = failures[i];
        if (!f.is_object()) Fail(at, "must be an object");
        OnlyKeys(f, at, {"function", "call", "status"});
        if (!f.contains("function") || !f.contains("call") || !f.contains("status"))
            Fail(at, "needs function, call and status");
        InjectedFailure failure;
        failure.function = Utf8At(f, "function", at);
        // FunctionIndex gives a negative number for a name it does not know, so a mistyped
        // function is reported instead of an entry that would match no call.
        if (FunctionIndex(failure.function) < 0) Fail(at + ".function", "is not a VIM function");
        // Calls count from 1. UINT64_MAX >> 1 is 2^63 - 1, the largest value that NumberAt's test
        // for negative numbers lets through.
        failure.call = NumberAt(f, "call", at, 1, UINT64_MAX >> 1);
        failure.status = static_cast<uint16_t>(NumberAt(f, "status", at, 0, 65535));
        out.failures.push_back(failure);
    }
}

// A path of the configuration, taken from the configuration file's folder when
// it is relative (a service's working folder is no place to look for it).
std::string BesideConfig(const std::string& path, const std::filesystem::path& configFile) {
    std::filesystem::path p = PathFromUtf8(path);
    // An empty path means "not given" and must stay empty: joined with the folder it would turn
    // into the folder itself, and the tests for empty() later on would take it for a setting.
    if (p.is_absolute() || path.empty()) return path;
    // With /etc/vim32/vim32.json, "mail/out" becomes /etc/vim32/mail/out. Resolve a path once
    // only: when the configuration file's own path is relative, as conf/vim32.json, the result is
    // relative too, and a second pass would give conf/conf/out.
    std::u8string full = (configFile.parent_path() / p).u8string();
    return std::string(full.begin(), full.end());
}

// The first line of a file that holds a secret (a password), without its line
// break, into `secret`; null, or what is wrong. Every secret file is read
// here, through the one bounded reader: a regular file named by its own path,
// at most its first 4096 bytes, so that no file (a FIFO, a device, a link, a
// file of any length) can hang the reader, exhaust memory or be followed.
// A file that vim32check --protect sealed with DPAPI is opened first; a
// plain one on Windows is named in `plainFiles`, for the check to say.
template <typename String>
const char* ReadSecretLine(const std::string& path, String& secret, bool& shared,
                           std::vector<std::string>* plainFiles = nullptr) {
    constexpr size_t kLimit = 4096;  // a first line longer than any password
    std::string text;
    const char* wrong = ReadSecretFile(path, kLimit, text, shared);
    // Searching backwards from position 0 tests the beginning only, so the mark of a sealed file
    // counts nowhere else.
    if (!wrong && text.rfind(kProtectedPrefix, 0) == 0) {
        std::string plain;
        // Only the first line is opened; a line break that an editor added after the sealed text
        // does no harm.
        wrong = UnprotectSecret(text.substr(0, text.find_first_of("\r\n")), plain);
        WipeString(text);
        // Puts the opened secret into `text`, so that it is cut to its first line like a plain one
        // and wiped by the same call below.
        text.swap(plain);
    }
#ifdef _WIN32
    else if (!wrong && plainFiles) plainFiles->push_back(path);
#else
    (void)plainFiles;
#endif
    size_t end = text.find_first_of("\r\n");
    // The reader stops at the limit, so 4096 bytes without a line break may be the front part of a
    // longer line. That is refused, because a password cut short would only show up as a failed
    // logon.
    if (!wrong && end == std::string::npos && text.size() == kLimit)
        wrong = "the first line is longer than 4096 bytes";
    // `secret` is written only when nothing went wrong. A "\r" ends the line too, so files with
    // Windows line breaks give no stray character.
    if (!wrong) secret.assign(text.data(), end == std::string::npos ? text.size() : end);
    // Stands before both returns, so the text of the file is wiped after a failure as well.
    WipeString(text);
    if (wrong) return wrong;
    // A file that is empty or begins with a line break is an error, not an empty password.
    return secret.empty() ? "the file holds no password on its first line" : nullptr;
}

// The client secret's first line (as a password file's), and the private
// key's PEM text through the same bounded reader; the paths taken from the
// configuration's folder. Null, or what is wrong and (in `where`) of which key.
const char* ReadOAuth2Files(OAuth2Config& oauth2, const std::filesystem::path& configFile, std::string& where) {
    // The paths are resolved first, so they are complete even when a read below fails. caFile and
    // certificateFile are only resolved here; their contents are not read.
    oauth2.caFile = BesideConfig(oauth2.caFile, configFile);
    oauth2.clientSecretFile = BesideConfig(oauth2.clientSecretFile, configFile);
    oauth2.certificateFile = BesideConfig(oauth2.certificateFile, configFile);
    oauth2.keyFile = BesideConfig(oauth2.keyFile, configFile);
    if (!oauth2.clientSecretFile.empty()) {
        where = "smtp.oauth2.clientSecretFile";
        // `where` is set just before each read, so on failure it names the key whose file was at
        // fault.
        if (const char* wrong = ReadSecretLine(oauth2.clientSecretFile, oauth2.clientSecret,
                                               oauth2.clientSecretFileShared))
            return wrong;
    }
    if (!oauth2.keyFile.empty()) {
        where = "smtp.oauth2.keyFile";
        constexpr size_t kLimit = 64 * 1024;  // an RSA key of 16384 bits takes about 13 KiB of PEM
        const char* wrong = ReadSecretFile(oauth2.keyFile, kLimit, oauth2.privateKey, oauth2.keyFileShared);
        // The reader gives back no more than the limit, so a text of just that size may have been
        // cut and is refused. The largest file taken is therefore one byte short of 64 KiB.
        if (!wrong && oauth2.privateKey.size() == kLimit) wrong = "the file is longer than 64 KiB";
        // Looks for the beginning of any PEM block and does not parse the key; it catches a wrong
        // file named by mistake.
        if (!wrong && oauth2.privateKey.find("-----BEGIN") == std::string::npos) wrong = "the file holds no PEM key";
        if (wrong) return wrong;
    }
    return nullptr;
}

// The "log" of a configuration text that reads as JSON, whatever else it
// holds; empty when it names none.
std::string LogNamedIn(const std::string& jsonText) {
    // The text is parsed a second time, because the first attempt may have failed before "log" was
    // reached. This document goes away on return, so the path is copied out as an ordinary string.
    JsonDocument document;
    const json& root = document.value;
    JsonError readError;
    // Text that is not JSON, or whose root is no object, gives an empty result and no error; the
    // caller already has one to report.
    if (!ReadJson(jsonText, document.value, readError) || !root.is_object()) return {};
    auto log = root.find("log");
    return log != root.end() && log->is_string() ? Plain(log->get_ref<const SecretString&>()) : std::string();
}

// Empties a configuration, its secrets wiped first (a short one lives inside
// the object and is not freed but overwritten).
void Reset(Config& config) {
    // The order matters: assigning the new Config first would let go of the old texts before they
    // are overwritten.
    WipeSecrets(config);
    config = Config();
}

}  // namespace

// Reset relies on this list, so a new secret in Config has to be added here. That includes secrets
// inside the books, which are as many as the file names.
void WipeSecrets(Config& config) {
    WipeString(config.logon.password);
    WipeString(config.smtp.password);
    WipeString(config.smtp.oauth2.clientSecret);
    WipeString(config.smtp.oauth2.privateKey);
    for (ConfiguredBook& book : config.books) WipeString(book.directory.password);
}

// A remark for the administrator, not an error: ParseConfig sets smtpIgnored when it skips the
// block. Empty when there is nothing to say.
std::string UnusedSettings(const Config& config) {
    return config.smtpIgnored ? "the \"smtp\" block is not read: the transport is \"outbox\"" : std::string();
}

bool IsLoopbackHost(const std::string& host) {
    // These forms are compared exactly, so "LOCALHOST" does not count. "[IPv6:::1]" is how SMTP
    // writes the address ::1 as a literal.
    if (host == "localhost" || host == "::1" || host == "[::1]" || host == "[IPv6:::1]") return true;
    // 127.0.0.0/8 as four decimal numbers without leading zeros: the resolver
    // reads "0127.0.0.1" as octal (87.0.0.1) and "127.1" as 127.0.0.1, so any
    // other form is no loopback address here. The addresses the resolver
    // gives are checked again before connecting (Connect).
    const std::string text = host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2)
                                                                                         : host;
    unsigned parts[4] = {}, n = 0;
    size_t digits = 0;
    for (char c : text + ".") {
        if (c == '.') {
            if (digits == 0 || n == 4) return false;
            ++n, digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3 && !(digits == 1 && parts[n] == 0)) {
            parts[n] = parts[n] * 10 + static_cast<unsigned>(c - '0');
            ++digits;
        } else {
            return false;
        }
    }
    return n == 4 && parts[0] == 127 && parts[1] <= 255 && parts[2] <= 255 && parts[3] <= 255;
}

bool ParseConfig(const std::string& jsonText, Config& config, std::string& error) {
    // Starts from the defaults, so a key missing from this text does not keep the value of an
    // earlier configuration, whose secrets are wiped as well.
    Reset(config);
    JsonDocument document;  // wipes its texts, the right password among them, when it goes
    const json& root = document.value;
    try {
        JsonError readError;
        if (!ReadJson(jsonText, document.value, readError)) {
            error = PlaceText(readError.place) + "not valid JSON: " + readError.what;
            // No second Reset is needed here, as nothing has been written to `config` since the
            // first one.
            return false;
        }
        // "configuration" stands for the document as a whole. PathOf drops it, so the place
        // reported is that of the root.
        if (!root.is_object()) Fail("configuration", "must be a JSON object");
        // Comes before any value is read: a mistyped key is reported itself, rather than a
        // complaint that the key it was meant to be is missing.
        OnlyKeys(root, "",
                 {"product", "transport", "smtp", "outbox", "callLog", "log", "eventLog", "logon", "sender", "addressBooks",
                  "failures"});
        if (root.contains("product")) config.product = TextAt(root, "product", "");
        if (root.contains("eventLog"))
            config.eventLog = ChoiceAt<EventLogMode>(
                root, "eventLog", "",
                {{"failures", EventLogMode::Failures}, {"all", EventLogMode::All}, {"none", EventLogMode::None}});
        if (root.contains("transport"))
            config.transport = ChoiceAt<Transport>(root, "transport", "",
                                                   {{"outbox", Transport::Outbox}, {"smtp", Transport::Smtp}});
        // The outbox reads nothing of an "smtp" block: an administrator who
        // starts on the outbox need not mend the server's settings first.
        if (root.contains("smtp") && config.transport == Transport::Smtp) ParseSmtp(ObjectAt(root, "smtp", ""), config.smtp);
        // Only notes that the block is there. Its contents are not looked at, so even one that is
        // no object passes with the outbox; UnusedSettings turns the flag into a remark.
        config.smtpIgnored = root.contains("smtp") && config.transport != Transport::Smtp;
        if (config.transport == Transport::Smtp && !root.contains("smtp"))
            Fail("smtp", "is required when the transport is \"smtp\"");
        if (root.contains("outbox")) config.outbox = Utf8At(root, "outbox", "");
        if (root.contains("callLog")) config.callLog = Utf8At(root, "callLog", "");
        if (root.contains("log")) config.log = Utf8At(root, "log", "");
        if (root.contains("logon")) ParseLogon(ObjectAt(root, "logon", ""), config.logon);
        if (root.contains("sender")) ParseSender(ObjectAt(root, "sender", ""), config);
        if (root.contains("addressBooks")) {
            const json& books = ObjectAt(root, "addressBooks", "");
            if (books.size() > 65535) Fail("addressBooks", "more than 65535 books");  // attribute 98 holds 16 bits
            // The path is built with Key because a book may have any name. "A.B" becomes
            // addressBooks["A.B"], one step for PathOf; joined with a plain dot it would fall
            // apart into A and B.
            for (auto it = books.begin(); it != books.end(); ++it)
                config.books.push_back(ParseBook(Plain(it.key()), it.value(), Key("addressBooks", Plain(it.key()))));
        }
        if (root.contains("failures")) ParseFailures(root.at("failures"), config);
        return true;
    } catch (const ConfigError& e) {
        // The message joins the place, the key path and the reason, but not the value that was
        // refused.
        error = Located(jsonText, e.where, e.what);
    }
    // An allocation that fails goes on to the export, whose status says so.
    Reset(config);
    return false;
}

bool ConfigFilePath(std::string& path, std::string& error) {
    // A host that runs as a service cannot set the variable for one program:
    // then the configuration lies beside the library.
    if (GetEnvironment("VIM32_CONFIG", path) && !path.empty()) return true;
    // Reached when the variable is not set, and also when it is set but empty.
    std::filesystem::path folder;
    if (!LibraryFolder(folder)) {
        error = "VIM32_CONFIG is not set, and the folder of the library cannot be found";
        return false;
    }
    std::u8string beside = (folder / "vim32.json").u8string();
    path.assign(beside.begin(), beside.end());
    // Only the file beside the library is looked for here, so that the message can name both ways
    // to supply one. A path from the variable is returned as it is, and a missing file shows up
    // when it is read.
    if (!std::filesystem::exists(PathFromUtf8(path))) {
        error = "VIM32_CONFIG is not set, and there is no \"" + path + "\" beside the library";
        return false;
    }
    return true;
}

bool LoadConfigFromEnvironment(Config& config, std::string& error) {
    std::string path;
    // When no path is found, or the file cannot be read just below, `config` is left as the caller
    // passed it; ParseConfig is what empties it.
    if (!ConfigFilePath(path, error)) return false;
    std::string text;
    if (!ReadWholeFile(path, text)) {
        error = "cannot read the configuration file \"" + path + "\"";
        return false;
    }
    bool ok = ParseConfig(text, config, error);
    if (ok) {
        // ParseConfig keeps paths as written, so they are resolved here, before a file is opened.
        // Settings that were not given stay empty. The OAuth 2.0 and directory paths follow
        // further down, next to their reads.
        config.smtp.caFile = BesideConfig(config.smtp.caFile, PathFromUtf8(path));
        config.smtp.passwordFile = BesideConfig(config.smtp.passwordFile, PathFromUtf8(path));
        config.smtp.kerberos.keytab = BesideConfig(config.smtp.kerberos.keytab, PathFromUtf8(path));
        config.log = BesideConfig(config.log, PathFromUtf8(path));
        config.callLog = BesideConfig(config.callLog, PathFromUtf8(path));
        config.outbox = BesideConfig(config.outbox, PathFromUtf8(path));
        config.logon.passwordFile = BesideConfig(config.logon.passwordFile, PathFromUtf8(path));
        // `wrong` holds the first failure, and the steps below run only while it is null, so the
        // first problem is the one reported.
        const char* wrong = config.smtp.passwordFile.empty()
                                ? nullptr
                                : ReadSecretLine(config.smtp.passwordFile, config.smtp.password,
                                                 config.smtp.passwordFileShared, &config.plainSecretFiles);
        // Set in advance for the read just above. Each later step replaces it with its own key, so
        // that `where` and `wrong` belong together.
        std::string where = "smtp.passwordFile";
        if (!wrong && !config.logon.passwordFile.empty()) {
            wrong = ReadSecretLine(config.logon.passwordFile, config.logon.password, config.logon.passwordFileShared,
                                   &config.plainSecretFiles);
            where = "logon.passwordFile";
        }
        // This call sets `where` itself, since two files can fail in it.
        if (!wrong && config.smtp.oauth2.enabled) wrong = ReadOAuth2Files(config.smtp.oauth2, PathFromUtf8(path), where);
        for (ConfiguredBook& book : config.books) {
            // Once something is wrong the remaining books are skipped. Otherwise the last line of
            // the loop would put a book's path on an error that came from another file.
            if (wrong || !book.isDirectory) continue;
            DirectorySettings& d = book.directory;
            d.caFile = BesideConfig(d.caFile, PathFromUtf8(path));
            d.passwordFile = BesideConfig(d.passwordFile, PathFromUtf8(path));
            d.kerberos.keytab = BesideConfig(d.kerberos.keytab, PathFromUtf8(path));
            if (!d.passwordFile.empty())
                wrong = ReadSecretLine(d.passwordFile, d.password, d.passwordFileShared, &config.plainSecretFiles);
            // Built like the path in ParseBook, so PathOf finds the key under any book name.
            if (wrong) where = Key("addressBooks", book.name) + ".ldap.passwordFile";
        }
        if (wrong) {
            // The line and column are those of the key that names the secret file; nothing of that
            // file's contents is in the message.
            error = Located(text, where, wrong);
            // Also wipes the secrets that were read successfully before the one that failed.
            Reset(config);
            ok = false;
        }
    }
    // Must come after the Config has been emptied, which would clear the path again, and before
    // the text is wiped. A configuration that is refused thus still names its log; when the text
    // is not JSON the path stays empty.
    if (!ok) config.log = BesideConfig(LogNamedIn(text), PathFromUtf8(path));
    WipeString(text);  // it holds the right password
    if (!ok) error = "\"" + path + "\": " + error;
    return ok;
}

}  // namespace vim32
