#include "platform/vim32/config.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/vim32/system.h"
#include "platform/vim32/vim32_functions.h"

namespace vim32 {

namespace {

using json = nlohmann::json;

// Raised inside the parser only and turned into the error text; nothing of it
// leaves ParseConfig.
struct ConfigError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw ConfigError{where + ": " + what};
}

void OnlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> keys) {
    std::set<std::string> allowed(keys.begin(), keys.end());
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!allowed.count(it.key())) Fail(where, "unknown key \"" + it.key() + "\"");
}

const json& ObjectAt(const json& parent, const char* key, const std::string& where) {
    const json& value = parent.at(key);
    if (!value.is_object()) Fail(where + "." + key, "must be an object");
    return value;
}

std::string Utf8At(const json& parent, const char* key, const std::string& where) {
    const json& value = parent.at(key);
    if (!value.is_string()) Fail(where + "." + key, "must be a text");
    return value.get<std::string>();
}

// A text of the configuration, UTF-8 as the file has it (the parser takes
// nothing else); the VIM calls convert it to the caller's code page.
std::string TextAt(const json& parent, const char* key, const std::string& where) {
    std::string text = Utf8At(parent, key, where);
    if (text.find('\0') != std::string::npos) Fail(where + "." + key, "holds a NUL character");
    return text;
}

uint64_t NumberAt(const json& parent, const char* key, const std::string& where, uint64_t low, uint64_t high) {
    const json& value = parent.at(key);
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<uint64_t>() < low ||
        value.get<uint64_t>() > high)
        Fail(where + "." + key, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value.get<uint64_t>();
}

// A mail address as the outbox writes it: printable ASCII, one "@", no blanks
// and none of the characters that delimit an address in a header.
void CheckAddress(const std::string& address, const std::string& where) {
    size_t at = address.find('@');
    bool ok = at != std::string::npos && at > 0 && at + 1 < address.size() && address.find('@', at + 1) == std::string::npos;
    for (char c : address)
        if (c <= 32 || c >= 127 || c == '<' || c == '>' || c == ',' || c == '"' || c == '(' || c == ')' ||
            c == ';' || c == ':' || c == '\\' || c == '[' || c == ']')
            ok = false;
    if (!ok) Fail(where, "\"" + address + "\" is not a mail address");
}

void ParseLogon(const json& logon, LogonConfig& out) {
    const std::string where = "logon";
    OnlyKeys(logon, where, {"require", "password", "loginName", "postOfficePath", "wrongPasswordStatus",
                            "defaultLoginName", "defaultPostOfficePath"});
    if (logon.contains("require")) {
        std::string mode = Utf8At(logon, "require", where);
        if (mode == "none") out.require = LogonMode::None;
        else if (mode == "password") out.require = LogonMode::Password;
        else if (mode == "login") out.require = LogonMode::Login;
        else Fail(where + ".require", "must be \"none\", \"password\" or \"login\", not \"" + mode + "\"");
    }
    if (logon.contains("password")) out.password = TextAt(logon, "password", where);
    if (logon.contains("loginName")) out.loginName = TextAt(logon, "loginName", where);
    if (logon.contains("postOfficePath")) out.postOfficePath = TextAt(logon, "postOfficePath", where);
    if (logon.contains("defaultLoginName")) out.defaultLoginName = TextAt(logon, "defaultLoginName", where);
    if (logon.contains("defaultPostOfficePath"))
        out.defaultPostOfficePath = TextAt(logon, "defaultPostOfficePath", where);
    if (logon.contains("wrongPasswordStatus")) {
        uint64_t status = NumberAt(logon, "wrongPasswordStatus", where, 0, 65535);
        if (status != 23 && status != 11) Fail(where + ".wrongPasswordStatus", "must be 23 or 11");
        out.wrongPasswordStatus = static_cast<uint16_t>(status);
    }
    if (out.require != LogonMode::None && !logon.contains("password"))
        Fail(where + ".password", "is required when a logon needs a password");
    if (out.require == LogonMode::Login && (!logon.contains("loginName") || !logon.contains("postOfficePath")))
        Fail(where, "\"login\" needs loginName and postOfficePath");
}

void ParseSender(const json& sender, Config& out) {
    const std::string where = "sender";
    OnlyKeys(sender, where, {"name", "address"});
    if (sender.contains("name")) out.senderName = TextAt(sender, "name", where);
    if (sender.contains("address")) {
        out.senderAddress = Utf8At(sender, "address", where);
        CheckAddress(out.senderAddress, where + ".address");
    }
}

// A host name or address literal as SMTP and the resolver take it.
void CheckHostName(const std::string& host, const std::string& where) {
    bool ok = !host.empty() && host.size() <= 253;
    for (char c : host)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':' || c == '[' || c == ']' || c == '_'))
            ok = false;
    if (!ok) Fail(where, "\"" + host + "\" is not a host name or address");
}

