// The Lotus Notes password extension: whether the installation has it
// configured, and the named shared-memory section through which the logon hands
// it the password that is being tried.
#pragma once
#include <cstddef>

#include "platform/win32/win32.h"

// Size of a Notes program directory as read from the registry, NUL included.
constexpr size_t kNotesDirectorySize = 256;
// Size of the path of notes.ini: the longest directory, a "\" and "notes.ini".
constexpr size_t kNotesIniPathSize = kNotesDirectorySize + 1 + 9;

constexpr char kNotesPasswordSectionName[] = "JfKo";
constexpr DWORD kNotesPasswordSectionSize = 256;

// The "path" value of SOFTWARE\Lotus\Notes, under HKEY_CURRENT_USER first, then
// HKEY_LOCAL_MACHINE. False when neither key has it (or it does not fit).
bool FindNotesProgramDirectory(char (&directory)[kNotesDirectorySize]);

// The notes.ini that decides: the one in the Notes program directory, else in
// the Windows directory, else in the system directory. False when none exists.
bool FindNotesIniFile(char (&path)[kNotesIniPathSize]);

// True when notes.ini's section "Notes" has EXTMGR_ADDINS equal to "extpwd".
bool UsesNotesPasswordExtension();

// The section "JfKo" while a logon attempt runs: created and mapped by Open,
// zeroed, unmapped and closed when the object goes.
class NotesPasswordSection {
public:
    NotesPasswordSection() = default;
    NotesPasswordSection(const NotesPasswordSection&) = delete;
    NotesPasswordSection& operator=(const NotesPasswordSection&) = delete;
    ~NotesPasswordSection();

    // Creates (or opens, when another holds it) and maps the section; false
    // when either step fails, with nothing left open.
    bool Open();
    // Writes the password into the section, cut to fit with its NUL.
    void Hold(const char* password);

private:
    HANDLE mapping_ = nullptr;
    char* view_ = nullptr;
};
