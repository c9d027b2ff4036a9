// The texts of the VIM calls: in the ANSI code page of the calling process
// (GetACP(): 1252 on an English or German Windows, 932 on a Japanese one,
// 65001 where Windows runs in UTF-8). vim32 holds every text in UTF-8 and
// converts at the interface, through UTF-16 as Windows converts:
// MultiByteToWideChar and WideCharToMultiByte. A text is never changed on the
// way: a byte sequence that is no character of the code page, or a character
// that the code page cannot hold (no best-fit, no default character), fails
// the conversion instead.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vim32 {

// GetACP(): the code page of every text the VIM calls pass.
unsigned CallerCodePage();

// Caller's text to UTF-8; false when it is not text of the code page. The
// intermediate UTF-16 is wiped, so a password can pass (the caller wipes the
// result).
bool AnsiToUtf8(std::string_view ansi, std::string& utf8);
// UTF-8 to the caller's code page; false when a character has no exact form
// in it.
bool Utf8ToAnsi(std::string_view utf8, std::string& ansi);
// A text to be read (an explanation), not to travel: in the caller's code
// page, each character without a form there as \uXXXX (\UXXXXXXXX beyond
// the BMP) and each byte that is not UTF-8 as \xHH, cut to whole pieces of at
// most `maxBytes` bytes.
std::string Utf8ToAnsiShown(std::string_view utf8, size_t maxBytes);
// The longest run of whole characters from the start of `utf8` whose ANSI form
// takes at most `maxBytes` bytes, in ANSI (for a caller's buffer that cannot
// hold all of a text). The text must convert as a whole.
std::string Utf8ToAnsiWithin(std::string_view utf8, size_t maxBytes);

}  // namespace vim32
