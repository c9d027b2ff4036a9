// The character functions of ANSI text: lead bytes, stepping by characters and
// case. They follow Wine: CharNextA steps over a lead byte and its trail byte
// (never over a NUL), CharPrevA walks forward from the start of the text, and
// the case functions convert to UTF-16 in the code page, map the case there and
// convert back into the same bytes.
#include <cstring>
#include <vector>

#include "codepage.h"
#include "codepage_tables.h"
#include "codepages.h"
#include "kernel.h"

namespace {

// The table whose lead bytes stepping uses: null for UTF-8, a single-byte or an
// unknown code page, which have none.
const CodePageTable* LeadBytesOf(UINT codePage) { return Win32CodePageTable(Win32ResolveCodePage(codePage)); }

bool IsLead(const CodePageTable* table, char c) { return table && table->IsLead(static_cast<unsigned char>(c)); }

LPSTR Next(const CodePageTable* table, LPCSTR current) {
    if (!*current) return const_cast<LPSTR>(current);
    if (IsLead(table, current[0]) && current[1]) return const_cast<LPSTR>(current + 2);
    return const_cast<LPSTR>(current + 1);
}

// The character that ends just before `current`: the last start of a
// character, walking from `start`, that lies before it. A NUL ends the walk.
LPSTR Previous(const CodePageTable* table, LPCSTR start, LPCSTR current) {
    while (*start && start < current) {
        LPCSTR next = Next(table, start);
        if (next >= current) break;
        start = next;
    }
    return const_cast<LPSTR>(start);
}

// The text in UTF-16 with its case folded (to lower case), through the ANSI
// code page; false when the code page does not convert.
bool Folded(LPCSTR text, std::vector<WCHAR>* folded) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return false;
    folded->resize(n);
    MultiByteToWideChar(CP_ACP, 0, text, -1, folded->data(), n);
    for (WCHAR& c : *folded) c = Win32LowerCase(c);
    return true;
}

// Maps the case of `length` bytes in place through UTF-16, as Wine does; the
// count of bytes written back, 0 when the text does not convert.
DWORD MapCase(LPSTR text, DWORD length, bool upper) {
    if (!text || length == 0) return 0;
    int wideCount = MultiByteToWideChar(CP_ACP, 0, text, int(length), nullptr, 0);
    if (wideCount <= 0) return 0;
    std::vector<WCHAR> wide(wideCount);
    MultiByteToWideChar(CP_ACP, 0, text, int(length), wide.data(), wideCount);
    for (WCHAR& c : wide) c = upper ? Win32UpperCase(c) : Win32LowerCase(c);
    int written = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideCount, text, int(length), nullptr, nullptr);
    return written > 0 ? DWORD(written) : 0;
}

}  // namespace

std::string Win32SlashedPath(const char* text) {
    std::string slashed;
    const CodePageTable* table = LeadBytesOf(CP_ACP);
    for (const char* p = text ? text : ""; *p;) {
        const char* next = Next(table, p);
        if (next - p == 1 && *p == '\\')
            slashed += '/';
        else
            slashed.append(p, next);
        p = next;
    }
    return slashed;
}

std::string Win32FoldedName(const std::string& name) {
    std::vector<WCHAR> folded;
    if (!Folded(name.c_str(), &folded)) return name;
    return std::string(reinterpret_cast<const char*>(folded.data()), (folded.size() - 1) * sizeof(WCHAR));
}

extern "C" {

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) { return IsLead(LeadBytesOf(codePage), char(testChar)); }
BOOL IsDBCSLeadByte(BYTE testChar) { return IsLead(LeadBytesOf(CP_ACP), char(testChar)); }

LPSTR CharNextA(LPCSTR current) { return Next(LeadBytesOf(CP_ACP), current); }
LPSTR CharPrevA(LPCSTR start, LPCSTR current) { return Previous(LeadBytesOf(CP_ACP), start, current); }
LPSTR CharNextExA(WORD codePage, LPCSTR current, DWORD) { return Next(LeadBytesOf(codePage), current); }
LPSTR CharPrevExA(WORD codePage, LPCSTR start, LPCSTR current, DWORD) {
    return Previous(LeadBytesOf(codePage), start, current);
}

// Case-blind equality as Wine's for the letters of the ANSI code page, compared
// in UTF-16. The order of unequal texts is the order of their folded UTF-16
// units, not Wine's linguistic order, and the linguistic equalities (sharp s
// and "ss", ignored soft hyphens) are not made.
int lstrcmpiA(LPCSTR a, LPCSTR b) {
    std::vector<WCHAR> x, y;
    if (!Folded(a ? a : "", &x) || !Folded(b ? b : "", &y)) return 0;
    for (size_t i = 0;; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
        if (!x[i]) return 0;
    }
}

DWORD CharLowerBuffA(LPSTR text, DWORD length) { return MapCase(text, length, false); }
DWORD CharUpperBuffA(LPSTR text, DWORD length) { return MapCase(text, length, true); }

DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
    if (!text) return 0;
    for (DWORD i = 0; i < length; ++i) text[i] = Win32LowerCase(text[i]);
    return length;
}
DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
    if (!text) return 0;
    for (DWORD i = 0; i < length; ++i) text[i] = Win32UpperCase(text[i]);
    return length;
}

}  // extern "C"
