#include "codepage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codepage_tables.h"
#include "codepages.h"
#include "kernel.h"
#include "test_hooks.h"

namespace {

// Whether the layer has the code page (not CP_ACP or another alias).
bool IsKnownCodePage(UINT page) {
    switch (page) {
        case 932: case 936: case 949: case 950:
        case 1250: case 1251: case 1252:
        case CP_UTF8:
            return true;
        default:
            return false;
    }
}

// 1252, as on an English system, unless VIMDEST_ANSI_CODE_PAGE names another
// code page the layer has: a whole program (a host run from a script, say) can
// then run as on a Japanese or a UTF-8 system. Another value is not taken.
UINT InitialAnsiCodePage() {
    const char* named = std::getenv("VIMDEST_ANSI_CODE_PAGE");
    if (!named || !*named) return 1252;
    char* end = nullptr;
    unsigned long page = std::strtoul(named, &end, 10);
    if (*end || !IsKnownCodePage(UINT(page))) {
        std::fprintf(stderr, "VIMDEST_ANSI_CODE_PAGE=%s is not a code page this layer has; using 1252\n", named);
        return 1252;
    }
    return UINT(page);
}

// Taken on first use, so that a module's static initializer that converts text
// already finds it.
UINT& AnsiCodePage() {
    static UINT page = InitialAnsiCodePage();
    return page;
}

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Collects output units: counts them when there is no buffer (a size query),
// otherwise writes them and notes when the buffer is too small.
template <typename Unit>
struct Output {
    Unit* buffer;
    int capacity;
    int count = 0;
    bool overflow = false;

    // Puts `n` units at once, or none of them when they do not fit.
    void Put(const Unit* units, int n) {
        if (buffer) {
            if (overflow || capacity - count < n) {
                overflow = true;
                return;
            }
            std::memcpy(buffer + count, units, sizeof(Unit) * n);
        }
        count += n;
    }
    void Put(Unit unit) { Put(&unit, 1); }
};

// One character decoded from UTF-8: its code point, or kReplacementCharacter
// for an ill-formed sequence; `length` is the number of bytes taken. As Wine
// decodes: a byte that cannot start a sequence is one replacement; a sequence cut
// short by a byte that is not a continuation byte (or by the end) is one
// replacement up to that byte; a second byte that is a continuation byte outside
// the range its lead allows (overlong forms, surrogates, beyond U+10FFFF) is
// taken with the lead as one replacement.
struct Decoded {
    char32_t codePoint;
    int length;
    bool valid;
};

Decoded DecodeUtf8(const unsigned char* s, int available) {
    unsigned char lead = s[0];
    if (lead < 0x80) return {lead, 1, true};
    int trailing;
    char32_t codePoint;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {kReplacementCharacter, 1, false};
    }
    int length = 1;
    for (int i = 1; i <= trailing; ++i) {
        if (length >= available) return {kReplacementCharacter, length, false};
        unsigned char byte = s[i];
        if (byte < 0x80 || byte > 0xBF) return {kReplacementCharacter, length, false};
        if (i == 1 && (byte < low || byte > high)) return {kReplacementCharacter, 2, false};
        codePoint = (codePoint << 6) | (byte & 0x3F);
        ++length;
    }
    return {codePoint, length, true};
}

