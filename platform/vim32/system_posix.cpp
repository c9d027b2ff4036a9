#include <unistd.h>

#include <cstdlib>

#include "platform/vim32/system.h"

namespace vim32 {

bool GetEnvironment(const char* name, std::string& value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    value = v;
    return true;
}

void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

std::filesystem::path PathFromAnsi(const char* ansi) { return std::filesystem::path(ansi); }

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace vim32
