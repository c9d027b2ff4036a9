#include <windows.h>

#include <vector>

#include "platform/vim32/system.h"

namespace vim32 {

bool GetEnvironment(const char* name, std::string& value) {
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return false;
    std::vector<char> buffer(size);
    DWORD n = GetEnvironmentVariableA(name, buffer.data(), size);
    if (n == 0 || n >= size) return false;
    value.assign(buffer.data(), n);
    return true;
}

void SetEnvironment(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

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

}  // namespace vim32
