// The code-page conversions of code page 1252 and UTF-8, their counts and
// argument checks give the same results on both targets: natively they are our
// POSIX layer, under Wine they are Wine's. Both start with 1252 as the ANSI
// code page (Wine in the default locale of the tests). The other code pages
// are in codepage_cases_test.cpp and codepage_tables_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace {

typedef std::vector<WCHAR> Wide;

// The code points of Windows-1252's bytes 0x80 to 0x9F, written out by hand;
// the five bytes the code page leaves undefined stand for U+0081 etc.
const unsigned kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

unsigned ExpectedCodePoint(unsigned byte) {
    return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : byte;
}

Wide ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    int n = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    Wide out(n);
    if (n) MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

std::string ToBytes(UINT codePage, const Wide& wide, DWORD flags = 0) {
    int n = WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n, '\0');
    if (n)
        WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

TEST(CodePage, AnsiCodePageIs1252) { EXPECT_EQ(GetACP(), 1252u); }

TEST(CodePage, EveryCharacterOfTheAnsiCodePageRoundTrips) {
    for (unsigned byte = 1; byte < 256; ++byte) {
        char text[2] = {char(byte), '\0'};
        WCHAR wide[4] = {0x7777, 0x7777, 0x7777, 0x7777};
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 2) << "byte " << byte;
        EXPECT_EQ(unsigned(wide[0]), ExpectedCodePoint(byte)) << "byte " << byte;
        EXPECT_EQ(wide[1], 0);
        char back[4] = {'#', '#', '#', '#'};
        BOOL usedDefault = TRUE;
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 4, nullptr, &usedDefault), 2)
            << "byte " << byte;
        EXPECT_EQ(static_cast<unsigned char>(back[0]), byte);
        EXPECT_EQ(back[1], '\0');
        EXPECT_FALSE(usedDefault) << "byte " << byte;
    }
}

TEST(CodePage, CountsAndBufferSizes) {
    const char* text = "abc";
    WCHAR wide[8];
    char bytes[8];
    const WCHAR wideText[] = {'a', 'b', 'c', 0};
    struct Row {
        const char* what;
        int sourceCount;  // -1: through the NUL
        int bufferSize;   // 0: size query with a null buffer
        int result;
        DWORD error;  // checked when result is 0
    } rows[] = {
        {"through the NUL", -1, 8, 4, 0},
        {"explicit length, no NUL", 3, 8, 3, 0},
        {"size query with the NUL", -1, 0, 4, 0},
        {"size query without", 3, 0, 3, 0},
        {"exact fit", -1, 4, 4, 0},
        {"one short", -1, 3, 0, ERROR_INSUFFICIENT_BUFFER},
        {"empty source", 0, 8, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        SetLastError(0);
        WCHAR* wideOut = row.bufferSize ? wide : nullptr;
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, row.sourceCount, wideOut, row.bufferSize),
                  row.result)
            << "A to W: " << row.what;
        if (row.result == 0) {
            EXPECT_EQ(GetLastError(), row.error) << "A to W: " << row.what;
        }

        SetLastError(0);
        char* bytesOut = row.bufferSize ? bytes : nullptr;
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wideText, row.sourceCount, bytesOut,
                                      row.bufferSize, nullptr, nullptr),
                  row.result)
            << "W to A: " << row.what;
        if (row.result == 0) {
            EXPECT_EQ(GetLastError(), row.error) << "W to A: " << row.what;
        }
    }
}

TEST(CodePage, BadArgumentsAreRefused) {
    WCHAR wide[8];
    char bytes[8];
    const WCHAR wideText[] = {'a', 0};
    auto a2w = [&](const char* what, UINT cp, DWORD flags, const char* src, WCHAR* dst, int size) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(cp, flags, src, -1, dst, size), 0) << what;
        return GetLastError();
    };
    auto w2a = [&](const char* what, UINT cp, DWORD flags, const WCHAR* src, char* dst, int size) {
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(cp, flags, src, -1, dst, size, nullptr, nullptr), 0) << what;
        return GetLastError();
    };
    const DWORD invalid = ERROR_INVALID_PARAMETER, badFlags = ERROR_INVALID_FLAGS;
    EXPECT_EQ(a2w("null source", CP_ACP, 0, nullptr, wide, 8), invalid);
    EXPECT_EQ(a2w("null buffer", CP_ACP, 0, "a", nullptr, 8), invalid);
    EXPECT_EQ(a2w("negative size", CP_ACP, 0, "a", wide, -2), invalid);
    EXPECT_EQ(a2w("unknown page", 12345, 0, "a", wide, 8), invalid);
    EXPECT_EQ(a2w("unknown flag", CP_ACP, 0x10, "a", wide, 8), badFlags);
    EXPECT_EQ(a2w("unknown flag, UTF-8", CP_UTF8, 0x10, "a", wide, 8), badFlags);
    EXPECT_EQ(w2a("null source", CP_ACP, 0, nullptr, bytes, 8), invalid);
    EXPECT_EQ(w2a("null buffer", CP_ACP, 0, wideText, nullptr, 8), invalid);
    EXPECT_EQ(w2a("negative size", CP_ACP, 0, wideText, bytes, -2), invalid);
    EXPECT_EQ(w2a("unknown page", 12345, 0, wideText, bytes, 8), invalid);
    EXPECT_EQ(w2a("unknown flag", CP_ACP, 0x1, wideText, bytes, 8), badFlags);
    EXPECT_EQ(w2a("unknown flag, UTF-8", CP_UTF8, 0x8000, wideText, bytes, 8), badFlags);
}

