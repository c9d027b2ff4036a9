// An address book served by an LDAP directory, browsed by position with
// Virtual List View over server-side sorting: one connection and one VLV
// context per open book, the context ID sent back with every request, and one
// window of entries kept, so that reading entry after entry inside it asks the
// server nothing. Each call asks the server at most one request, but for a
// name search the server cut at its own size limit, which is read on as a
// sorted list, window by window, on a connection of its own.
//
// Positions: "V32P", the book's number (32 bits), the entry's index + 1 (32
// bits) and a hash of its DN (32 bits), so that reading the entry at a
// position finds out when the directory has put another person there. A name
// search's matches are "V32M", the book's number, the match's number + 1 and
// the search's number.
//
// An entry whose name has no form in the caller's code page is shown by its
// mail address (ASCII), so that it keeps its place in the server's count; the
// mail itself carries the real name.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "books/book_view.h"
#include "directory/directory_connection.h"

namespace vim32 {

// Entries of directories given to callers with attribute 98, each once: the
// recipient of a message is the entry that was shown, whatever the directory
// does later.
class DirectoryRecipients {
public:
    struct Recipient {
        std::string name;     // UTF-8
        std::string address;  // as the directory gives it
    };
    uint32_t Add(size_t book, const std::string& dn, const std::string& name, const std::string& address);
    const Recipient* Find(size_t book, uint64_t number) const;

private:
    std::vector<std::pair<size_t, Recipient>> recipients_;
    std::map<std::pair<size_t, std::string>, uint32_t> byDn_;
};

// Connects and binds at once, so that VIMOpenAddressBook reports what stands
// in the way; the status's words are kept with Fail().
VIMSTATUS OpenDirectoryBook(const DirectorySettings& settings, size_t bookNumber, DirectoryRecipients& recipients,
                            std::unique_ptr<BookView>& out);

// The number of requests sent to directories in this process (the
// benchmark's and tests' count of the cost of each VIM call).
uint64_t DirectoryRequests();

}  // namespace vim32
