#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <wincrypt.h>
#include <aclapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "system/system.h"

namespace vim32 {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

}  // namespace

// Through the wide environment: the value is UTF-8 whatever the code page.
bool GetEnvironment(const char* name, std::string& value) {
    const std::wstring wideName(name, name + strlen(name));
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return false;
    std::vector<wchar_t> buffer(size);
    DWORD n = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), size);
    if (n == 0 || n >= size) return false;
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, buffer.data(), static_cast<int>(n), nullptr, 0,
                                    nullptr, nullptr);
    if (bytes <= 0) return false;
    value.assign(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, buffer.data(), static_cast<int>(n), value.data(), bytes,
                        nullptr, nullptr);
    return true;
}

void SetEnvironment(const char* name, const std::string& value) {
    const std::wstring wideName(name, name + strlen(name));
    SetEnvironmentVariableW(wideName.c_str(), Wide(value).c_str());
}

// Not the path's own conversion, which throws on ill-formed UTF-8: such a
// path is empty and opens nothing.
std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

std::string AccountName() {
    WCHAR name[512];
    ULONG size = static_cast<ULONG>(std::size(name));
    DWORD plainSize = static_cast<DWORD>(std::size(name));
    if (!GetUserNameExW(NameSamCompatible, name, &size) && !GetUserNameW(name, &plainSize)) return "(unknown)";
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, name, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);  // the NUL
    return out;
}

void KeepLibraryLoaded() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&KeepLibraryLoaded), &module);
}

bool LibraryFolder(std::filesystem::path& folder) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LibraryFolder), &module))
        return false;
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return false;
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);
    }
    folder = std::filesystem::path(name).parent_path();
    return true;
}

