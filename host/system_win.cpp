// What exporthost asks of the system on Windows: the password in the
// environment, paths and files, through the wide functions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/secret_text.h"
#include "platform/win32/win32.h"

bool TakeEnvironmentPassword(SecretText& password) {
    char* value = std::getenv("VIMDEST_PASSWORD");
    if (!value) return false;
    password.Assign(value, std::strlen(value));
    password.present = true;
    volatile char* bytes = value;  // the C runtime's copy
    for (size_t i = 0; bytes[i]; ++i) bytes[i] = 0;
    // An empty value removes the variable from the C runtime's tables and from
    // the process's environment block.
    _putenv_s("VIMDEST_PASSWORD", "");
    return true;
}

namespace {
// The command line and the environment arrive in the ANSI code page.
std::wstring Wide(const std::string& text) {
    int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(count > 0 ? count : 0, L'\0');
    if (count > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}
}  // namespace

std::filesystem::path PathFromText(const std::string& text) { return std::filesystem::path(Wide(text)); }

std::FILE* OpenForReading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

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
