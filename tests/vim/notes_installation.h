// A Lotus Notes installation as the logon finds it: the registry key
// SOFTWARE\Lotus\Notes and notes.ini files in the program, Windows and system
// directories. Natively the Windows and system directories are fresh folders;
// under Wine they are the prefix's, and the files written there are removed
// again. Tests that use it share Wine's registry: they run under a resource lock.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/common/test_support.h"

class NotesInstallation {
public:
    NotesInstallation();
    ~NotesInstallation();
    NotesInstallation(const NotesInstallation&) = delete;
    NotesInstallation& operator=(const NotesInstallation&) = delete;

    // A folder for a program directory, made fresh for the test.
    const std::filesystem::path& programFolder() const { return program_.path(); }
    std::filesystem::path windowsFolder() const;
    std::filesystem::path systemFolder() const;

    // Sets the "path" value of SOFTWARE\Lotus\Notes under `root`.
    void SetProgramDirectory(HKEY root, const std::string& value);
    // Writes `folder`\notes.ini with a section "Notes" holding these lines.
    std::filesystem::path WriteNotesIni(const std::filesystem::path& folder, const std::string& lines);
    // notes.ini in `folder` configured for the password extension.
    std::filesystem::path WritePasswordExtension(const std::filesystem::path& folder) {
        return WriteNotesIni(folder, "EXTMGR_ADDINS=extpwd\r\n");
    }

private:
    void Clear();
    testing_support::TempDir program_;
#ifndef _WIN32
    testing_support::TempDir windows_;
#endif
    std::vector<std::filesystem::path> written_;
};
