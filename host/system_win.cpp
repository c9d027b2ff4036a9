// What exporthost asks of the system on Windows: the command line, the
// environment, paths and files, all through the wide functions. Texts are
// UTF-8 inside exporthost and ANSI (the code page's) for the plug-in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/secret_text.h"
#include "platform/win32/win32.h"

#include <shellapi.h>

#include <cwchar>

namespace {
// A wide text as UTF-8, false when it is not well-formed UTF-16 (a lone
// surrogate). The result is sized once, so no copy is left in a freed buffer.
bool WideToUtf8(const wchar_t* wide, size_t count, std::string& utf8) {
    utf8.clear();
    if (count == 0) return true;
    if (count > 0x7FFFFFFF) return false;
    const int size = static_cast<int>(count);
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    utf8.assign(static_cast<size_t>(bytes), '\0');
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, size, utf8.data(), bytes, nullptr, nullptr) == bytes;
}

std::wstring Utf8ToWide(const std::string& utf8) {
    if (utf8.empty() || utf8.size() > 0x7FFFFFFF) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(count > 0 ? count : 0, L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
    return wide;
}

}  // namespace

// The wide command line, as Windows keeps it, not the C runtime's ANSI argv
// (which has already replaced what the code page cannot hold).
bool CommandLineArguments(int, char**, std::vector<std::string>& args, std::string& error) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        error = "the command line cannot be read (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    bool ok = true;
    for (int i = 1; i < count && ok; ++i) {
        std::string arg;
        ok = WideToUtf8(wide[i], std::wcslen(wide[i]), arg);
        if (ok) args.push_back(arg);
        else error = "argument " + std::to_string(i) + " is not well-formed Unicode";
    }
    LocalFree(wide);
    return ok;
}

std::filesystem::path PathFromText(const std::string& utf8) { return std::filesystem::path(Utf8ToWide(utf8)); }

bool PathToAnsi(const std::filesystem::path& path, std::string& ansi) {
    const std::wstring& wide = path.native();
    return WideToAnsi(reinterpret_cast<const WCHAR*>(wide.data()), wide.size(), ansi);
}

std::FILE* OpenForReading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

std::filesystem::path ModulePath(HMODULE module) {
    std::vector<WCHAR> path(32768);  // the longest path Windows has
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    return n == 0 || n >= path.size() ? std::filesystem::path() : std::filesystem::path(std::wstring(path.data(), n));
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool EnvironmentText(const char* name, std::string& utf8) {
    const std::wstring wideName = Utf8ToWide(name);
    const wchar_t* value = _wgetenv(wideName.c_str());
    return value && WideToUtf8(value, std::wcslen(value), utf8);
}

// Read wide from the process's environment block and converted to the ANSI
// code page as every other text; then the variable goes from the block and
// from the C runtime's tables, its values there wiped first.
bool TakeEnvironmentPassword(SecretText& password, std::string& error) {
    const DWORD size = GetEnvironmentVariableW(L"VIMDEST_PASSWORD", nullptr, 0);
    if (size == 0) return false;
    std::vector<wchar_t> wide(size);
    const DWORD length = GetEnvironmentVariableW(L"VIMDEST_PASSWORD", wide.data(), size);
    std::string ansi;
    const bool held = length < size && WideToAnsi(reinterpret_cast<const WCHAR*>(wide.data()), length, ansi);
    WipeElements(wide);
    if (held) password.Assign(ansi);
    else error = "the password in VIMDEST_PASSWORD has a character that the " + AnsiCodePageName() + " cannot hold";
    password.present = held;
    WipeString(ansi);
    if (char* copy = std::getenv("VIMDEST_PASSWORD")) SecureZeroMemory(copy, std::strlen(copy));
    if (wchar_t* copy = _wgetenv(L"VIMDEST_PASSWORD")) SecureZeroMemory(copy, std::wcslen(copy) * sizeof *copy);
    // An empty value removes the variable from the C runtime's tables and from
    // the process's environment block.
    _wputenv(L"VIMDEST_PASSWORD=");
    return true;
}

namespace {

std::string Reason(const std::string& path, const char* what) {
    return "cannot write \"" + path + "\": " + what + " (error " + std::to_string(GetLastError()) + ")";
}

// A security descriptor whose DACL grants the user this process runs as, and
// no one else, reading, writing and deleting; protected, so that nothing is inherited from the
// folder.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        bool haveUser = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        CloseHandle(token);
        if (!haveUser) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        ready_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
                 AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, sid) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
                 SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<BYTE> user_, acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};
}  // namespace

bool WriteOwnerOnlyFile(const std::string& path, const void* data, size_t size, std::string& error) {
    OwnerOnlySecurity security;
    if (!security.attributes()) {
        error = Reason(path, "no owner-only access list can be made");
        return false;
    }
    // A new file of our own beside the target (CREATE_NEW: nothing planted
    // under its name is opened); a name that is taken is tried with the next
    // number.
    const std::wstring target = PathFromText(path).wstring();
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".new";
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = Reason(path, "no new file can be made beside it");
        return false;
    }
    DWORD written = 0;
    bool ok = size <= MAXDWORD && WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) &&
              written == size && FlushFileBuffers(file);
    if (!ok) error = Reason(path, "the new file cannot be written");
    CloseHandle(file);
    // The new file replaces whatever is at the target, a symbolic link itself
    // included.
    if (ok && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = Reason(path, "the new file cannot take its place");
    }
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}
