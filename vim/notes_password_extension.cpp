#include "vim/notes_password_extension.h"

#include <cstring>

#include "base/ansi_text.h"
#include "base/memory.h"
#include "platform/win32/wipe.h"

namespace {

constexpr char kNotesKey[] = "SOFTWARE\\Lotus\\Notes";
constexpr char kNotesIni[] = "notes.ini";

bool ReadNotesDirectory(HKEY root, char (&directory)[kNotesDirectorySize]) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kNotesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // At most 255 bytes: a stored value need not end with a NUL, so one is
    // added after what was read.
    DWORD size = kNotesDirectorySize - 1;
    LSTATUS status = RegQueryValueExA(key, "path", nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(directory), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    directory[size] = '\0';
    return true;
}

// `directory` followed by "notes.ini", with a "\" added between them when the
// directory does not end with one; false when the result does not fit (the
// candidate is then skipped).
bool JoinPath(char (&path)[kNotesIniPathSize], const char* directory) {
    size_t length = std::strlen(directory);
    // The last character decides, found by characters: the trail byte 0x5C
    // that ends "表" in code page 932 is no separator.
    const char* lastSeparator = FindLastCharacter(directory, '\\');
    bool separator = !lastSeparator || lastSeparator[1] != '\0';
    size_t needed = length + (separator ? 1 : 0) + sizeof kNotesIni;
    if (needed > sizeof path) return false;
    std::memcpy(path, directory, length);
    if (separator) path[length++] = '\\';
    std::memcpy(path + length, kNotesIni, sizeof kNotesIni);
    return true;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The Windows or the system directory followed by "\notes.ini".
bool InWindowsFolder(UINT (*getDirectory)(LPSTR, UINT), char (&path)[kNotesIniPathSize]) {
    char directory[MAX_PATH];
    UINT length = getDirectory(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory) return false;
    return JoinPath(path, directory) && Exists(path);
}

}  // namespace

bool FindNotesProgramDirectory(char (&directory)[kNotesDirectorySize]) {
    return ReadNotesDirectory(HKEY_CURRENT_USER, directory) ||
           ReadNotesDirectory(HKEY_LOCAL_MACHINE, directory);
}

bool FindNotesIniFile(char (&path)[kNotesIniPathSize]) {
    char directory[kNotesDirectorySize];
    // Without a directory the next places are tried at once: a bare
    // "notes.ini" would be checked in the current folder but read by
    // GetPrivateProfileStringA from the Windows directory, and an empty one
    // would make "\notes.ini" at the root of the current drive.
    if (FindNotesProgramDirectory(directory) && directory[0] && JoinPath(path, directory) &&
        Exists(path))
        return true;
    return InWindowsFolder(GetWindowsDirectoryA, path) || InWindowsFolder(GetSystemDirectoryA, path);
}

bool UsesNotesPasswordExtension() {
    char path[kNotesIniPathSize];
    if (!FindNotesIniFile(path)) return false;
    char addins[256];
    GetPrivateProfileStringA("Notes", "EXTMGR_ADDINS", "", addins, 256, path);
    return std::strcmp(addins, "extpwd") == 0;
}

bool NotesPasswordSection::Open(DWORD waitMilliseconds) {
    logonMutex_ = CreateMutexA(nullptr, FALSE, kNotesLogonMutexName);
    if (!logonMutex_) return false;
    // An abandoned mutex is ours now: its owner ended, and its section with it.
    DWORD waited = WaitForSingleObject(logonMutex_, waitMilliseconds);
    ownsMutex_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (ownsMutex_) {
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      kNotesPasswordSectionSize, kNotesPasswordSectionName);
    }
    if (mapping_) {
        view_ = static_cast<char*>(
            MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kNotesPasswordSectionSize));
    }
    if (view_) return true;
    Close();
    return false;
}

void NotesPasswordSection::Hold(const char* password) {
    if (view_) lstrcpynA(view_, password, kNotesPasswordSectionSize);
}

void NotesPasswordSection::Close() {
    // The password must not outlive the attempt in memory others can map.
    if (view_) {
        SecureZeroMemory(view_, kNotesPasswordSectionSize);
        UnmapViewOfFile(view_);
    }
    if (mapping_) CloseHandle(mapping_);
    if (ownsMutex_) ReleaseMutex(logonMutex_);
    if (logonMutex_) CloseHandle(logonMutex_);
    view_ = nullptr;
    mapping_ = nullptr;
    ownsMutex_ = false;
    logonMutex_ = nullptr;
}

NotesPasswordSection::~NotesPasswordSection() { Close(); }
