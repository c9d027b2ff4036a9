// Comparisons that ignore case, for every script: texts are compared as
// Unicode code points after the simple case folding of each (A and a, Ä and ä,
// Ж and ж, Ω and ω are the same), so that an address book sorts and matches
// alike in every code page. Folding never changes the number of characters,
// so a folded prefix is the prefix of the folded text.
#pragma once
#include <string>
#include <string_view>

namespace vim32 {

char32_t FoldCase(char32_t c);
// The folded code points of a UTF-8 text; a malformed byte counts as U+FFFD.
std::u32string Folded(std::string_view utf8);
// Three-way comparison of two folded texts, by code point.
int CompareFolded(std::u32string_view a, std::u32string_view b);
bool EqualIgnoringCase(std::string_view utf8a, std::string_view utf8b);

}  // namespace vim32
