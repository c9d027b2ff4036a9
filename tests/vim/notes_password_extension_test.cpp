// Finding the Notes installation and its password extension: the registry's
// program directory (user before machine), notes.ini there or in the Windows or
// system directory, and EXTMGR_ADDINS compared as a whole. Also the section
// that hands the extension a password.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/code_pages.h"
#include "tests/vim/notes_installation.h"
#include "vim/notes_password_extension.h"

namespace fs = std::filesystem;

namespace {

std::string FoundIni() {
    char path[kNotesIniPathSize];
    std::memset(path, '#', sizeof path);
    if (!FindNotesIniFile(path)) return "(none)";
    return path;
}

TEST(NotesIniFile, RegistryDirectoryGetsOneSeparator) {
    NotesInstallation notes;
    notes.WriteNotesIni(notes.programFolder(), "");
    std::string directory = notes.programFolder().string();
    struct Row {
        std::string value;
    } rows[] = {{directory}, {directory + "\\"}};
    for (const Row& row : rows) {
        notes.SetProgramDirectory(HKEY_CURRENT_USER, row.value);
        EXPECT_EQ(FoundIni(), directory + "\\notes.ini") << row.value;
    }
}

// A registered directory whose name ends in a character with the trail byte
// 0x5C (表 in 932, 乗 in 936, 功 in 950) still gets its separator.
struct CodePageDirectoryRow {
    UINT codePage;
    std::string name;  // in the code page
};

const std::vector<CodePageDirectoryRow> kCodePageDirectoryRows = {
    {932, "\x95\x5c"},        {936, "\x81\x5c"},        {949, "\xc7\xd1"},
    {950, "\xb3\x5c\xa5\x5c"}, {1250, "\xa3\xf3" "d\x9f"}, {1251, "\xce\xf2\xf7\xb8\xf2"},
    {1252, "Gr\xf6\xdf" "e"},  {CP_UTF8, "\xe8\xa1\xa8"},
};

// The folder that the file functions call `name` inside `parent`: Windows
// reads a name in the ANSI code page, the POSIX layer takes its bytes as the
// file system's.
fs::path FolderNamed(const fs::path& parent, const std::string& name) {
#ifdef _WIN32
    int units = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(units, L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), units);
    wide.resize(units - 1);
    return parent / wide;
#else
    return parent / name;
#endif
}

class NotesIniCodePage : public testing_support::CodePageTest<> {};

TEST_P(NotesIniCodePage, ADirectoryEndingInATrailByte0x5CGetsItsSeparator) {
    for (const CodePageDirectoryRow& row : RowsOfThisCodePage(kCodePageDirectoryRows)) {
        SCOPED_TRACE("code page " + std::to_string(row.codePage));
        NotesInstallation notes;
        const fs::path folder = FolderNamed(notes.programFolder(), row.name);
        ASSERT_TRUE(fs::create_directory(folder));
        notes.WriteNotesIni(folder, "");
        const std::string directory = notes.programFolder().string() + "\\" + row.name;
        notes.SetProgramDirectory(HKEY_CURRENT_USER, directory);
        EXPECT_EQ(FoundIni(), directory + "\\notes.ini");
    }
}

INSTANTIATE_CODE_PAGE_TESTS(NotesIniCodePage, testing_support::AllCodePages);

TEST(NotesIniFile, WhereItIsLookedFor) {
    NotesInstallation notes;
    testing_support::TempDir machineFolder;
    std::string user = notes.programFolder().string() + "\\notes.ini";
    std::string machine = machineFolder.path().string() + "\\notes.ini";
    std::string windows = notes.windowsFolder().string() + "\\notes.ini";
    std::string system = notes.systemFolder().string() + "\\notes.ini";

    EXPECT_EQ(FoundIni(), "(none)") << "nothing installed";

    notes.WriteNotesIni(notes.systemFolder(), "");
    EXPECT_EQ(FoundIni(), system);
    notes.WriteNotesIni(notes.windowsFolder(), "");
    EXPECT_EQ(FoundIni(), windows);

    // A registered directory without notes.ini falls back to the Windows one.
    notes.SetProgramDirectory(HKEY_LOCAL_MACHINE, machineFolder.path().string());
    EXPECT_EQ(FoundIni(), windows);
    notes.WriteNotesIni(machineFolder.path(), "");
    EXPECT_EQ(FoundIni(), machine);

    // The user's key comes first.
    notes.SetProgramDirectory(HKEY_CURRENT_USER, notes.programFolder().string());
    notes.WriteNotesIni(notes.programFolder(), "");
    EXPECT_EQ(FoundIni(), user);

    // An empty value is the user's answer all the same, and names no directory.
    notes.SetProgramDirectory(HKEY_CURRENT_USER, "");
    EXPECT_EQ(FoundIni(), windows);
}

