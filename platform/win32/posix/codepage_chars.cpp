// The character functions of ANSI text: lead bytes, stepping by characters and
// case. They follow Wine: CharNextA steps over a lead byte and its trail byte
// (never over a NUL), CharPrevA walks forward from the start of the text, and
// the case functions convert to UTF-16 in the code page, map the case there and
// convert back into the same bytes.
#include <cstring>
#include <vector>

#include "codepage.h"
#include "codepages.h"
#include "kernel.h"

namespace {

bool IsLead(UINT codePage, char c) {
    UINT page = Win32ResolveCodePage(codePage);
    return page && Win32IsLeadByte(page, static_cast<unsigned char>(c));
}

LPSTR Next(UINT codePage, LPCSTR current) {
    if (!*current) return const_cast<LPSTR>(current);
    if (IsLead(codePage, current[0]) && current[1]) return const_cast<LPSTR>(current + 2);
    return const_cast<LPSTR>(current + 1);
}

// The character that ends just before `current`: the last start of a
// character, walking from `start`, that lies before it. A NUL ends the walk.
LPSTR Previous(UINT codePage, LPCSTR start, LPCSTR current) {
    while (*start && start < current) {
        LPCSTR next = Next(codePage, start);
        if (next >= current) break;
        start = next;
    }
    return const_cast<LPSTR>(start);
}

// The simple case mapping of the characters that code page 1252 holds: ASCII,
// Latin-1 and the four letter pairs 1252 places between 0x80 and 0x9F.
WCHAR ToLower(WCHAR c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return WCHAR(c + 0x20);
    if (c == 0x0160 || c == 0x0152 || c == 0x017D) return WCHAR(c + 1);
    if (c == 0x0178) return 0x00FF;
    return c;
}
WCHAR ToUpper(WCHAR c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return WCHAR(c - 0x20);
    if (c == 0x0161 || c == 0x0153 || c == 0x017E) return WCHAR(c - 1);
    if (c == 0x00FF) return 0x0178;
    return c;
}

// The text in UTF-16 with its case folded (to lower case), through the ANSI
// code page; false when the code page does not convert.
bool Folded(LPCSTR text, std::vector<WCHAR>* folded) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return false;
    folded->resize(n);
    MultiByteToWideChar(CP_ACP, 0, text, -1, folded->data(), n);
    for (WCHAR& c : *folded) c = ToLower(c);
    return true;
}

// The double-byte code pages do not convert yet: their ASCII letters are
// mapped, whole characters stepped over, and double-byte letters left as they
// are.
DWORD MapAsciiCase(UINT page, LPSTR text, DWORD length, bool upper) {
    for (DWORD i = 0; i < length; ++i) {
        if (Win32IsLeadByte(page, static_cast<unsigned char>(text[i])) && i + 1 < length && text[i + 1]) {
            ++i;
            continue;
        }
        WCHAR c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) text[i] = char(upper ? ToUpper(c) : ToLower(c));
    }
    return length;
}

// Maps the case of `length` bytes in place through UTF-16, as Wine does; the
// count of bytes written back, 0 when the text does not convert.
DWORD MapCase(LPSTR text, DWORD length, bool upper) {
    if (!text || length == 0) return 0;
    UINT page = Win32ResolveCodePage(CP_ACP);
    if (page != 1252 && page != CP_UTF8) return MapAsciiCase(page, text, length, upper);
    int wideCount = MultiByteToWideChar(CP_ACP, 0, text, int(length), nullptr, 0);
    if (wideCount <= 0) return 0;
    std::vector<WCHAR> wide(wideCount);
    MultiByteToWideChar(CP_ACP, 0, text, int(length), wide.data(), wideCount);
    for (WCHAR& c : wide) c = upper ? ToUpper(c) : ToLower(c);
    int written = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideCount, text, int(length), nullptr, nullptr);
    return written > 0 ? DWORD(written) : 0;
}

}  // namespace

extern "C" {

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) { return IsLead(codePage, char(testChar)); }
BOOL IsDBCSLeadByte(BYTE testChar) { return IsLead(CP_ACP, char(testChar)); }

LPSTR CharNextA(LPCSTR current) { return Next(CP_ACP, current); }
LPSTR CharPrevA(LPCSTR start, LPCSTR current) { return Previous(CP_ACP, start, current); }
LPSTR CharNextExA(WORD codePage, LPCSTR current, DWORD) { return Next(codePage, current); }
LPSTR CharPrevExA(WORD codePage, LPCSTR start, LPCSTR current, DWORD) {
    return Previous(codePage, start, current);
}

// Case-blind equality as Wine's for the letters of the ANSI code page, compared
// in UTF-16. The order of unequal texts is the order of their folded UTF-16
// units, not Wine's linguistic order, and the linguistic equalities (sharp s
// and "ss", ignored soft hyphens) are not made. Until the double-byte code
// pages convert, their ASCII letters fold and the two bytes of a double-byte
// character are compared as they are.
int lstrcmpiA(LPCSTR a, LPCSTR b) {
    a = a ? a : "";
    b = b ? b : "";
    std::vector<WCHAR> x, y;
    if (Folded(a, &x) && Folded(b, &y)) {
        for (size_t i = 0;; ++i) {
            if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
            if (!x[i]) return 0;
        }
    }
    UINT page = Win32ResolveCodePage(CP_ACP);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        bool lead = Win32IsLeadByte(page, *p) && p[1];
        int cp = ToLower(*p), cq = ToLower(*q);
        if (lead && cp == cq) {  // the same lead byte: compare the trail bytes as they are
            ++p;
            ++q;
            cp = *p;
            cq = *q;
        }
        if (cp != cq) return cp < cq ? -1 : 1;
        if (!*p) return 0;
    }
}

DWORD CharLowerBuffA(LPSTR text, DWORD length) { return MapCase(text, length, false); }
DWORD CharUpperBuffA(LPSTR text, DWORD length) { return MapCase(text, length, true); }

}  // extern "C"
