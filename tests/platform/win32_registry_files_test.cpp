// The registry, profile files, file attributes, directories and named sections
// behave the same on both targets: natively they are our POSIX layer, under Wine
// they are Wine's. Keys and section names carry a random part, since Wine's
// registry and object namespace are shared by the test processes of a run.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/win32/win32.h"
#include "tests/common/test_support.h"
#include "tests/platform/ansi_code_page.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

std::string Unique(const char* prefix) {
    std::random_device random;
    return std::string(prefix) + std::to_string(random()) + "-" + std::to_string(random());
}

// A key under HKCU\Software removed with everything below it at the end.
class ScratchKey {
public:
    ScratchKey() : path_("Software\\" + Unique("vimdest-test-")) {}
    ~ScratchKey() { RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(Win32Registry, CreatedValuesReadBackThroughAKeyOpenedForReading) {
    ScratchKey scratch;
    std::string nested = scratch.path() + "\\Lotus\\Notes";
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, nested.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const char path[] = "C:\\Notes\\";
    ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // Key and value names are compared ignoring case.
    std::string upper = scratch.path() + "\\LOTUS\\notes";
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, upper.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    char data[64];
    std::memset(data, '#', sizeof data);
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, sizeof path);
    EXPECT_STREQ(data, path);

    // Size only; a buffer one byte short; a value that is not there.
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof path);
    size = sizeof path - 1;
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof path);
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(key, "other", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_FILE_NOT_FOUND);

    // Opened for reading only: values cannot be set through it.
    EXPECT_EQ(RegSetValueExA(key, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    std::string missing = scratch.path() + "\\Lotus\\Domino";
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST(Win32Registry, DeletingKeys) {
    ScratchKey scratch;
    std::string child = scratch.path() + "\\Parent\\Child";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, child.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    std::string parent = scratch.path() + "\\Parent";
    // A key with a subkey is not deleted by RegDeleteKeyA; RegDeleteTreeA deletes it.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, parent.c_str()), ERROR_SUCCESS);
    HKEY reopened = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, child.c_str(), 0, KEY_READ, &reopened),
              ERROR_FILE_NOT_FOUND);
    // The handle still open names a deleted key.
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_KEY_DELETED);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str()), ERROR_FILE_NOT_FOUND);
}

// In a double-byte code page a trail byte is no separator and no letter: 表 is
// 0x95 0x5C in 932, and 0x83 0x41 and 0x83 0x61 are two katakana.
TEST(Win32Registry, KeyNamesAreSplitAndFoldedByCharacters) {
    AnsiCodePage japanese(932);
    if (!japanese.active()) GTEST_SKIP() << "the ANSI code page is not 932";
    ScratchKey scratch;
    std::string table = scratch.path() + "\\\x95\x5C";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, table.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "\x83\x41", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "\x83\x61", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "\x83\x41", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string lead = scratch.path() + "\\\x95";
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, lead.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Full-width letters are letters: their case folds.
    std::string upper = scratch.path() + "\\\x82\x60", lower = scratch.path() + "\\\x82\x81";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, upper.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, lower.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(Win32ProfileFiles, GetPrivateProfileStringA) {
    TempDir dir;
    std::string ini = (dir.path() / "notes.ini").string();
    WriteFile(dir.path() / "notes.ini",
              "top=outside any section\r\n"
              "[Notes]\r\n"
              "  EXTMGR_ADDINS = extpwd  \r\n"
              "Directory=\"C:\\Notes\\Data\"\r\n"
              "Single='x'\r\n"
              "Lone=\"\r\n"
              "Empty=\r\n"
              "Twice=first\r\n"
              "Twice=second\r\n"
              "[ Other ]\r\n"
              "Key=other\r\n"
              "[notes]\r\n"
              "Later=in a second Notes section\r\n");
    struct Row {
        const char* section;
        const char* key;
        const char* fallback;
        DWORD size;
        const char* expected;
        DWORD returned;
    } rows[] = {
        {"Notes", "EXTMGR_ADDINS", "", 256, "extpwd", 6},       // blanks around trimmed
        {"NOTES", "extmgr_addins", "", 256, "extpwd", 6},       // names ignore case
        {"Notes", "Directory", "", 256, "C:\\Notes\\Data", 13}, // quotes removed
        {"Notes", "Single", "", 256, "x", 1},
        {"Notes", "Lone", "", 256, "\"", 1},                    // one quote stays
        {"Notes", "Empty", "dflt", 256, "", 0},                 // present but empty
        {"Notes", "Twice", "", 256, "first", 5},                // the first one counts
        {"Notes", "Key", "dflt  ", 256, "dflt", 4},             // other section; blanks cut
        {"Other", "Key", "", 256, "other", 5},
        {"Notes", "Later", "none", 256, "none", 4},             // first matching section only
        {"Notes", "EXTMGR_ADDINS", "", 4, "ext", 3},            // cut to size - 1
        {"Missing", "Key", nullptr, 256, "", 0},
    };
    for (const Row& row : rows) {
        char out[300];
        std::memset(out, '#', sizeof out);
        DWORD n = GetPrivateProfileStringA(row.section, row.key, row.fallback, out, row.size, ini.c_str());
        EXPECT_STREQ(out, row.expected) << row.section << "/" << row.key;
        EXPECT_EQ(n, row.returned) << row.section << "/" << row.key;
        EXPECT_EQ(out[row.size], '#') << "written past the buffer: " << row.key;
    }

    char keys[300];
    DWORD n = GetPrivateProfileStringA("Other", nullptr, "", keys, sizeof keys, ini.c_str());
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(keys, 5), std::string("Key\0\0", 5));

    std::string missingFile = (dir.path() / "absent.ini").string();
    char out[16];
    EXPECT_EQ(GetPrivateProfileStringA("Notes", "EXTMGR_ADDINS", "dflt", out, sizeof out,
                                       missingFile.c_str()),
              4u);
    EXPECT_STREQ(out, "dflt");
}

