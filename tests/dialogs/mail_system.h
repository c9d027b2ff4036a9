// A vim32 mail system for the address-book tests: writes its configuration
// with the given address books into a temporary folder, loads vim32, binds the
// plug-in's VIM table to it and opens a session. The call log tells which VIM
// calls an operation made.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/common/test_support.h"
#include "vim/vim_api.h"

namespace testing_support {

struct BookEntry {
    std::string name;
    std::string sortKey;  // empty: the name
};

// `books` is the JSON object of "addressBooks"; `product` the name the mail
// system gives ("NOTES" or "CCMAIL").
class MailSystem {
public:
    explicit MailSystem(const std::string& books, const std::string& product = "NOTES",
                        const std::string& failures = "[]");
    ~MailSystem();
    MailSystem(const MailSystem&) = delete;
    MailSystem& operator=(const MailSystem&) = delete;

    bool ok() const { return session_ != 0; }
    VIMSession session() const { return session_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    // The VIM calls made since the last MarkCalls, one name per call.
    std::vector<std::string> CallsSinceMark() const;
    void MarkCalls();

private:
    TempDir folder_;
    HMODULE library_ = nullptr;
    VIMSession session_ = 0;
    size_t mark_ = 0;
};

// JSON of a listed book.
std::string ListedBook(const std::vector<BookEntry>& entries);
// JSON of a generated book of `count` entries "<prefix> <n>".
std::string GeneratedBook(long count, const std::string& prefix = "Person");
// The call names of `calls` equal to `name`.
size_t CountCalls(const std::vector<std::string>& calls, const std::string& name);

}  // namespace testing_support
