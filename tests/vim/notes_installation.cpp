#include "tests/vim/notes_installation.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
constexpr char kNotesKey[] = "SOFTWARE\\Lotus\\Notes";

fs::path Directory(UINT (*get)(LPSTR, UINT)) {
    char buffer[MAX_PATH];
    UINT length = get(buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) ADD_FAILURE() << "no directory";
    return fs::path(buffer);
}
}  // namespace

NotesInstallation::NotesInstallation() {
#ifndef _WIN32
    fs::create_directory(windows_.path() / "system32");
    testing_support::SetEnv("VIMDEST_WINDOWS_DIR", windows_.path().string());
    testing_support::SetEnv("VIMDEST_SYSTEM_DIR", (windows_.path() / "system32").string());
#endif
    Clear();
}

NotesInstallation::~NotesInstallation() {
    Clear();
    std::error_code ignored;
    for (const fs::path& file : written_) fs::remove(file, ignored);
}

void NotesInstallation::Clear() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kNotesKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kNotesKey);
}

fs::path NotesInstallation::windowsFolder() const { return Directory(GetWindowsDirectoryA); }
fs::path NotesInstallation::systemFolder() const { return Directory(GetSystemDirectoryA); }

void NotesInstallation::SetProgramDirectory(HKEY root, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, kNotesKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

fs::path NotesInstallation::WriteNotesIni(const fs::path& folder, const std::string& lines) {
    fs::path file = folder / "notes.ini";
    if (!fs::exists(file)) written_.push_back(file);
    testing_support::WriteFile(file, "[Notes]\r\nDirectory=C:\\Notes\\Data\r\n" + lines);
    return file;
}
