// What the ANSI code page does with every character, as text: the same calls
// on both targets, so that a dump from the POSIX layer and one from Wine can be
// compared line by line. One line per case:
//
//   lead LL                       a lead byte
//   mb BYTES -> UNITS [invalid]   MultiByteToWideChar of one byte that is no
//                                 lead byte, of a lead byte alone, and of a
//                                 lead byte with each byte after it;
//                                 "invalid" when MB_ERR_INVALID_CHARS fails it
//   wc UNIT -> BYTES [default] / BYTES [default]
//                                 WideCharToMultiByte of each UTF-16 unit,
//                                 without flags / with WC_NO_BEST_FIT_CHARS
//   case BYTES -> LOWER UPPER EQ  CharLowerBuffA and CharUpperBuffA of a valid
//                                 character that one of them changes, and
//                                 whether lstrcmpiA finds the three equal
//   wcase UNIT -> LOWER UPPER     CharLowerBuffW and CharUpperBuffW of each
//                                 UTF-16 unit that one of them changes
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/win32.h"

namespace codepage_dump {

inline std::string Hex(const unsigned char* bytes, int n) {
    std::string out;
    char digits[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        out += digits;
    }
    return out;
}

inline std::string Units(const WCHAR* units, int n) {
    std::string out;
    char digits[6];
    for (int i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%s%04X", i ? " " : "", unsigned(units[i]));
        out += digits;
    }
    return out;
}

// The decoded units of `bytes`, and whether MB_ERR_INVALID_CHARS refuses them.
inline std::string DecodeLine(const unsigned char* bytes, int n, bool* valid) {
    const char* text = reinterpret_cast<const char*>(bytes);
    WCHAR wide[4];
    int count = MultiByteToWideChar(CP_ACP, 0, text, n, wide, 4);
    *valid = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, n, nullptr, 0) > 0;
    return "mb " + Hex(bytes, n) + " -> " + Units(wide, count) + (*valid ? "" : " invalid") + "\n";
}

// The case line of one valid character, or nothing when its case is its own.
inline std::string CaseLine(const unsigned char* bytes, int n) {
    char lower[3] = {}, upper[3] = {}, original[3] = {};
    for (int i = 0; i < n; ++i) lower[i] = upper[i] = original[i] = char(bytes[i]);
    CharLowerBuffA(lower, DWORD(n));
    CharUpperBuffA(upper, DWORD(n));
    std::string l = Hex(reinterpret_cast<unsigned char*>(lower), n);
    std::string u = Hex(reinterpret_cast<unsigned char*>(upper), n);
    std::string o = Hex(bytes, n);
    if (l == o && u == o) return "";
    bool equal = lstrcmpiA(original, lower) == 0 && lstrcmpiA(original, upper) == 0;
    return "case " + o + " -> " + l + " " + u + (equal ? " equal" : " unequal") + "\n";
}

inline std::string EncodeResult(WCHAR unit, DWORD flags) {
    char out[4];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, flags, &unit, 1, out, 4, nullptr, &usedDefault);
    return Hex(reinterpret_cast<unsigned char*>(out), n) + (usedDefault ? " default" : "");
}

inline std::string Dump() {
    std::string dump;
    for (int b = 0; b < 256; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        bool valid;
        if (!IsDBCSLeadByte(byte)) {
            dump += DecodeLine(&byte, 1, &valid);
            if (valid && b) dump += CaseLine(&byte, 1);
            continue;
        }
        dump += "lead " + Hex(&byte, 1) + "\n";
        dump += DecodeLine(&byte, 1, &valid);
        for (int t = 0; t < 256; ++t) {
            unsigned char pair[2] = {byte, static_cast<unsigned char>(t)};
            dump += DecodeLine(pair, 2, &valid);
            if (valid && t) dump += CaseLine(pair, 2);
        }
    }
    for (unsigned u = 0; u < 0x10000; ++u) {
        WCHAR unit = WCHAR(u);
        dump += "wc " + Units(&unit, 1) + " -> " + EncodeResult(unit, 0) + " / " +
                EncodeResult(unit, WC_NO_BEST_FIT_CHARS) + "\n";
    }
    for (unsigned u = 1; u < 0x10000; ++u) {
        WCHAR lower = WCHAR(u), upper = WCHAR(u);
        CharLowerBuffW(&lower, 1);
        CharUpperBuffW(&upper, 1);
        if (lower == WCHAR(u) && upper == WCHAR(u)) continue;
        WCHAR unit = WCHAR(u);
        dump += "wcase " + Units(&unit, 1) + " -> " + Units(&lower, 1) + " " + Units(&upper, 1) + "\n";
    }
    return dump;
}

// FNV-1a, 64 bits: a short name for a dump.
inline uint64_t Digest(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace codepage_dump