std::filesystem::path PathFromAnsi(const char* ansi) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 0) return std::filesystem::path();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return std::filesystem::path(wide);
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    std::wstring wideMode(mode, mode + strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

namespace {

std::FILE* OpenWithFlags(const std::filesystem::path& path, int flags, const wchar_t* mode) {
    int fd = _wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _wfdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

}  // namespace

// The new file takes the ACL that its folder passes on; the outbox's folder is
// the one to secure.
std::FILE* CreateNewFile(const std::filesystem::path& path) {
    return OpenWithFlags(path, _O_WRONLY | _O_CREAT | _O_EXCL, L"wb");
}

std::FILE* AppendToFile(const std::filesystem::path& path) {
    return OpenWithFlags(path, _O_WRONLY | _O_CREAT | _O_APPEND, L"ab");
}

bool RemoveFile(const std::filesystem::path& path) {
    return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool SyncFolder(const std::filesystem::path&) { return true; }

namespace {

// A path as the system spells a file's final name: "\\?\" left off, "UNC\"
// as "\\", the long form of every component.
std::wstring FinalForm(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
    return path;
}

// Whether the open file is the one its path names, not one that a symbolic
// link on the way led to: the final path of the handle against the given one
// made full and long. Wine reports no symbolic link of the host as a reparse
// point, but its final path is the target's; on Windows the attribute check
// before the opening stands. True when the system cannot tell.
bool ReachedByItsOwnName(HANDLE file, const std::filesystem::path& path) {
    std::vector<wchar_t> final(1024), full(1024), longForm(1024);
    DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= final.size()) return true;
    DWORD f = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (f == 0 || f >= full.size()) return true;
    DWORD l = GetLongPathNameW(full.data(), longForm.data(), static_cast<DWORD>(longForm.size()));
    const std::wstring given = FinalForm(l > 0 && l < longForm.size() ? std::wstring(longForm.data(), l)
                                                                      : std::wstring(full.data(), f));
    const std::wstring reached = FinalForm(std::wstring(final.data(), n));
    return CompareStringOrdinal(given.data(), static_cast<int>(given.size()), reached.data(),
                                static_cast<int>(reached.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

const char* ReadSecretFile(const std::string& utf8Path, size_t limit, std::string& out, bool& shared) {
    shared = false;
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "the file cannot be read";
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "is a symbolic link: name the file itself";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "is not a regular file";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "the file cannot be read";
    const char* wrong = GetFileType(file) == FILE_TYPE_DISK ? nullptr : "is not a regular file";
    if (!wrong && !ReachedByItsOwnName(file, path)) wrong = "is a symbolic link (or reached through one): name the file itself";
    out.assign(limit, '\0');
    size_t got = 0;
    while (!wrong && got < limit) {
        DWORD n = 0;
        if (!ReadFile(file, out.data() + got, static_cast<DWORD>(limit - got), &n, nullptr)) wrong = "the file cannot be read";
        if (n == 0) break;
        got += n;
    }
    CloseHandle(file);
    out.resize(got);
    return wrong;
}

void ReportToEventLog(bool failure, const std::string& utf8Text) {
    const std::wstring text = Wide(utf8Text);
    HANDLE source = RegisterEventSourceW(nullptr, L"vim32");
    if (!source) return;
    LPCWSTR strings[1] = {text.c_str()};
    // The message file's event 1 (a failure) and 2 (a delivery) are "%1".
    ReportEventW(source, failure ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0, failure ? 1 : 2, nullptr, 1, 0,
                 strings, nullptr);
    DeregisterEventSource(source);
}

namespace {

// A DPAPI blob and the bytes it protects, wiped and freed as DPAPI asks.
struct DpapiBlob {
    DATA_BLOB blob{};
    bool wipe = false;
    ~DpapiBlob() {
        if (!blob.pbData) return;
        if (wipe) SecureZeroMemory(blob.pbData, blob.cbData);
        LocalFree(blob.pbData);
    }
};

}  // namespace

const char* UnprotectSecret(const std::string& protectedLine, std::string& plain) {
    const std::string encoded = protectedLine.substr(std::strlen(kProtectedPrefix));
    DWORD size = 0;
    if (!CryptStringToBinaryA(encoded.data(), static_cast<DWORD>(encoded.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr))
        return "is not a protected file that vim32check --protect made (its base64 does not read)";
    std::vector<BYTE> sealed(size);
    CryptStringToBinaryA(encoded.data(), static_cast<DWORD>(encoded.size()), CRYPT_STRING_BASE64, sealed.data(), &size,
                         nullptr, nullptr);
    DATA_BLOB in{size, sealed.data()};
    DpapiBlob out;
    out.wipe = true;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        return "is protected for another account or machine (DPAPI cannot open it here): protect the plain file "
               "again with vim32check --protect, as the account the host runs as";
    plain.assign(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
    return nullptr;
}

namespace {

// The sealed line replaces the plain file whole or not at all: it is written
// to a new file beside it, made with the plain file's own DACL (owner-only
// stays owner-only), flushed to the disk, and moved over the plain file in one
// step. Writing over the plain file in place would leave it cut short, its
// password lost, when a write fails part-way. On every failure the new file is
// removed and the plain file is as it was. Null, or what went wrong. (Wine
// turns the DACL back into a mode with the group's bits added: 0600 becomes
// 0750; other accounts still read nothing.)
const char* ReplaceWithSealedLine(const std::filesystem::path& path, const std::string& line) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR original = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &original) != ERROR_SUCCESS)
        return "cannot be protected: its permissions cannot be read";
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    std::filesystem::path temporary = path;
    temporary += L".vim32-protect-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(original);
    if (file == INVALID_HANDLE_VALUE) return "cannot be protected: no new file can be made beside it";
    DWORD written = 0;
    const bool whole = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                       written == line.size() && FlushFileBuffers(file);
    const bool closed = CloseHandle(file);
    if (whole && closed && MoveFileExW(temporary.c_str(), path.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return nullptr;
    DeleteFileW(temporary.c_str());
    return whole && closed ? "cannot be protected: the sealed file cannot take its place"
                           : "cannot be protected: the sealed file cannot be written beside it";
}

}  // namespace

bool ProtectSecretFile(const std::string& utf8Path, bool machine, std::string& error) {
    std::string text;
    bool shared = false;
    const char* wrong = ReadSecretFile(utf8Path, 4096, text, shared);
    if (!wrong && text.rfind(kProtectedPrefix, 0) == 0) wrong = "is protected already";
    if (!wrong && text.empty()) wrong = "is empty";
    DpapiBlob sealed;
    DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(text.data())};
    if (!wrong && !CryptProtectData(&in, L"vim32 secret", nullptr, nullptr, nullptr,
                                    CRYPTPROTECT_UI_FORBIDDEN | (machine ? CRYPTPROTECT_LOCAL_MACHINE : 0), &sealed.blob))
        wrong = "cannot be protected (CryptProtectData failed)";
    SecureZeroMemory(text.data(), text.size());
    if (wrong) {
        error = "\"" + utf8Path + "\" " + wrong;
        return false;
    }
    DWORD length = 0;
    CryptBinaryToStringA(sealed.blob.pbData, sealed.blob.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr,
                         &length);
    std::string line(length, '\0');
    CryptBinaryToStringA(sealed.blob.pbData, sealed.blob.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, line.data(),
                         &length);
    line.resize(length);
    line = kProtectedPrefix + line + "\r\n";
    const char* unwritten = ReplaceWithSealedLine(PathFromUtf8(utf8Path), line);
    SecureZeroMemory(line.data(), line.size());
    if (unwritten) error = "\"" + utf8Path + "\" " + unwritten + "; the plain file is unchanged";
    return !unwritten;
}

}  // namespace vim32
