// The conversions and character functions of each ANSI code page give the same
// results on both targets: natively they are our POSIX layer, switched to each
// code page in turn; under Wine they are Wine's, whose ANSI code page comes from
// the locale the test runs in (CTest runs this program once per locale).
// Functions that take the code page as an argument are checked for every code
// page in every run; those that use the ANSI code page only where it is the
// case's code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/platform/ansi_code_page.h"

namespace {

// CTest names the code page each run is meant to have in
// VIMDEST_ANSI_CODE_PAGE (natively the layer takes it from there): a locale
// that does not give it would leave the cases of that code page unchecked.
TEST(CodePageCases, TheRunHasTheCodePageItIsMeantFor) {
    const char* meant = std::getenv("VIMDEST_ANSI_CODE_PAGE");
    if (!meant) GTEST_SKIP() << "no code page named for this run";
    EXPECT_EQ(GetACP(), UINT(std::strtoul(meant, nullptr, 10)));
}

typedef std::vector<WCHAR> Wide;

struct DecodeRow {
    UINT codePage;
    const char* what;
    std::string bytes;
    Wide expected;
    bool valid;  // MB_ERR_INVALID_CHARS takes it
};

const DecodeRow kDecodeRows[] = {
    {932, "0x5C as a trail byte", "\x95\x5C.csv", {0x8868, '.', 'c', 's', 'v'}, true},
    {932, "katakana", "\x83\x5C\x83\x74\x83\x67", {0x30BD, 0x30D5, 0x30C8}, true},
    {932, "half-width katakana", "\xB1", {0xFF71}, true},
    {932, "a lead byte at the end", "a\x95", {'a', 0x30FB}, false},
    {932, "a lead byte takes a byte that is no trail byte", "\x81\x20", {0x30FB}, false},
    {932, "a lead byte before a NUL", std::string("\x81\0a", 3), {0x30FB, 0, 'a'}, false},
    {932, "the default character's own bytes", "\x81\x45", {0x30FB}, true},
    {932, "a single byte for a private-use character", "\xA0", {0xF8F0}, false},
    {932, "a user-defined character", "\xF0\x40", {0xE000}, true},
    {936, "ideographs", "\xD6\xD0\xCE\xC4", {0x4E2D, 0x6587}, true},
    {936, "the euro sign as one byte", "\x80", {0x20AC}, true},
    {936, "0xFF", "\xFF", {0xF8F5}, false},
    {949, "hangul", "\xC7\xD1\xB1\xB9", {0xD55C, 0xAD6D}, true},
    {950, "0x5C as a trail byte", "\xB3\x5C\xA5\x5C", {0x8A31, 0x529F}, true},
    {1250, "Polish letters", "\xA3\xF3\x64\x9F", {0x0141, 0x00F3, 'd', 0x017A}, true},
    {1251, "Cyrillic letters", "\xC6\xE6", {0x0416, 0x0436}, true},
    {1251, "the byte the code page leaves undefined", "\x98", {0x0098}, true},
    {1252, "the euro sign and an undefined byte", "\x80\x81", {0x20AC, 0x0081}, true},
};

Wide Decode(UINT codePage, const std::string& bytes, DWORD flags, int* result) {
    Wide out(16, 0x7777);
    *result = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), out.data(), 16);
    out.resize(*result > 0 ? *result : 0);
    return out;
}

TEST(CodePageCases, MultiByteToWideCharDecodesWholeCharacters) {
    for (const DecodeRow& row : kDecodeRows) {
        AnsiCodePage ansi(row.codePage);
        for (UINT codePage : {row.codePage, UINT(CP_ACP)}) {
            if (codePage == CP_ACP && !ansi.active()) continue;
            int n = 0;
            EXPECT_EQ(Decode(codePage, row.bytes, 0, &n), row.expected) << row.codePage << ": " << row.what;
            EXPECT_EQ(MultiByteToWideChar(codePage, 0, row.bytes.data(), int(row.bytes.size()), nullptr, 0),
                      int(row.expected.size()))
                << row.codePage << ": " << row.what;
            SetLastError(0);
            Decode(codePage, row.bytes, MB_ERR_INVALID_CHARS, &n);
            EXPECT_EQ(n, row.valid ? int(row.expected.size()) : 0) << row.codePage << ": " << row.what;
            if (!row.valid) {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION)) << row.codePage << ": " << row.what;
            }
        }
    }
}

struct EncodeRow {
    UINT codePage;
    const char* what;
    Wide wide;
    DWORD flags;
    const char* defaultChar;
    std::string expected;
    BOOL usedDefault;
};

