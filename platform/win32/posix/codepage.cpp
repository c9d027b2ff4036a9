#include "codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codepage_best_fit.h"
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

UINT ansiCodePage = InitialAnsiCodePage();

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Windows-1252 bytes 0x80 to 0x9F. Every other byte stands for the code point
// of its own value; so do the five bytes the code page leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char16_t Cp1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// The 1252 byte of a character, or -1 when the code page has none.
int UnicodeToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

// The byte Windows writes in place of a character that 1252 cannot hold, or -1.
int BestFitCp1252(char16_t c) {
    const BestFitEntry* end = std::end(kCp1252BestFit);
    const BestFitEntry* found = std::lower_bound(
        std::begin(kCp1252BestFit), end, c,
        [](const BestFitEntry& entry, char16_t value) { return entry.character < value; });
    return found != end && found->character == c ? found->byte : -1;
}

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

}  // namespace

bool Win32SetAnsiCodePage(UINT codePage) {
    if (!IsKnownCodePage(codePage)) return false;
    ansiCodePage = codePage;
    return true;
}

UINT Win32ResolveCodePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return ansiCodePage;
    return IsKnownCodePage(codePage) ? codePage : 0;
}

// The lead-byte ranges that GetCPInfo gives for the double-byte code pages.
bool Win32IsLeadByte(UINT page, unsigned char byte) {
    switch (page) {
        case 932:
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:
        case 949:
        case 950:
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return false;
    }
}

extern "C" {

UINT GetACP() { return ansiCodePage; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
    if (!CheckCommonArguments(multiByte, multiByteCount, wide, wideCount)) return 0;
    UINT page = Win32ResolveCodePage(codePage);
    if (page != 1252 && page != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 ignores every flag but MB_ERR_INVALID_CHARS. For 1252 this layer
    // refuses the two it does not implement instead of converting differently.
    DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((flags & ~known) || (page == 1252 && (flags & (MB_COMPOSITE | MB_USEGLYPHCHARS)))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (multiByteCount < 0) multiByteCount = static_cast<int>(std::strlen(multiByte)) + 1;

    const unsigned char* in = reinterpret_cast<const unsigned char*>(multiByte);
    Output<WCHAR> out{wide, wideCount};
    bool invalidFound = false;
    if (page == 1252) {
        // Every byte of 1252 has a character, so none is invalid.
        for (int i = 0; i < multiByteCount; ++i) out.Put(Cp1252ToUnicode(in[i]));
    } else {
        for (int i = 0; i < multiByteCount;) {
            Decoded d = DecodeUtf8(in + i, multiByteCount - i);
            i += d.length;
            invalidFound |= !d.valid;
            if (d.codePoint >= 0x10000) {
                char32_t v = d.codePoint - 0x10000;
                WCHAR pair[2] = {WCHAR(0xD800 + (v >> 10)), WCHAR(0xDC00 + (v & 0x3FF))};
                out.Put(pair, 2);
            } else {
                out.Put(WCHAR(d.codePoint));
            }
        }
    }
    return Finish(out, invalidFound, (flags & MB_ERR_INVALID_CHARS) != 0);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar) {
    if (!CheckCommonArguments(wide, wideCount, multiByte, multiByteCount)) return 0;
    UINT page = Win32ResolveCodePage(codePage);
    if (page != 1252 && page != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 ignores every flag but WC_ERR_INVALID_CHARS, and the default
    // character; 1252 ignores WC_ERR_INVALID_CHARS. For 1252 this layer refuses
    // the composition flags it does not implement.
    DWORD known = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                  WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    DWORD composition = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK;
    if ((flags & ~known) || (page == 1252 && (flags & composition))) {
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
    if (page == 1252) {
        char fallback = defaultChar ? *defaultChar : '?';
        bool usedDefault = false;
        bool bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
        for (int i = 0; i < wideCount; ++i) {
            int byte = UnicodeToCp1252(wide[i]);
            if (byte < 0 && bestFit) byte = BestFitCp1252(wide[i]);
            if (byte < 0) usedDefault = true;
            out.Put(byte < 0 ? fallback : char(byte));
        }
        if (usedDefaultChar) *usedDefaultChar = usedDefault;
    } else {
        if (usedDefaultChar) *usedDefaultChar = FALSE;
        for (int i = 0; i < wideCount; ++i) {
            char32_t c = wide[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wideCount && wide[i + 1] >= 0xDC00 &&
                wide[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                invalidFound = true;  // a lone surrogate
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
            out.Put(bytes, n);
        }
    }
    return Finish(out, invalidFound, (flags & WC_ERR_INVALID_CHARS) != 0);
}

}  // extern "C"