unsigned SecondsAt(const json& parent, const char* key, const std::string& where) {
    return static_cast<unsigned>(NumberAt(parent, key, where, 1, 3600));
}

void ParseSmtp(const json& smtp, SmtpConfig& out) {
    const std::string where = "smtp";
    OnlyKeys(smtp, where, {"host", "port", "security", "caFile", "user", "passwordFile", "envelopeSender", "ehloName",
                           "timeouts"});
    if (!smtp.contains("host")) Fail(where + ".host", "is required: the submission server's name");
    out.host = Utf8At(smtp, "host", where);
    CheckHostName(out.host, where + ".host");
    if (smtp.contains("security")) {
        std::string security = Utf8At(smtp, "security", where);
        if (security == "starttls") out.security = SmtpSecurity::StartTls;
        else if (security == "tls") out.security = SmtpSecurity::Tls;
        else if (security == "none") out.security = SmtpSecurity::None;
        else Fail(where + ".security", "must be \"starttls\", \"tls\" or \"none\", not \"" + security + "\"");
    }
    out.port = out.security == SmtpSecurity::Tls ? 465 : out.security == SmtpSecurity::None ? 25 : 587;
    if (smtp.contains("port")) out.port = static_cast<uint16_t>(NumberAt(smtp, "port", where, 1, 65535));
    // Without TLS the password and the mail would cross the network readable.
    if (out.security == SmtpSecurity::None && !IsLoopbackHost(out.host))
        Fail(where + ".security", "\"none\" is allowed only to a loopback address (127.0.0.1, ::1, localhost), not to \"" +
                                      out.host + "\"");
    if (smtp.contains("caFile")) out.caFile = Utf8At(smtp, "caFile", where);
    if (smtp.contains("user")) out.user = Utf8At(smtp, "user", where);
    if (smtp.contains("passwordFile")) out.passwordFile = Utf8At(smtp, "passwordFile", where);
    if (out.user.empty() != out.passwordFile.empty())
        Fail(where, "\"user\" and \"passwordFile\" go together: give both for AUTH, or neither");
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
        OnlyKeys(t, at, {"connect", "command", "dataEnd"});
        if (t.contains("connect")) out.connectSeconds = SecondsAt(t, "connect", at);
        if (t.contains("command")) out.commandSeconds = SecondsAt(t, "command", at);
        if (t.contains("dataEnd")) out.dataEndSeconds = SecondsAt(t, "dataEnd", at);
    }
}

AddressBook ParseBook(const std::string& bookName, const json& value, const std::string& where) {
    if (bookName.find('\0') != std::string::npos) Fail(where, "the book's name holds a NUL character");
    if (value.is_object()) {
        OnlyKeys(value, where, {"generate", "prefix"});
        if (!value.contains("generate")) Fail(where, "a generated book needs \"generate\": the number of entries");
        uint64_t count = NumberAt(value, "generate", where, 0, AddressBook::kMaxGenerated);
        std::string prefix = value.contains("prefix") ? TextAt(value, "prefix", where) : std::string("Person");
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
        const std::string at = where + "[" + std::to_string(i) + "]";
        const json& e = value[i];
        if (!e.is_object()) Fail(at, "must be an object with name and address");
        OnlyKeys(e, at, {"name", "address", "sortKey"});
        if (!e.contains("name") || !e.contains("address")) Fail(at, "needs name and address");
        BookEntry entry;
        entry.name = TextAt(e, "name", at);
        if (entry.name.empty()) Fail(at + ".name", "is empty");
        entry.address = Utf8At(e, "address", at);
        CheckAddress(entry.address, at + ".address");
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
        if (FunctionIndex(failure.function) < 0) Fail(at + ".function", "\"" + failure.function + "\" is not a VIM function");
        failure.call = NumberAt(f, "call", at, 1, UINT64_MAX >> 1);
        failure.status = static_cast<uint16_t>(NumberAt(f, "status", at, 0, 65535));
        out.failures.push_back(failure);
    }
}

// A path of the configuration, taken from the configuration file's folder when
// it is relative (a service's working folder is no place to look for it).
std::string BesideConfig(const std::string& path, const std::filesystem::path& configFile) {
    std::filesystem::path p = PathFromUtf8(path);
    if (p.is_absolute() || path.empty()) return path;
    std::u8string full = (configFile.parent_path() / p).u8string();
    return std::string(full.begin(), full.end());
}

