// What the vim32 tests share: the library with VIM initialized over a
// configuration, a logged-on session and open address books.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/common/vim32_fixture.h"
#include "tests/vim32/vim32_library.h"

// A book of seven listed entries whose sort keys differ from some names, so
// that book order (by sort key) and name order differ. Book order:
//   0 Zoe Adams (Adams Zoe), 1 alan brown, 2 Anna Baker, 3 Jürgen Müller,
//   4 John Smith (Smith John), 5 Mary Ann Smith (Smith Mary Ann), 6 Smithers Waylon
inline const char* kListedBooks = R"({
  "addressBooks": {
    "VIM_PUBLIC": [
      {"name": "Mary Ann Smith", "address": "mary.smith@example.com", "sortKey": "Smith Mary Ann"},
      {"name": "John Smith", "address": "john.smith@example.com", "sortKey": "Smith John"},
      {"name": "Anna Baker", "address": "anna.baker@example.com"},
      {"name": "Smithers Waylon", "address": "waylon@example.com"},
      {"name": "J\u00fcrgen M\u00fcller", "address": "juergen@example.com"},
      {"name": "alan brown", "address": "alan.brown@example.com"},
      {"name": "Zoe Adams", "address": "zoe.adams@example.com", "sortKey": "Adams Zoe"}
    ],
    "VIM_PRIVATE": {"generate": 1000, "prefix": "Person"}
  }
})";

class Vim32Session {
public:
    explicit Vim32Session(const std::string& config) : mail(config) {
        if (!vim.module) return;
        initialized = vim.VIMInitialize() == VIM_STATUS_SUCCESS;
        if (initialized) opened = vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session) == 0;
    }
    ~Vim32Session() {
        for (int i = 0; i < openBooks; ++i) vim.VIMCloseAddressBook(books[i]);
        if (opened) vim.VIMCloseSession(session);
        if (initialized) vim.VIMTerminate();
    }
    bool ready() const { return vim.module && initialized && opened; }

    VIMAddressBook Book(const char* name) {
        VIMAddressBook book = 0;
        EXPECT_EQ(vim.VIMOpenAddressBook(session, name, &book), VIM_STATUS_SUCCESS) << name;
        if (openBooks < 4) books[openBooks++] = book;
        return book;
    }

    vim32_fixture::MailSystem mail;
    Vim32Library vim;
    bool initialized = false, opened = false;
    VIMSession session = 0;

private:
    VIMAddressBook books[4] = {};
    int openBooks = 0;
};

inline VIMPosition ZeroPosition() {
    VIMPosition p;
    std::memset(p.bytes, 0, sizeof p.bytes);
    return p;
}

inline bool SamePosition(const VIMPosition& a, const VIMPosition& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// An entry as name resolution makes it: attribute 98 and 73 read from the book.
inline VIMAddressEntry EntryNamed(Vim32Session& s, VIMAddressBook book, const char* name) {
    VIMAddressEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.bookTag = 55;
    entry.displayTag = 55;
    VIMPosition position = ZeroPosition();
    EXPECT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, name, 36, &position, nullptr), 0) << name;
    VIMAttributeDescriptor d[2] = {{98, 8, entry.attribute98}, {73, 1024, entry.entryName}};
    EXPECT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 2, d), 0) << name;
    return entry;
}
