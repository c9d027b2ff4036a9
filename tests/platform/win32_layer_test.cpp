// The Win32 functions the plug-in relies on behave the same on both targets:
// natively they are our POSIX layer, under Wine they are Wine's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/win32.h"

TEST(Win32Strings, lstrcmpiAIgnoresCase) {
    struct Row {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {
        {"Smith", "SMITH", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"", "", 0}, {"ab", "abc", -1},
        // Code page 1252 letters fold as Wine folds them; accents still count.
        {"M\xDCLLER", "m\xFCller", 0}, {"\xC9LISE", "\xE9lise", 0}, {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", 0},
        {"\xC6\xD0\xDE", "\xE6\xF0\xFE", 0},
    };
    for (const Row& row : rows) {
        int r = lstrcmpiA(row.a, row.b);
        int sign = r < 0 ? -1 : r > 0 ? 1 : 0;
        EXPECT_EQ(sign, row.sign) << row.a << " vs " << row.b;
    }
}

TEST(Win32Strings, wsprintfAWritesAtMost1024Bytes) {
    std::string longText(2000, 'x');
    char out[1500];
    std::memset(out, '#', sizeof out);
    wsprintfA(out, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(out), 1023u);
    EXPECT_EQ(out[1024], '#');  // nothing written past the 1024 bytes
}

TEST(Win32Strings, lstrcmpiATellsApartWhatIsNotCase) {
    // Accents, and the multiplication and division signs, are not case.
    const char* pairs[][2] = {{"e", "\xE9"}, {"\xD7", "\xF7"}, {"\xC0", "a"}};
    for (const auto& pair : pairs) EXPECT_NE(lstrcmpiA(pair[0], pair[1]), 0) << pair[0] << " vs " << pair[1];
}

TEST(Win32Modules, MissingLibraryFailsWithModNotFound) {
    SetLastError(0);
    HMODULE module = LoadLibraryA("no-such-library-here.dll");
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Win32Modules, ErrorModeReturnsThePreviousMode) {
    UINT original = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    UINT previous = SetErrorMode(original);
    EXPECT_EQ(previous & (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX),
              static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

TEST(Win32Cursors, SetCursorReturnsThePreviousCursor) {
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(wait, nullptr);
    HCURSOR before = SetCursor(wait);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(SetCursor(before), wait);
    EXPECT_EQ(GetCursor(), before);
}