TEST(NotesProgramDirectory, ValuesUpTo255BytesAreRead) {
    NotesInstallation notes;
    char directory[kNotesDirectorySize];
    EXPECT_FALSE(FindNotesProgramDirectory(directory));

    std::string longest(254, 'd');  // 255 bytes with its NUL
    notes.SetProgramDirectory(HKEY_LOCAL_MACHINE, longest);
    ASSERT_TRUE(FindNotesProgramDirectory(directory));
    EXPECT_EQ(std::string(directory), longest);

    // One byte more does not fit: the user's value is passed over.
    notes.SetProgramDirectory(HKEY_CURRENT_USER, std::string(255, 'u'));
    ASSERT_TRUE(FindNotesProgramDirectory(directory));
    EXPECT_EQ(std::string(directory), longest);
}

#ifndef _WIN32
// Windows paths stop at MAX_PATH; natively a directory of the longest length
// that the registry gives can exist, and its notes.ini path must still fit.
TEST(NotesIniFile, LongestDirectoryFitsWithTheFileName) {
    NotesInstallation notes;
    fs::path folder = notes.programFolder();
    while (folder.string().size() < 254)
        folder /= std::string(std::min<size_t>(50, 253 - folder.string().size()), 'n');
    ASSERT_EQ(folder.string().size(), 254u);
    fs::create_directories(folder);
    notes.WriteNotesIni(folder, "");
    notes.SetProgramDirectory(HKEY_CURRENT_USER, folder.string());
    EXPECT_EQ(FoundIni(), folder.string() + "\\notes.ini");
}
#endif

TEST(NotesPasswordExtension, OnlyExactlyExtpwdCounts) {
    NotesInstallation notes;
    notes.SetProgramDirectory(HKEY_CURRENT_USER, notes.programFolder().string());
    struct Row {
        const char* lines;
        bool uses;
    } rows[] = {
        {"EXTMGR_ADDINS=extpwd\r\n", true},
        {"extmgr_addins = extpwd \r\n", true},  // the profile reader trims, names ignore case
        {"EXTMGR_ADDINS=extpwd,other\r\n", false},
        {"EXTMGR_ADDINS=other,extpwd\r\n", false},
        {"EXTMGR_ADDINS=EXTPWD\r\n", false},
        {"EXTMGR_ADDINS=\r\n", false},
        {"", false},
    };
    for (const Row& row : rows) {
        notes.WriteNotesIni(notes.programFolder(), row.lines);
        EXPECT_EQ(UsesNotesPasswordExtension(), row.uses) << row.lines;
    }
}

TEST(NotesPasswordExtension, NotInstalled) {
    NotesInstallation notes;
    EXPECT_FALSE(UsesNotesPasswordExtension());
}

TEST(NotesPasswordSection, HoldsThePasswordUntilItGoesThenIsZero) {
    // A second holder keeps the section so that what is left in it can be read.
    HANDLE observer = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         kNotesPasswordSectionSize, kNotesPasswordSectionName);
    ASSERT_NE(observer, nullptr);
    const char* seen = static_cast<const char*>(
        MapViewOfFile(observer, FILE_MAP_READ, 0, 0, kNotesPasswordSectionSize));
    ASSERT_NE(seen, nullptr);
    {
        NotesPasswordSection section;
        ASSERT_TRUE(section.Open());
        section.Hold("s3cret");
        EXPECT_STREQ(seen, "s3cret");
        std::string longest(300, 'p');
        section.Hold(longest.c_str());
        EXPECT_EQ(std::string(seen), std::string(kNotesPasswordSectionSize - 1, 'p'));
    }
    for (DWORD i = 0; i < kNotesPasswordSectionSize; ++i) ASSERT_EQ(seen[i], 0) << "byte " << i;
    UnmapViewOfFile(seen);
    CloseHandle(observer);
}

// Two logons at once (two hosts, or two threads of one) take turns: the second
// waits until the first has wiped and closed the section, then writes its own;
// it never writes over a password that is being tried.
TEST(NotesPasswordSection, ASecondLogonWaitsUntilTheFirstIsDone) {
    auto second = [](DWORD wait, std::string* seenBefore, std::atomic<bool>* opened) {
        NotesPasswordSection section;
        if (!section.Open(wait)) return;
        HANDLE observer = OpenFileMappingA(FILE_MAP_READ, FALSE, kNotesPasswordSectionName);
        const char* view = static_cast<const char*>(
            MapViewOfFile(observer, FILE_MAP_READ, 0, 0, kNotesPasswordSectionSize));
        *seenBefore = view ? std::string(view) : "(no view)";
        if (view) UnmapViewOfFile(view);
        CloseHandle(observer);
        section.Hold("second");
        *opened = true;
    };

    std::string seen = "(not opened)";
    std::atomic<bool> opened{false};
    {
        std::optional<NotesPasswordSection> first(std::in_place);
        ASSERT_TRUE(first->Open());
        first->Hold("first");
        // While the first holds it, a short wait gives up and leaves nothing open.
        std::thread(second, 50, &seen, &opened).join();
        EXPECT_FALSE(opened);
        EXPECT_EQ(seen, "(not opened)");

        std::thread waiting(second, 10000, &seen, &opened);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(opened) << "the second logon did not wait";
        first.reset();
        waiting.join();
    }
    EXPECT_TRUE(opened);
    // The section it found was new: the first password was wiped with it.
    EXPECT_EQ(seen, "");
}

}  // namespace