const EncodeRow kEncodeRows[] = {
    {932, "an ideograph with 0x5C as its trail byte", {0x8868, '.'}, 0, nullptr, "\x95\x5C.", FALSE},
    // Wine's best fit: the yen sign becomes the backslash, e with acute e.
    {932, "best fit", {0x00A5, 0x00E9}, 0, nullptr, "\x5C" "e", FALSE},
    {932, "no best fit", {0x00A5, 0x00E9}, WC_NO_BEST_FIT_CHARS, nullptr, "??", TRUE},
    {932, "no character at all", {0x20AC}, 0, nullptr, "?", TRUE},
    {932, "the caller's default character", {0x20AC, 'a'}, 0, "*", "*a", TRUE},
    {932, "a default character of two bytes", {0x20AC, 'a'}, 0, "\x81\x45", "\x81\x45" "a", TRUE},
    {1252, "a default character of two bytes: its first", {0x4E2D}, 0, "\x81\x45", "\x81", TRUE},
    {932, "a surrogate pair is two units without a character", {0xD83D, 0xDE00}, 0, nullptr, "??", TRUE},
    {932, "WC_ERR_INVALID_CHARS is no error here", {0xD800, 'a'}, WC_ERR_INVALID_CHARS, nullptr, "?a", TRUE},
    {1251, "WC_ERR_INVALID_CHARS is no error here", {0xDC00}, WC_ERR_INVALID_CHARS, nullptr, "?", TRUE},
    {932, "a question mark is no default", {'?'}, WC_NO_BEST_FIT_CHARS, nullptr, "?", FALSE},
    {936, "the euro sign as one byte", {0x20AC, 0x4E2D}, 0, nullptr, "\x80\xD6\xD0", FALSE},
    {949, "L with stroke", {0x0141}, WC_NO_BEST_FIT_CHARS, nullptr, "\xA8\xA9", FALSE},
    {950, "ideographs with 0x5C as their trail byte", {0x8A31, 0x529F}, 0, nullptr, "\xB3\x5C\xA5\x5C",
     FALSE},
    {1250, "Polish letters", {0x0141, 0x017A}, WC_NO_BEST_FIT_CHARS, nullptr, "\xA3\x9F", FALSE},
    {1251, "best fit of a Latin letter", {0x0141}, 0, nullptr, "L", FALSE},
    {1251, "no best fit", {0x0141}, WC_NO_BEST_FIT_CHARS, nullptr, "?", TRUE},
    {1251, "an ideograph", {0x4E2D, 0x0416}, 0, nullptr, "?\xC6", TRUE},
    {1252, "best fit", {0x0100, 0x4E2D}, 0, nullptr, "A?", TRUE},
};

TEST(CodePageCases, WideCharToMultiByteMarksEveryDefaultCharacter) {
    for (const EncodeRow& row : kEncodeRows) {
        AnsiCodePage ansi(row.codePage);
        for (UINT codePage : {row.codePage, UINT(CP_ACP)}) {
            if (codePage == CP_ACP && !ansi.active()) continue;
            char out[16] = {};
            BOOL usedDefault = 7;
            int n = WideCharToMultiByte(codePage, row.flags, row.wide.data(), int(row.wide.size()), out, 16,
                                        row.defaultChar, &usedDefault);
            EXPECT_EQ(std::string(out, n > 0 ? n : 0), row.expected) << row.codePage << ": " << row.what;
            EXPECT_EQ(usedDefault, row.usedDefault) << row.codePage << ": " << row.what;
            EXPECT_EQ(WideCharToMultiByte(codePage, row.flags, row.wide.data(), int(row.wide.size()), nullptr, 0,
                                          row.defaultChar, nullptr),
                      int(row.expected.size()))
                << row.codePage << ": " << row.what;
        }
    }
}

TEST(CodePageCases, ADoubleByteCharacterFitsWholeOrNotAtAll) {
    const WCHAR text[] = {'a', 0x8868};
    char out[4] = {'#', '#', '#', '#'};
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, text, 2, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WideCharToMultiByte(932, 0, text, 2, out, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(out, 3), "a\x95\x5C");
}

struct LeadBytes {
    UINT codePage;
    std::vector<std::pair<int, int>> ranges;  // inclusive
};