bool CheckCommonArguments(const void* source, int sourceCount, const void* destination,
                          int destinationCount) {
    if (!source || sourceCount == 0 || (!destination && destinationCount) ||
        destinationCount < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// The count a finished conversion returns: its units, or 0 with the reason.
template <typename Unit>
int Finish(const Output<Unit>& out, bool invalidFound, bool failOnInvalid) {
    if (invalidFound && failOnInvalid) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return out.count;
}

void DecodeUtf8Text(const unsigned char* in, int count, Output<WCHAR>* out, bool* invalidFound) {
    for (int i = 0; i < count;) {
        Decoded d = DecodeUtf8(in + i, count - i);
        i += d.length;
        *invalidFound |= !d.valid;
        if (d.codePoint >= 0x10000) {
            char32_t v = d.codePoint - 0x10000;
            WCHAR pair[2] = {WCHAR(0xD800 + (v >> 10)), WCHAR(0xDC00 + (v & 0x3FF))};
            out->Put(pair, 2);
        } else {
            out->Put(WCHAR(d.codePoint));
        }
    }
}

// As Wine decodes a code page: a lead byte takes the next byte whatever it is,
// unless that is a NUL or there is none; it then stands alone for the default
// character. A sequence is invalid when it decodes to the default character
// without being the default character's own bytes, or is a lead byte alone;
// so is a single byte that stands for a private-use character (932's 0xA0,
// 936's 0xFF), which a pair of bytes may (the user-defined characters).
void DecodeTableText(const CodePageTable& table, const unsigned char* in, int count, Output<WCHAR>* out,
                     bool* invalidFound) {
    uint16_t defaultBytes = table.Encode(table.defaultWide);
    for (int i = 0; i < count; ++i) {
        uint16_t bytes = in[i];
        if (table.IsLead(in[i])) {
            if (i + 1 < count && in[i + 1]) {
                bytes = uint16_t(in[i] << 8 | in[i + 1]);
                ++i;
            } else {
                *invalidFound = true;
                out->Put(table.defaultWide);
                continue;
            }
        }
        WCHAR c = table.Decode(bytes);
        if (c == table.defaultWide && bytes != defaultBytes) *invalidFound = true;
        if (bytes <= 0xFF && c >= 0xE000 && c <= 0xF8FF) *invalidFound = true;
        out->Put(c);
    }
}

void EncodeUtf8Text(const WCHAR* wide, int count, Output<char>* out, bool* invalidFound) {
    for (int i = 0; i < count; ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *invalidFound = true;  // a lone surrogate
            c = kReplacementCharacter;
        }
        char bytes[4];
        int n;
        if (c < 0x80) {
            bytes[0] = char(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = char(0xC0 | (c >> 6));
            bytes[1] = char(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = char(0xE0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            n = 3;
        } else {
            bytes[0] = char(0xF0 | (c >> 18));
            bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = char(0x80 | (c & 0x3F));
            n = 4;
        }
        out->Put(bytes, n);
    }
}

void PutBytes(Output<char>* out, uint16_t bytes) {
    if (bytes > 0xFF) {
        char two[2] = {char(bytes >> 8), char(bytes & 0xFF)};
        out->Put(two, 2);
    } else {
        out->Put(char(bytes));
    }
}

// As Wine encodes a code page: each UTF-16 unit gets the bytes of its table
// entry, a best-fit byte among them. The default character takes its place
// when the entry is the code page's "?" for another character, or, with
// WC_NO_BEST_FIT_CHARS, whenever the entry does not decode back to the unit.
// A caller's default character of two bytes is written whole in a double-byte
// code page.
void EncodeTableText(const CodePageTable& table, DWORD flags, const WCHAR* wide, int count,
                     LPCCH defaultChar, Output<char>* out, BOOL* usedDefault) {
    const uint16_t codePageDefault = '?';
    uint16_t fallback = codePageDefault;
    if (defaultChar) {
        unsigned char first = static_cast<unsigned char>(defaultChar[0]);
        unsigned char second = static_cast<unsigned char>(defaultChar[1]);
        fallback = table.leadBlock && first && second ? uint16_t(first << 8 | second) : first;
    }
    bool noBestFit = (flags & WC_NO_BEST_FIT_CHARS) != 0;
    *usedDefault = FALSE;
    for (int i = 0; i < count; ++i) {
        uint16_t bytes = table.Encode(wide[i]);
        if ((noBestFit || bytes == codePageDefault) && table.Decode(bytes) != wide[i]) {
            bytes = fallback;
            *usedDefault = TRUE;
        }
        PutBytes(out, bytes);
    }
}

}  // namespace

bool Win32SetAnsiCodePage(UINT codePage) {
    if (!IsKnownCodePage(codePage)) return false;
    AnsiCodePage() = codePage;
    return true;
}

UINT Win32ResolveCodePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return AnsiCodePage();
    return IsKnownCodePage(codePage) ? codePage : 0;
}

extern "C" {

UINT GetACP() { return AnsiCodePage(); }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
    if (!CheckCommonArguments(multiByte, multiByteCount, wide, wideCount)) return 0;
    UINT page = Win32ResolveCodePage(codePage);
    const CodePageTable* table = Win32CodePageTable(page);
    if (!table && page != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 ignores every flag but MB_ERR_INVALID_CHARS. For the other code
    // pages this layer refuses the two it does not implement instead of
    // converting differently.
    DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((flags & ~known) || (table && (flags & (MB_COMPOSITE | MB_USEGLYPHCHARS)))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (multiByteCount < 0) multiByteCount = static_cast<int>(std::strlen(multiByte)) + 1;

    const unsigned char* in = reinterpret_cast<const unsigned char*>(multiByte);
    Output<WCHAR> out{wide, wideCount};
    bool invalidFound = false;
    if (table)
        DecodeTableText(*table, in, multiByteCount, &out, &invalidFound);
    else
        DecodeUtf8Text(in, multiByteCount, &out, &invalidFound);
    return Finish(out, invalidFound, (flags & MB_ERR_INVALID_CHARS) != 0);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar) {
    if (!CheckCommonArguments(wide, wideCount, multiByte, multiByteCount)) return 0;
    UINT page = Win32ResolveCodePage(codePage);
    const CodePageTable* table = Win32CodePageTable(page);
    if (!table && page != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 ignores every flag but WC_ERR_INVALID_CHARS, and the default
    // character; the other code pages ignore WC_ERR_INVALID_CHARS. For them
    // this layer refuses the composition flags it does not implement.
    DWORD known = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                  WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    DWORD composition = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK;
    if ((flags & ~known) || (table && (flags & composition))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (wideCount < 0) {
        wideCount = 0;
        while (wide[wideCount]) ++wideCount;
        ++wideCount;
    }

    Output<char> out{multiByte, multiByteCount};
    bool invalidFound = false;
    BOOL usedDefault = FALSE;
    if (table)
        EncodeTableText(*table, flags, wide, wideCount, defaultChar, &out, &usedDefault);
    else
        EncodeUtf8Text(wide, wideCount, &out, &invalidFound);
    if (usedDefaultChar) *usedDefaultChar = usedDefault;
    return Finish(out, invalidFound, (flags & WC_ERR_INVALID_CHARS) != 0);
}

}  // extern "C"
