#include "platform/vim32/system.h"

namespace vim32 {

bool ReadWholeFile(const std::string& utf8Path, std::string& out) {
    std::FILE* file = OpenFile(PathFromUtf8(utf8Path), "rb");
    if (!file) return false;
    out.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace vim32
