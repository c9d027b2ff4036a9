#include "books/address_book.h"

#include <algorithm>
#include <cstdio>

#include "text/ansi_text.h"
#include "text/case_folding.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

// The first j in [0, n) for which `before(j)` is false, when `before` is true
// for a leading run of j and false after it.
template <typename Before>
uint64_t PartitionPoint(uint64_t n, Before before) {
    uint64_t lo = 0, hi = n;
    while (lo < hi) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (before(mid)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool StartsWith(std::u32string_view text, std::u32string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string SevenDigits(uint64_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07llu", static_cast<unsigned long long>(n));
    return digits;
}

// Whether the calling process's code page can show the entry.
bool Shown(const BookEntry& e) {
    std::string ansi;
    return Utf8ToAnsi(e.name, ansi) && Utf8ToAnsi(std::string_view(e.sortKey).substr(0, Utf8Length(e.sortKey, 0)), ansi);
}

}  // namespace

AddressBook AddressBook::FromEntries(std::string bookName, std::vector<BookEntry> entries) {
    AddressBook book;
    book.bookName_ = std::move(bookName);
    book.entries_.reserve(entries.size());
    for (BookEntry& e : entries) {
        if (!Shown(e)) {
            ++book.leftOut_;
            continue;
        }
        Stored s;
        s.foldedName = Folded(e.name);
        s.foldedKey = Folded(e.sortKey);
        s.entry = std::move(e);
        book.entries_.push_back(std::move(s));
    }
    std::stable_sort(book.entries_.begin(), book.entries_.end(), [](const Stored& a, const Stored& b) {
        return CompareFolded(a.foldedKey, b.foldedKey) < 0;
    });
    book.nameOrder_.resize(book.entries_.size());
    for (uint32_t i = 0; i < book.nameOrder_.size(); ++i) book.nameOrder_[i] = i;
    std::stable_sort(book.nameOrder_.begin(), book.nameOrder_.end(), [&](uint32_t a, uint32_t b) {
        return CompareFolded(book.entries_[a].foldedName, book.entries_[b].foldedName) < 0;
    });
    for (uint32_t i = 0; i < book.nameOrder_.size(); ++i)
        if (book.nameOrder_[i] != i) book.nameOrderIsBookOrder_ = false;
    return book;
}

AddressBook AddressBook::Generated(std::string bookName, uint64_t count, std::string prefix) {
    AddressBook book;
    book.bookName_ = std::move(bookName);
    book.generated_ = true;
    book.generatedCount_ = count;
    book.prefix_ = std::move(prefix);
    return book;
}

std::string AddressBook::Name(uint64_t index) const {
    if (!generated_) return entries_[index].entry.name;
    return prefix_ + " " + SevenDigits(index + 1);
}

std::string AddressBook::Address(uint64_t index) const {
    if (!generated_) return entries_[index].entry.address;
    std::string address = prefix_ + "." + SevenDigits(index + 1) + "@example.com";
    for (char& c : address)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return address;
}

std::string AddressBook::SortKey(uint64_t index) const {
    if (!generated_) return entries_[index].entry.sortKey;
    return Name(index);
}

std::u32string_view AddressBook::FoldedNameInNameOrder(uint64_t j, std::u32string& scratch) const {
    if (!generated_) return entries_[nameOrder_[j]].foldedName;
    return scratch = Folded(Name(j));
}

uint64_t AddressBook::BookIndexInNameOrder(uint64_t j) const {
    return generated_ ? j : nameOrder_[j];
}

std::u32string_view AddressBook::FoldedKey(uint64_t index, std::u32string& scratch) const {
    if (!generated_) return entries_[index].foldedKey;
    return scratch = Folded(Name(index));
}

bool AddressBook::MatchName(std::u32string_view wanted, bool wholeName, int64_t after, uint64_t& found) const {
    const uint64_t n = size();
    std::u32string scratch;
    uint64_t lo =
        PartitionPoint(n, [&](uint64_t j) { return CompareFolded(FoldedNameInNameOrder(j, scratch), wanted) < 0; });
    uint64_t hi = PartitionPoint(n, [&](uint64_t j) {
        std::u32string_view name = FoldedNameInNameOrder(j, scratch);
        if (wholeName) return CompareFolded(name, wanted) <= 0;
        return CompareFolded(name, wanted) < 0 || StartsWith(name, wanted);
    });
    const uint64_t first = static_cast<uint64_t>(after + 1);
    if (generated_ || nameOrderIsBookOrder_) {
        uint64_t candidate = std::max(lo, first);
        if (candidate >= hi) return false;
        found = candidate;
        return true;
    }
    bool any = false;
    for (uint64_t j = lo; j < hi; ++j) {
        uint64_t index = BookIndexInNameOrder(j);
        if (index >= first && (!any || index < found)) {
            found = index;
            any = true;
        }
    }
    return any;
}

bool AddressBook::MatchFirstLetter(char32_t folded, int64_t after, uint64_t& found) const {
    const std::u32string wanted(1, folded);
    const uint64_t n = size();
    std::u32string scratch;
    uint64_t lo = PartitionPoint(n, [&](uint64_t i) { return CompareFolded(FoldedKey(i, scratch), wanted) < 0; });
    uint64_t hi = PartitionPoint(n, [&](uint64_t i) {
        std::u32string_view key = FoldedKey(i, scratch);
        return CompareFolded(key, wanted) < 0 || StartsWith(key, wanted);
    });
    uint64_t candidate = std::max(lo, static_cast<uint64_t>(after + 1));
    if (candidate >= hi) return false;
    found = candidate;
    return true;
}

}  // namespace vim32
