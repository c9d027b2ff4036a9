#include "tests/dialogs/mail_system.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "vim/vim_binding.h"

namespace testing_support {

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The VIM function a call-log line names: its first word that begins with "VIM".
std::string CallName(const std::string& line) {
    size_t at = line.find("VIM");
    if (at == std::string::npos) return "";
    size_t end = at;
    while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end]))) ++end;
    return line.substr(at, end - at);
}

}  // namespace

std::string ListedBook(const std::vector<BookEntry>& entries) {
    std::string json = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const BookEntry& e = entries[i];
        std::string address;
        for (char c : e.name) address += c == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (i) json += ",";
        json += "{\"name\":" + JsonString(e.name) + ",\"address\":" + JsonString(address + "@example.com");
        if (!e.sortKey.empty()) json += ",\"sortKey\":" + JsonString(e.sortKey);
        json += "}";
    }
    return json + "]";
}

std::string GeneratedBook(long count, const std::string& prefix) {
    return "{\"generate\":" + std::to_string(count) + ",\"prefix\":" + JsonString(prefix) + "}";
}

size_t CountCalls(const std::vector<std::string>& calls, const std::string& name) {
    size_t n = 0;
    for (const std::string& call : calls) n += call == name;
    return n;
}

MailSystem::MailSystem(const std::string& books, const std::string& product, const std::string& failures) {
    std::filesystem::path config = folder_.path() / "vim32.json";
    std::string json = "{\"product\":" + JsonString(product) +
                       ",\"outbox\":" + JsonString((folder_.path() / "outbox").string()) +
                       ",\"callLog\":" + JsonString((folder_.path() / "calls.log").string()) +
                       ",\"addressBooks\":" + books + ",\"failures\":" + failures + "}";
    WriteFile(config, json);
    SetEnv("VIM32_CONFIG", config.string());

    library_ = LoadLibraryA("vim32.dll");
    if (!library_) return;
#define BIND(name, params) Vim.name = reinterpret_cast<name##Fn>(reinterpret_cast<void*>(GetProcAddress(library_, #name)));
    VIM_FUNCTIONS(BIND)
#undef BIND
    if (!Vim.VIMInitialize || Vim.VIMInitialize() != VIM_STATUS_SUCCESS) return;
    char answer[256] = {};
    Vim.VIMQueryCapability(VIM_CAP_PRODUCT_NAME, sizeof answer, answer);
    CcMailFlag = std::string(answer) == "CCMAIL";
    VIMSession session = 0;
    if (Vim.VIMOpenSession(nullptr, nullptr, nullptr, VIM_SESSION_VERSION, VIM_SESSION_CHARSET, &session) ==
        VIM_STATUS_SUCCESS)
        session_ = session;
    MarkCalls();
}

MailSystem::~MailSystem() {
    if (session_) Vim.VIMCloseSession(session_);
    if (library_) {
        if (Vim.VIMTerminate) Vim.VIMTerminate();
        FreeLibrary(library_);
    }
    Vim = VimEntryPoints{};
    CcMailFlag = 0;
}

std::vector<std::string> MailSystem::CallsSinceMark() const {
    std::vector<std::string> calls;
    std::filesystem::path log = folder_.path() / "calls.log";
    if (!std::filesystem::exists(log)) return calls;
    std::istringstream lines(ReadFile(log));
    std::string line;
    size_t number = 0;
    while (std::getline(lines, line)) {
        if (number++ < mark_) continue;
        std::string name = CallName(line);
        if (!name.empty()) calls.push_back(name);
    }
    return calls;
}

void MailSystem::MarkCalls() {
    mark_ = 0;
    std::filesystem::path log = folder_.path() / "calls.log";
    if (!std::filesystem::exists(log)) return;
    std::istringstream lines(ReadFile(log));
    std::string line;
    while (std::getline(lines, line)) ++mark_;
}

}  // namespace testing_support