const LeadBytes kLeadBytes[] = {
    {932, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {936, {{0x81, 0xFE}}},
    {949, {{0x81, 0xFE}}},
    {950, {{0x81, 0xFE}}},
    {1250, {}},
    {1251, {}},
    {1252, {}},
    {CP_UTF8, {}},
};

bool InRanges(const LeadBytes& page, int byte) {
    for (const auto& range : page.ranges)
        if (byte >= range.first && byte <= range.second) return true;
    return false;
}

TEST(CodePageCases, LeadBytesAreThoseOfTheCodePage) {
    for (const LeadBytes& page : kLeadBytes) {
        AnsiCodePage ansi(page.codePage);
        for (int byte = 0; byte < 256; ++byte) {
            bool expected = InRanges(page, byte);
            EXPECT_EQ(IsDBCSLeadByteEx(page.codePage, BYTE(byte)) != 0, expected)
                << "code page " << page.codePage << ", byte " << byte;
            if (ansi.active()) {
                EXPECT_EQ(IsDBCSLeadByte(BYTE(byte)) != 0, expected)
                    << "ANSI code page " << page.codePage << ", byte " << byte;
            }
        }
    }
}

// A text and where its characters start, up to its end (the NUL after `text`,
// or an embedded NUL where the stepping stops).
struct Steps {
    UINT codePage;
    const char* what;
    std::string text;
    std::vector<int> starts;
};

const Steps kSteps[] = {
    {932, "0x5C as a trail byte", "\x95\x5C.csv", {0, 2, 3, 4, 5, 6}},
    {932, "trail bytes that are letters", "\x83\x41\x83\x5CZ", {0, 2, 4, 5}},
    {932, "half-width katakana and the single bytes 0x80 0xA0 0xFD", "\xB1\x80\xA0\xFD", {0, 1, 2, 3, 4}},
    {932, "a lead byte before the NUL stands alone", "a\x95", {0, 1, 2}},
    {932, "a lead byte takes any byte but NUL", "\x81\x20\xE0\x0A", {0, 2, 4}},
    {936, "two characters, then 0x80 and 0xFF alone", "\xD6\xD0\xCE\xC4\x80\xFF", {0, 2, 4, 5, 6}},
    {949, "hangul", "\xC7\xD1\xB1\xB9!", {0, 2, 4, 5}},
    {950, "0x5C as a trail byte", "\xB3\x5C\xA5\x5C\\", {0, 2, 4, 5}},
    {1250, "single bytes", "\xA3\xB3z", {0, 1, 2, 3}},
    {1251, "single bytes", "\xC6\xE6", {0, 1, 2}},
    {1252, "single bytes", "\xE9\x95\x5C", {0, 1, 2, 3}},
    // As on Windows, UTF-8 has no lead bytes: every byte is stepped alone.
    {CP_UTF8, "single bytes, even in UTF-8", "\xC3\xA9\xE2\x82\xAC", {0, 1, 2, 3, 4, 5}},
    {CP_UTF8, "empty", "", {0}},
};

TEST(CodePageCases, CharNextAndCharPrevStepOverWholeCharacters) {
    for (const Steps& row : kSteps) {
        AnsiCodePage ansi(row.codePage);
        const char* text = row.text.c_str();
        for (size_t i = 0; i < row.starts.size(); ++i) {
            const char* here = text + row.starts[i];
            const char* next = text + row.starts[i + 1 < row.starts.size() ? i + 1 : i];
            const char* previous = text + row.starts[i > 0 ? i - 1 : 0];
            EXPECT_EQ(CharNextExA(WORD(row.codePage), here, 0), next) << row.what << " at " << row.starts[i];
            EXPECT_EQ(CharPrevExA(WORD(row.codePage), text, here, 0), previous)
                << row.what << " at " << row.starts[i];
            if (ansi.active()) {
                EXPECT_EQ(CharNextA(here), next) << row.what << " at " << row.starts[i];
                EXPECT_EQ(CharPrevA(text, here), previous) << row.what << " at " << row.starts[i];
            }
        }
    }
}

TEST(CodePageCases, CharPrevStopsAtANulAndAtTheStart) {
    const char text[] = "ab\0cd";
    EXPECT_EQ(CharPrevExA(1252, text, text + 4, 0), text + 2);
    EXPECT_EQ(CharPrevExA(1252, text, text, 0), text);
    // In the middle of a character the previous one starts before it.
    const char japanese[] = "\x95\x5C\x95\x5C";
    EXPECT_EQ(CharPrevExA(932, japanese, japanese + 3, 0), japanese + 2);
    EXPECT_EQ(CharPrevExA(932, japanese, japanese + 1, 0), japanese);
}

struct CaseRow {
    UINT codePage;
    const char* what;
    std::string text, lower, upper;
};

const CaseRow kCases[] = {
    {1252, "ASCII and Latin-1", "Aa\xC9\xE9\xD7\xF7", "aa\xE9\xE9\xD7\xF7", "AA\xC9\xC9\xD7\xF7"},
    {1252, "letters between 0x80 and 0x9F", "\x8A\x9A\x8C\x9C\x9F\xFF", "\x9A\x9A\x9C\x9C\xFF\xFF",
     "\x8A\x8A\x8C\x8C\x9F\x9F"},
    {932, "letter trail bytes keep their case", "\x83\x41\x83\x61" "Bb", "\x83\x41\x83\x61" "bb",
     "\x83\x41\x83\x61" "BB"},
    {936, "letter trail bytes keep their case", "\x81\x41\x81\x61" "Zz", "\x81\x41\x81\x61" "zz",
     "\x81\x41\x81\x61" "ZZ"},
    {949, "letter trail bytes keep their case", "\x81\x41" "Qq", "\x81\x41" "qq", "\x81\x41" "QQ"},
    {950, "letter trail bytes keep their case", "\xA4\x41" "Xx", "\xA4\x41" "xx", "\xA4\x41" "XX"},
    {932, "full-width and Cyrillic letters", "\x82\x60\x82\x81\x84\x47", "\x82\x81\x82\x81\x84\x77",
     "\x82\x60\x82\x60\x84\x47"},
    // Roman numeral one: its small form is in IBM's extension rows.
    {932, "a capital whose small form lies in another row", "\x87\x54", "\xFA\x40", "\x87\x54"},
    {936, "Greek letters", "\xA6\xA1\xA6\xC1", "\xA6\xC1\xA6\xC1", "\xA6\xA1\xA6\xA1"},
    {949, "full-width and Cyrillic letters", "\xA3\xC1\xAC\xA8", "\xA3\xE1\xAC\xD8", "\xA3\xC1\xAC\xA8"},
    {950, "alpha, whose trail byte is 0x5C", "\xA3\x44\xA3\x5C", "\xA3\x5C\xA3\x5C", "\xA3\x44\xA3\x44"},
    {1250, "Polish letters", "\xA3\xB3\x8F\x9F", "\xB3\xB3\x9F\x9F", "\xA3\xA3\x8F\x8F"},
    {1251, "Cyrillic letters", "\xC6\xE6", "\xE6\xE6", "\xC6\xC6"},
    {CP_UTF8, "ASCII and Latin-1", "\xC3\x89\xC3\xA9" "Zz", "\xC3\xA9\xC3\xA9" "zz", "\xC3\x89\xC3\x89" "ZZ"},
};

TEST(CodePageCases, CaseMapsWholeCharactersOfTheAnsiCodePage) {
    for (const CaseRow& row : kCases) {
        AnsiCodePage ansi(row.codePage);
        if (!ansi.active()) continue;
        std::string lower = row.text, upper = row.text;
        EXPECT_EQ(CharLowerBuffA(lower.data(), DWORD(lower.size())), DWORD(row.text.size())) << row.what;
        EXPECT_EQ(lower, row.lower) << row.codePage << ": " << row.what;
        EXPECT_EQ(CharUpperBuffA(upper.data(), DWORD(upper.size())), DWORD(row.text.size())) << row.what;
        EXPECT_EQ(upper, row.upper) << row.codePage << ": " << row.what;
        // lstrcmpiA folds the same letters: each form equals the others.
        EXPECT_EQ(lstrcmpiA(lower.c_str(), upper.c_str()), 0) << row.codePage << ": " << row.what;
        EXPECT_EQ(lstrcmpiA(row.text.c_str(), lower.c_str()), 0) << row.codePage << ": " << row.what;
    }
}

struct Unequal {
    UINT codePage;
    const char* a;
    const char* b;
};

TEST(CodePageCases, lstrcmpiATellsApartCharactersThatDifferOnlyInATrailByte) {
    // 0x83 0x41 and 0x83 0x61 are two katakana; 0xB3 0x5C and 0xB3 0x7C two
    // ideographs: a trail byte is not a letter to fold.
    const Unequal rows[] = {
        {932, "\x83\x41", "\x83\x61"},
        {936, "\x81\x41", "\x81\x61"},
        {949, "\x81\x41", "\x81\x61"},
        {950, "\xA4\x41", "\xA4\x61"},
    };
    for (const Unequal& row : rows) {
        AnsiCodePage ansi(row.codePage);
        if (!ansi.active()) continue;
        EXPECT_NE(lstrcmpiA(row.a, row.b), 0) << row.codePage;
    }
}

}  // namespace