TEST(Win32Files, GetFileAttributesA) {
    TempDir dir;
    WriteFile(dir.path() / "notes.ini", "[Notes]\n");
    DWORD file = GetFileAttributesA((dir.path() / "notes.ini").string().c_str());
    ASSERT_NE(file, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(file & FILE_ATTRIBUTE_DIRECTORY, 0u);
    DWORD folder = GetFileAttributesA(dir.path().string().c_str());
    ASSERT_NE(folder, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(folder & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Both separators name the same file.
    std::string backslashed = dir.path().string() + "\\notes.ini";
    EXPECT_EQ(GetFileAttributesA(backslashed.c_str()), file);

    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA((dir.path() / "absent.ini").string().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA((dir.path() / "absent" / "notes.ini").string().c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

#ifndef _WIN32
// Natively a path's bytes are the file's name; only its separators change, and
// the trail byte 0x5C of 表 (0x95 0x5C in 932) is none.
TEST(Win32Files, ATrailByte0x5CIsNoSeparator) {
    AnsiCodePage japanese(932);
    TempDir dir;
    WriteFile(dir.path() / "\x95\x5C.csv", "a,b\n");
    std::string path = dir.path().string() + "\\\x95\x5C.csv";
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}
#endif

TEST(Win32Files, WindowsAndSystemDirectories) {
#ifndef _WIN32
    TempDir windows;
    std::filesystem::create_directory(windows.path() / "system32");
    testing_support::SetEnv("VIMDEST_WINDOWS_DIR", windows.path().string());
    testing_support::SetEnv("VIMDEST_SYSTEM_DIR", (windows.path() / "system32").string());
#endif
    using DirectoryFn = UINT (*)(LPSTR, UINT);
    for (DirectoryFn get : {DirectoryFn(GetWindowsDirectoryA), DirectoryFn(GetSystemDirectoryA)}) {
        SCOPED_TRACE(get == DirectoryFn(GetWindowsDirectoryA) ? "GetWindowsDirectoryA" : "GetSystemDirectoryA");
        char buffer[MAX_PATH];
        UINT length = get(buffer, sizeof buffer);
        ASSERT_GT(length, 0u);
        ASSERT_LT(length, sizeof buffer);
        EXPECT_EQ(std::strlen(buffer), length);
        DWORD attributes = GetFileAttributesA(buffer);
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << buffer;
        EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << buffer;
        // Too small: the size needed, NUL included.
        char small[2];
        EXPECT_EQ(get(small, sizeof small), length + 1);
    }
#ifndef _WIN32
    char buffer[MAX_PATH];
    GetWindowsDirectoryA(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), windows.path().string());
#endif
}

TEST(Win32Sections, NamedSectionIsSharedWhileAHandleIsOpen) {
    std::string name = Unique("vimdest-section-");
    SetLastError(1234);
    HANDLE created = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, name.c_str());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    char* writer = static_cast<char*>(MapViewOfFile(created, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(writer, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(writer[i], 0) << "byte " << i;
    std::strcpy(writer, "secret");

    HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr);
    const char* reader = static_cast<const char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 256));
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(reader, writer);  // a view of its own, on the same memory
    EXPECT_STREQ(reader, "secret");
    writer[0] = 'S';
    EXPECT_EQ(reader[0], 'S');

    // Creating an existing name opens it.
    HANDLE again = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(again);

    // The name goes with the last handle; the views keep the memory.
    EXPECT_TRUE(CloseHandle(created));
    HANDLE stillNamed = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    EXPECT_NE(stillNamed, nullptr);
    if (stillNamed) CloseHandle(stillNamed);
    EXPECT_TRUE(CloseHandle(opened));
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    writer[1] = 'E';
    EXPECT_STREQ(reader, "SEcret");
    EXPECT_TRUE(UnmapViewOfFile(writer));
    EXPECT_TRUE(UnmapViewOfFile(reader));
}

TEST(Win32Sections, Failures) {
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HANDLE readOnly = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 256, nullptr);
    ASSERT_NE(readOnly, nullptr);
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(readOnly);

    int local = 0;
    SetLastError(0);
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

}  // namespace
