// Text in the ANSI code page of the process, taken by whole characters.
//
// The plug-in's texts are in the ANSI code page (GetACP()): single-byte (1250,
// 1251, 1252, ...), double-byte (932, 936, 949, 950: a lead byte and a trail
// byte that may be 0x5C "\", 0x7C "|" or a letter) or UTF-8 (65001). Every scan
// and every cut of such text goes through these functions, so that nothing
// splits a character or reads a trail byte as a character of its own.
//
// A double-byte character is what CharNextA takes: a lead byte and the byte
// after it, whatever that byte is (not the NUL). CharNextA knows no UTF-8
// sequences (Windows steps by single bytes there), so UTF-8 is stepped by its
// own rule: a lead byte and the continuation bytes it announces; a byte that
// starts no complete sequence is a character of its own.
#pragma once
#include <cstddef>

// The character after the one at `p`; at the NUL, `p` itself.
const char* NextCharacter(const char* p);
inline char* NextCharacter(char* p) { return const_cast<char*>(NextCharacter(static_cast<const char*>(p))); }

// True when the character at `p` is the one byte `c` (an ASCII character such
// as '\\', ';' or ' '), not a byte of a character of several bytes.
bool IsCharacter(const char* p, char c);

// The byte length of the longest start of `text` that ends between two
// characters and takes at most `limit` bytes: the whole text when it is
// shorter. Only what it needs of the text is read.
size_t CharacterCut(const char* text, size_t limit);

// The last character of `text` that is the single byte `c`, or null.
const char* FindLastCharacter(const char* text, char c);

