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
// Held from before the section is made until it is gone, so that two logons of
// this user (two hosts, or two destinations) never share the section: one
// would read the other's password, or find it wiped under its feet.
constexpr char kNotesLogonMutexName[] = "vimdest.NotesPasswordLogon";
// How long a logon waits for another one to finish with the section.
constexpr DWORD kNotesLogonWaitMilliseconds = 30000;

// The "path" value of SOFTWARE\Lotus\Notes, under HKEY_CURRENT_USER first, then
// HKEY_LOCAL_MACHINE. False when neither key has it (or it does not fit).
bool FindNotesProgramDirectory(char (&directory)[kNotesDirectorySize]);

// The notes.ini that decides: the one in the Notes program directory, else in
// the Windows directory, else in the system directory. False when none exists.
bool FindNotesIniFile(char (&path)[kNotesIniPathSize]);

// True when notes.ini's section "Notes" has EXTMGR_ADDINS equal to "extpwd".
bool UsesNotesPasswordExtension();

// The section "JfKo" while a logon attempt runs: created and mapped by Open,
// zeroed, unmapped and closed when the object goes. Attempts are serialized by
// the mutex kNotesLogonMutexName. A section that exists already while the mutex
// is held was made by the extension or another program of this user (the
// default security of a named object in the session admits no other user): it
// is used, as the extension needs, and zeroed all the same.
class NotesPasswordSection {
public:
    NotesPasswordSection() = default;
    NotesPasswordSection(const NotesPasswordSection&) = delete;
    NotesPasswordSection& operator=(const NotesPasswordSection&) = delete;
    ~NotesPasswordSection();

    // Waits up to `waitMilliseconds` for any other logon to finish, then
    // creates (or opens) and maps the section; false when the wait times out or
    // a step fails, with nothing left open or held.
    bool Open(DWORD waitMilliseconds = kNotesLogonWaitMilliseconds);
    // Writes the password into the section, cut to fit with its NUL.
    void Hold(const char* password);

private:
    void Close();

    HANDLE logonMutex_ = nullptr;
    bool ownsMutex_ = false;
    HANDLE mapping_ = nullptr;
    char* view_ = nullptr;
};