TEST(CodePage, CharactersOutsideTheAnsiCodePageGetBestFitOrTheDefault) {
    // U+0100 and U+2212 have best-fit bytes; U+4E2D and U+0416 have none.
    const WCHAR text[] = {0x0100, 0x2212, 0x4E2D, 0x0416, 0};
    struct Row {
        DWORD flags;
        const char* defaultChar;
        const char* expected;
        BOOL usedDefault;
    } rows[] = {
        {0, nullptr, "A-??", TRUE},
        {0, "*", "A-**", TRUE},
        {WC_NO_BEST_FIT_CHARS, nullptr, "????", TRUE},
        {WC_NO_BEST_FIT_CHARS, "*", "****", TRUE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("flags " + std::to_string(row.flags) + ", default " +
                     (row.defaultChar ? row.defaultChar : "none"));
        char out[8] = {};
        BOOL usedDefault = 7;
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, row.flags, text, -1, out, 8, row.defaultChar,
                                      &usedDefault),
                  5);
        EXPECT_STREQ(out, row.expected) << "flags " << row.flags;
        EXPECT_EQ(usedDefault, row.usedDefault) << "flags " << row.flags;
    }
    // A best-fit byte alone does not count as the default character.
    const WCHAR fitted[] = {0x0100, 0x3000, 0xFF21, 0};
    char out[8] = {};
    BOOL usedDefault = 7;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, fitted, -1, out, 8, nullptr, &usedDefault), 4);
    EXPECT_STREQ(out, "A A");
    EXPECT_FALSE(usedDefault);
}

TEST(CodePage, Utf8DecodesWellFormedAndReplacesIllFormedSequences) {
    struct Row {
        const char* what;
        std::string bytes;
        Wide expected;
    } rows[] = {
        {"ASCII and a NUL", std::string("a\0z", 3), {'a', 0, 'z'}},
        {"two bytes", "\xC3\xA9", {0x00E9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"last before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"highest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"lone continuation byte", "a\x80z", {'a', 0xFFFD, 'z'}},
        {"never a lead byte", "\xC0\x80\xFF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"lead beyond F4", "\xF5\x80", {0xFFFD, 0xFFFD}},
        {"truncated at the end", "a\xF0\x9F\x98", {'a', 0xFFFD}},
        {"truncated by ASCII", "\xE2\x82z", {0xFFFD, 'z'}},
        {"truncated by a lead", "\xE2\x82\xE2\x82\xAC", {0xFFFD, 0x20AC}},
        {"overlong", "\xE0\x80\x80", {0xFFFD, 0xFFFD}},
        {"overlong, four bytes", "\xF0\x8F\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ToWide(CP_UTF8, row.bytes), row.expected) << row.what;
        bool wellFormed = std::find(row.expected.begin(), row.expected.end(), WCHAR(0xFFFD)) ==
                          row.expected.end();
        WCHAR out[8];
        SetLastError(0);
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, row.bytes.data(),
                                    int(row.bytes.size()), out, 8);
        if (wellFormed) {
            EXPECT_EQ(n, int(row.expected.size())) << row.what;
        } else {
            EXPECT_EQ(n, 0) << row.what;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION)) << row.what;
        }
    }
}

TEST(CodePage, Utf8EncodesPairsAndReplacesLoneSurrogates) {
    struct Row {
        const char* what;
        Wide wide;
        std::string expected;
        bool wellFormed;
    } rows[] = {
        {"two bytes", {0x00E9}, "\xC3\xA9", true},
        {"three bytes", {0x20AC}, "\xE2\x82\xAC", true},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
        {"lone high surrogate", {0xD83D, 'a'}, "\xEF\xBF\xBD" "a", false},
        {"lone low surrogate", {0xDE00}, "\xEF\xBF\xBD", false},
        {"high surrogate at the end", {'a', 0xD83D}, "a\xEF\xBF\xBD", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ToBytes(CP_UTF8, row.wide), row.expected) << row.what;
        char out[16];
        SetLastError(0);
        int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, row.wide.data(),
                                    int(row.wide.size()), out, 16, nullptr, nullptr);
        EXPECT_EQ(n, row.wellFormed ? int(row.expected.size()) : 0) << row.what;
        if (!row.wellFormed) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION)) << row.what;
        }
    }
}

TEST(CodePage, Utf8SizeQueriesCountEverySequence) {
    // One character of each length: the byte count is not a fixed multiple of
    // the character count, which is what callers sizing their buffers rely on.
    const Wide wide = {'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr), 11);
    char small[10];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, small, 10, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::string bytes = ToBytes(CP_UTF8, wide);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), -1, nullptr, 0), 6);
}

}  // namespace
