// Texts of the mail system: every text that crosses the VIM interface is in
// the ANSI code page, windows-1252. The configuration is UTF-8 JSON, so its
// texts are converted once when it is read; the rest of vim32 works on bytes.
#pragma once
#include <string>
#include <string_view>

namespace vim32 {

// UTF-8 to windows-1252. False when the text is not UTF-8 or holds a
// character that windows-1252 cannot show.
bool Utf8ToCp1252(std::string_view utf8, std::string& out);
// windows-1252 to UTF-8 (every byte has a character: the five unassigned ones
// map to the C1 controls of the same value, as Windows maps them).
std::string Cp1252ToUtf8(std::string_view text);

// Case folding for comparisons that ignore case: ASCII and the letters of
// windows-1252 that have a lower-case form.
unsigned char FoldCase(unsigned char c);
std::string Folded(std::string_view text);
// Three-way comparison of two already folded texts, byte by byte, unsigned.
int CompareFolded(std::string_view a, std::string_view b);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vim32
