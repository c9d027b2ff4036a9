#include "tests/common/mail_system.h"

#include <algorithm>
#include <cctype>

#include "tests/common/test_support.h"
#include "base/vim_entry_points.h"

namespace testing_support {

namespace {

std::string Config(const std::string& books, const std::string& product, const std::string& failures,
                   bool callLog) {
    std::string json = "{\"product\":" + JsonString(product) + ",\"addressBooks\":" + books +
                       ",\"failures\":" + failures;
    if (!callLog) json += ",\"callLog\":\"\"";
    return json + "}";
}

}  // namespace

std::string ListedBook(const std::vector<BookEntry>& entries) {
    std::string json = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const BookEntry& e = entries[i];
        std::string address;
        for (char c : e.name)
            if (std::isalnum(static_cast<unsigned char>(c))) address += static_cast<char>(std::tolower(c));
        if (i) json += ",";
        json += "{\"name\":" + JsonString(e.name) + ",\"address\":" + JsonString(address + std::to_string(i) + "@example.com");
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

BookSession::BookSession(const std::string& books, const std::string& product, const std::string& failures,
                         bool callLog)
    : mail_(Config(books, product, failures, callLog)) {
    library_ = LoadLibraryA(vim32_fixture::LibraryPath().c_str());
    if (!library_) return;
    BindVimFunctions(library_, Vim);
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

BookSession::~BookSession() {
    if (session_) Vim.VIMCloseSession(session_);
    if (library_) {
        if (Vim.VIMTerminate) Vim.VIMTerminate();
        FreeLibrary(library_);
    }
    Vim = VimEntryPoints{};
    CcMailFlag = 0;
}

std::vector<std::string> BookSession::CallLinesSinceMark() const {
    std::vector<std::string> all = mail_.CallLog();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end());
}

std::vector<std::string> BookSession::CallsSinceMark() const {
    std::vector<std::string> names;
    for (const std::string& line : CallLinesSinceMark()) names.push_back(line.substr(0, line.find('(')));
    return names;
}

void BookSession::MarkCalls() { mark_ = mail_.CallLog().size(); }

}  // namespace testing_support