// The first line of the password file, without its line break.
bool ReadSmtpPassword(SmtpConfig& smtp, std::string& error) {
    std::string text;
    if (!ReadWholeFile(smtp.passwordFile, text)) {
        error = "smtp.passwordFile: cannot read \"" + smtp.passwordFile + "\"";
        return false;
    }
    size_t end = text.find_first_of("\r\n");
    smtp.password.assign(text, 0, end);
    WipeText(text);
    if (smtp.password.empty()) {
        error = "smtp.passwordFile: \"" + smtp.passwordFile + "\" holds no password on its first line";
        return false;
    }
    return true;
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]" || host == "[IPv6:::1]") return true;
    // 127.0.0.0/8 written as four decimal numbers.
    int parts[4], n = 0;
    char tail;
    if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    for (n = 0; n < 4; ++n)
        if (parts[n] < 0 || parts[n] > 255) return false;
    return parts[0] == 127;
}

void WipeText(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

bool ParseConfig(const std::string& jsonText, Config& config, std::string& error) {
    config = Config();
    json root;
    // The parsed document holds the right password as well.
    struct WipePassword {
        json& root;
        ~WipePassword() {
            if (root.is_object() && root.contains("logon") && root["logon"].is_object() &&
                root["logon"].contains("password") && root["logon"]["password"].is_string())
                WipeText(root["logon"]["password"].get_ref<std::string&>());
        }
    } wipe{root};
    try {
        root = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
        if (!root.is_object()) Fail("configuration", "must be a JSON object");
        OnlyKeys(root, "configuration",
                 {"product", "transport", "smtp", "outbox", "callLog", "logon", "sender", "addressBooks", "failures"});
        if (root.contains("product")) config.product = TextAt(root, "product", "configuration");
        if (root.contains("transport")) {
            std::string transport = Utf8At(root, "transport", "configuration");
            if (transport == "outbox") config.transport = Transport::Outbox;
            else if (transport == "smtp") config.transport = Transport::Smtp;
            else Fail("transport", "must be \"outbox\" or \"smtp\", not \"" + transport + "\"");
        }
        if (root.contains("smtp")) ParseSmtp(ObjectAt(root, "smtp", "configuration"), config.smtp);
        if (config.transport == Transport::Smtp && !root.contains("smtp"))
            Fail("smtp", "is required when the transport is \"smtp\"");
        if (root.contains("outbox")) config.outbox = Utf8At(root, "outbox", "configuration");
        if (root.contains("callLog")) config.callLog = Utf8At(root, "callLog", "configuration");
        if (root.contains("logon")) ParseLogon(ObjectAt(root, "logon", "configuration"), config.logon);
        if (root.contains("sender")) ParseSender(ObjectAt(root, "sender", "configuration"), config);
        if (root.contains("addressBooks")) {
            const json& books = ObjectAt(root, "addressBooks", "configuration");
            if (books.size() > 65535) Fail("addressBooks", "more than 65535 books");  // attribute 98 holds 16 bits
            for (auto it = books.begin(); it != books.end(); ++it)
                config.books.push_back(ParseBook(it.key(), it.value(), "addressBooks[\"" + it.key() + "\"]"));
        }
        if (root.contains("failures")) ParseFailures(root.at("failures"), config);
        return true;
    } catch (const ConfigError& e) {
        error = e.message;
    } catch (const json::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    config = Config();
    return false;
}

bool LoadConfigFromEnvironment(Config& config, std::string& error) {
    std::string path;
    // A host that runs as a service cannot set the variable for one program:
    // then the configuration lies beside the library.
    if (!GetEnvironment("VIM32_CONFIG", path) || path.empty()) {
        std::filesystem::path folder;
        if (!LibraryFolder(folder)) {
            error = "VIM32_CONFIG is not set, and the folder of the library cannot be found";
            return false;
        }
        std::u8string beside = (folder / "vim32.json").u8string();
        path.assign(beside.begin(), beside.end());
        if (!std::filesystem::exists(PathFromUtf8(path))) {
            error = "VIM32_CONFIG is not set, and there is no \"" + path + "\" beside the library";
            return false;
        }
    }
    std::string text;
    if (!ReadWholeFile(path, text)) {
        error = "cannot read the configuration file \"" + path + "\"";
        return false;
    }
    bool ok = ParseConfig(text, config, error);
    WipeText(text);  // it holds the right password
    if (ok) {
        config.smtp.caFile = BesideConfig(config.smtp.caFile, PathFromUtf8(path));
        config.smtp.passwordFile = BesideConfig(config.smtp.passwordFile, PathFromUtf8(path));
        if (!config.smtp.passwordFile.empty() && !ReadSmtpPassword(config.smtp, error)) {
            WipeText(config.logon.password);
            config = Config();
            ok = false;
        }
    }
    if (!ok) error = "\"" + path + "\": " + error;
    return ok;
}

}  // namespace vim32
