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

// Puts texts one after another into a buffer of `size` bytes (NUL included),
// each whole or cut between two characters; after a cut nothing more goes in.
// The buffer is NUL-terminated after every Put.
class CharacterWriter {
public:
    CharacterWriter(char* out, size_t size) : out_(out), room_(size ? size - 1 : 0) {
        if (size) out_[0] = '\0';
    }
    // `length` bytes of `text`; a text that must be cut is read up to its NUL.
    void Put(const char* text, size_t length);
    bool full() const { return full_; }

private:
    char* out_;
    size_t room_;
    size_t used_ = 0;
    bool full_ = false;
};

// The last character of `text` that is the single byte `c`, or null.
const char* FindLastCharacter(const char* text, char c);

// The byte length of the character at `p` (0 at the NUL).
inline size_t CharacterLength(const char* p) { return static_cast<size_t>(NextCharacter(p) - p); }

// True when the characters at `a` and `b` are the same when case is ignored:
// both as Windows maps case (CharLowerBuffW on their UTF-16 form, which is what
// CharLowerBuffA does through the code page). A byte sequence that the code
// page does not read as a character matches only the same bytes.
bool SameCharacterIgnoringCase(const char* a, const char* b);

// True when the byte `c` is a whole character of the ANSI code page by itself:
// any byte of a single-byte code page, a byte that is no lead byte in a
// double-byte one, an ASCII byte in UTF-8.
bool IsWholeCharacter(char c);

// The ASCII letter "a" to "z" that `text` starts with, folded to lower case,
// or 0 when its first character is anything else (a letter of several bytes
// among them).
char LeadingAsciiLetter(const char* text);
