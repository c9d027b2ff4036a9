// The character functions of ANSI text give the same results on both targets:
// natively they are our POSIX layer, switched to each code page in turn; under
// Wine they are Wine's, whose ANSI code page comes from the locale the test runs
// in (CTest runs this program once per locale). Functions that take the code
// page as an argument are checked for every code page in every run; those that
// use the ANSI code page only where it is the case's code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#ifndef _WIN32
#include "platform/win32/posix/test_hooks.h"
#endif

namespace {

// Makes `codePage` the ANSI code page for one case where the target allows it:
// natively always, under Wine only when it already is (it cannot change in a
// running process). The code page before is restored afterwards.
class AnsiCodePage {
public:
    explicit AnsiCodePage(UINT codePage) : previous_(GetACP()) {
#ifdef _WIN32
        active_ = previous_ == codePage;
#else
        active_ = Win32SetAnsiCodePage(codePage);
#endif
    }
    ~AnsiCodePage() {
#ifndef _WIN32
        Win32SetAnsiCodePage(previous_);
#endif
    }
    bool active() const { return active_; }

private:
    UINT previous_;
    bool active_;
};

// CTest names the code page each run is meant to have in
// VIMDEST_ANSI_CODE_PAGE (natively the layer takes it from there): a locale
// that does not give it would leave the cases of that code page unchecked.
TEST(CodePageChars, TheRunHasTheCodePageItIsMeantFor) {
    const char* meant = std::getenv("VIMDEST_ANSI_CODE_PAGE");
    if (!meant) GTEST_SKIP() << "no code page named for this run";
    EXPECT_EQ(GetACP(), UINT(std::strtoul(meant, nullptr, 10)));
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

TEST(CodePageChars, LeadBytesAreThoseOfTheCodePage) {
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

TEST(CodePageChars, CharNextAndCharPrevStepOverWholeCharacters) {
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

TEST(CodePageChars, CharPrevStopsAtANulAndAtTheStart) {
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
    {CP_UTF8, "ASCII and Latin-1", "\xC3\x89\xC3\xA9" "Zz", "\xC3\xA9\xC3\xA9" "zz", "\xC3\x89\xC3\x89" "ZZ"},
};

TEST(CodePageChars, CaseMapsWholeCharactersOfTheAnsiCodePage) {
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

TEST(CodePageChars, lstrcmpiATellsApartCharactersThatDifferOnlyInATrailByte) {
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
