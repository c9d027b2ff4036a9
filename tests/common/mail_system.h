// A vim32 mail system with a session open, for the address-book model's tests
// and benchmark: the configuration (through vim32_fixture) with the given
// address books, vim32 loaded, the plug-in's VIM table bound to it and a
// session opened. The call log tells which VIM calls an operation made.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/common/vim32_fixture.h"
#include "contracts/vim_api.h"

namespace testing_support {

struct BookEntry {
    std::string name;
    std::string sortKey;  // empty: the name
};

class BookSession {
public:
    // `books` is the JSON object of "addressBooks"; `product` what the mail
    // system answers ("NOTES" or "CCMAIL"); `failures` the JSON list of
    // injected failures. Without `callLog` no call is written down (timing).
    explicit BookSession(const std::string& books, const std::string& product = "NOTES",
                         const std::string& failures = "[]", bool callLog = true);
    ~BookSession();
    BookSession(const BookSession&) = delete;
    BookSession& operator=(const BookSession&) = delete;

    bool ok() const { return session_ != 0; }
    // The configuration, outbox and call log behind the session.
    const vim32_fixture::MailSystem& Mail() const { return mail_; }
    VIMSession session() const { return session_; }

    // The VIM functions called since the last MarkCalls, in order; and the
    // whole lines of the call log, arguments included.
    std::vector<std::string> CallsSinceMark() const;
    std::vector<std::string> CallLinesSinceMark() const;
    void MarkCalls();

private:
    vim32_fixture::MailSystem mail_;
    HMODULE library_ = nullptr;
    VIMSession session_ = 0;
    size_t mark_ = 0;
};

// JSON of a listed book.
std::string ListedBook(const std::vector<BookEntry>& entries);
// JSON of a generated book of `count` entries "<prefix> <n>".
std::string GeneratedBook(long count, const std::string& prefix = "Person");
// How many of `calls` are to `name`.
size_t CountCalls(const std::vector<std::string>& calls, const std::string& name);

}  // namespace testing_support
