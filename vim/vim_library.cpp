#include "vim/vim_library.h"

#include <cstring>

#include "base/ansi_text.h"
#include "base/module_state.h"
#include "vim/notes_password_extension.h"

namespace {

constexpr char kLibraryName[] = "vim32.dll";
// PATH is at most 32767 characters, as every environment variable.
constexpr DWORD kPathVariableSize = 32768;

// Loads `directory`\vim32.dll. The separator is always added: a doubled one is
// harmless, while testing the last byte for "\" would misread the trail byte of
// a double-byte character. With the altered search path the library's own
// dependencies are looked for beside it first, as for any library loaded by
// its full path.
HMODULE LoadFrom(const char* directory, size_t length) {
    char path[MAX_PATH];
    if (length == 0 || length + 1 + sizeof kLibraryName > sizeof path) return nullptr;
    std::memcpy(path, directory, length);
    path[length] = '\\';
    std::memcpy(path + length + 1, kLibraryName, sizeof kLibraryName);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadFrom(const char* directory) { return LoadFrom(directory, std::strlen(directory)); }

// "X:\...", "\\server\..." or "\...": a place that does not depend on the
// current directory. "." or "bin" or "X:bin" do.
bool IsRooted(const char* entry, size_t length) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (length >= 1 && separator(entry[0])) return true;
    return length >= 3 && entry[1] == ':' && separator(entry[2]) &&
           ((entry[0] >= 'A' && entry[0] <= 'Z') || (entry[0] >= 'a' && entry[0] <= 'z'));
}

HMODULE LoadFromProgramDirectory() {
    char directory[kNotesDirectorySize];
    if (!FindNotesProgramDirectory(directory) || !directory[0]) return nullptr;
    return LoadFrom(directory);
}

// The folder of `module` (null: the program).
HMODULE LoadBesideModule(HMODULE module) {
    char file[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, file, sizeof file);
    if (length == 0 || length >= sizeof file) return nullptr;
    // The last separator ends the directory: scanned from the start by whole
    // characters, so that a trail byte equal to "\" is not taken for one.
    const char* end = nullptr;
    for (const char* p = file; *p; p = NextCharacter(p))
        if (IsCharacter(p, '\\') || IsCharacter(p, '/')) end = p;
    return end ? LoadFrom(file, static_cast<size_t>(end - file)) : nullptr;
}

// Where the package installs its own mail system: beside the plug-in.
HMODULE LoadFromPluginDirectory() {
    HINSTANCE plugin = ModuleInstance();
    return plugin ? LoadBesideModule(plugin) : nullptr;
}

HMODULE LoadFromWindowsFolder(UINT (*getDirectory)(LPSTR, UINT)) {
    char directory[MAX_PATH];
    UINT length = getDirectory(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory) return nullptr;
    return LoadFrom(directory, length);
}

// ";" is below every trail byte of the double-byte code pages, so the entries
// split by bytes. Quotes around an entry are dropped, as the loader does.
HMODULE LoadFromPath() {
    char path[kPathVariableSize];
    DWORD length = GetEnvironmentVariableA("PATH", path, kPathVariableSize);
    if (length == 0 || length >= kPathVariableSize) return nullptr;
    for (const char* entry = path; *entry;) {
        const char* end = std::strchr(entry, ';');
        if (!end) end = entry + std::strlen(entry);
        const char* first = entry;
        const char* last = end;
        if (last - first >= 2 && *first == '"' && last[-1] == '"') ++first, --last;
        size_t entryLength = static_cast<size_t>(last - first);
        if (IsRooted(first, entryLength))
            if (HMODULE library = LoadFrom(first, entryLength)) return library;
        entry = *end ? end + 1 : end;
    }
    return nullptr;
}

}  // namespace

HMODULE LoadVimLibraryFile() {
    if (HMODULE library = LoadFromProgramDirectory()) return library;
    if (HMODULE library = LoadFromPluginDirectory()) return library;
    if (HMODULE library = LoadBesideModule(nullptr)) return library;
    if (HMODULE library = LoadFromWindowsFolder(GetSystemDirectoryA)) return library;
    if (HMODULE library = LoadFromWindowsFolder(GetWindowsDirectoryA)) return library;
    return LoadFromPath();
}
