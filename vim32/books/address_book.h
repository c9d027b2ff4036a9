// An address book of the mail system: entries kept in sort-key order (ignoring
// case, case_folding.h), which is the book's order for enumeration, for entry
// indexes and for the order in which matches are returned. A book is either a
// list of entries or generated: "<prefix> <n>" for n from 1, computed on
// demand so that a book of millions of entries costs no memory per entry.
//
// A listed book holds the entries that the calling process's code page can
// show (ansi_text.h): an entry whose name, or the first character of whose
// sort key, has no form in that code page is left out of the book, since the
// caller could neither show it nor type it; leftOut() counts them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vim32 {

struct BookEntry {
    std::string name;     // UTF-8
    std::string address;  // ASCII
    std::string sortKey;  // UTF-8; the name when the configuration gives none
};

class AddressBook {
public:
    static constexpr uint64_t kMaxGenerated = 9999999;  // seven digits

    // Sorts the entries; entries whose sort keys are equal keep their order.
    static AddressBook FromEntries(std::string bookName, std::vector<BookEntry> entries);
    static AddressBook Generated(std::string bookName, uint64_t count, std::string prefix);

    const std::string& bookName() const { return bookName_; }  // UTF-8
    uint64_t size() const { return generated_ ? generatedCount_ : entries_.size(); }
    uint64_t leftOut() const { return leftOut_; }

    // Index < size(). Texts in UTF-8.
    std::string Name(uint64_t index) const;
    std::string Address(uint64_t index) const;
    std::string SortKey(uint64_t index) const;

    // The first entry in book order after index `after` (-1: from the start)
    // whose folded name equals `folded` (wholeName) or begins with it.
    // O(log n) to find the names that match; the next one in book order is then
    // found at once when the names are in book order (generated books, and
    // lists whose sort keys are their names), else among the k matching names.
    bool MatchName(std::u32string_view folded, bool wholeName, int64_t after, uint64_t& found) const;
    // The first entry after `after` whose sort key begins with the folded letter.
    bool MatchFirstLetter(char32_t folded, int64_t after, uint64_t& found) const;

private:
    struct Stored {
        BookEntry entry;
        std::u32string foldedName;
        std::u32string foldedKey;
    };

    // Views of the stored folded texts; a generated book's are computed into
    // `scratch`.
    std::u32string_view FoldedNameInNameOrder(uint64_t j, std::u32string& scratch) const;
    uint64_t BookIndexInNameOrder(uint64_t j) const;
    std::u32string_view FoldedKey(uint64_t index, std::u32string& scratch) const;

    std::string bookName_;
    bool generated_ = false;
    uint64_t generatedCount_ = 0;
    uint64_t leftOut_ = 0;
    std::string prefix_;
    std::vector<Stored> entries_;        // in book order
    std::vector<uint32_t> nameOrder_;    // book indexes in name order
    bool nameOrderIsBookOrder_ = true;
};

}  // namespace vim32
