#include "base/ansi_text.h"

#include <cstring>

#include "platform/win32/win32.h"

namespace {

// The bytes of the UTF-8 sequence at `p`: 1 for ASCII and for a byte that
// starts no complete sequence (a stray continuation byte, a cut sequence).
size_t Utf8SequenceLength(const unsigned char* p) {
    size_t length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                  : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 1;
    for (size_t i = 1; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 1;
    return length;
}

}  // namespace

const char* NextCharacter(const char* p) {
    if (!*p) return p;
    if (GetACP() == CP_UTF8) return p + Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p));
    return CharNextA(p);
}

bool IsCharacter(const char* p, char c) { return *p == c && NextCharacter(p) == p + 1; }

size_t CharacterCut(const char* text, size_t limit) {
    const char* end = text;
    for (;;) {
        const char* next = NextCharacter(end);
        if (next == end || static_cast<size_t>(next - text) > limit) return static_cast<size_t>(end - text);
        end = next;
    }
}

void CharacterWriter::Put(const char* text, size_t length) {
    if (full_) return;
    const size_t room = room_ - used_;
    if (length > room) {
        length = CharacterCut(text, room);
        full_ = true;
    }
    if (length == 0) return;  // a buffer of no bytes is never written
    std::memcpy(out_ + used_, text, length);
    used_ += length;
    out_[used_] = '\0';
}

const char* FindLastCharacter(const char* text, char c) {
    const char* found = nullptr;
    for (const char* p = text; *p; p = NextCharacter(p))
        if (IsCharacter(p, c)) found = p;
    return found;
}

namespace {
// The UTF-16 form of one character, lower-cased; 0 units when the code page
// does not read the bytes as a character.
int LowerCaseUnits(const char* p, WCHAR (&units)[2]) {
    int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, p, static_cast<int>(CharacterLength(p)), units, 2);
    if (count > 0) CharLowerBuffW(units, static_cast<DWORD>(count));
    return count > 0 ? count : 0;
}
}  // namespace

bool SameCharacterIgnoringCase(const char* a, const char* b) {
    const size_t length = CharacterLength(a);
    if (length == CharacterLength(b) && std::memcmp(a, b, length) == 0) return true;
    WCHAR x[2], y[2];
    const int count = LowerCaseUnits(a, x);
    return count > 0 && LowerCaseUnits(b, y) == count && std::memcmp(x, y, sizeof(WCHAR) * count) == 0;
}

bool IsWholeCharacter(char c) {
    if (GetACP() == CP_UTF8) return static_cast<unsigned char>(c) < 0x80;
    return !IsDBCSLeadByte(static_cast<BYTE>(c));
}

char LeadingAsciiLetter(const char* text) {
    if (CharacterLength(text) != 1) return 0;  // empty, or a character of several bytes
    char c = text[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return c >= 'a' && c <= 'z' ? c : 0;
}
