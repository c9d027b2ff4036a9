// The mail system's configuration is outside input: any text is either refused
// with a message or gives books whose matches are the entries that really
// match, the first one after the given index in book order, as a plain walk
// over the book finds them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "text/case_folding.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Matches(const std::u32string& foldedName, const std::u32string& foldedText, bool whole) {
    if (whole) return foldedName == foldedText;
    return foldedName.compare(0, foldedText.size(), foldedText) == 0 && foldedName.size() >= foldedText.size();
}

void CheckBook(const vim32::AddressBook& book, const std::string& text) {
    const uint64_t n = book.size() < 300 ? book.size() : 300;
    for (uint64_t i = 1; i < n; ++i)
        Check(vim32::CompareFolded(vim32::Folded(book.SortKey(i - 1)), vim32::Folded(book.SortKey(i))) <= 0);
    if (book.size() > 300) return;
    const std::u32string folded = vim32::Folded(text);
    for (bool whole : {true, false}) {
        for (int64_t after = -1; after < static_cast<int64_t>(n); after += 1 + static_cast<int64_t>(n) / 7) {
            uint64_t found = 0;
            bool matched = book.MatchName(folded, whole, after, found);
            uint64_t expected = n;
            for (uint64_t i = static_cast<uint64_t>(after + 1); i < n; ++i)
                if (Matches(vim32::Folded(book.Name(i)), folded, whole)) {
                    expected = i;
                    break;
                }
            Check(matched == (expected < n));
            if (matched) Check(found == expected);
        }
    }
    if (!folded.empty()) {
        uint64_t found = 0;
        if (book.MatchFirstLetter(folded[0], -1, found)) {
            const std::u32string key = vim32::Folded(book.SortKey(found));
            Check(!key.empty() && key[0] == folded[0]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first line is a text to match; the rest is the configuration.
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string text = newline == std::string::npos ? std::string() : input.substr(0, newline);
    std::string json = newline == std::string::npos ? input : input.substr(newline + 1);
    vim32::Config config;
    std::string error;
    if (!vim32::ParseConfig(json, config, error)) {
        Check(!error.empty());
        return 0;
    }
    for (const vim32::ConfiguredBook& book : config.books) CheckBook(book.list, text);
    return 0;
}
