#include "vim32/system.h"

#include "vim32/wiped.h"

namespace vim32 {

std::tm UtcNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    return utc;
}

// The text may hold a password: no buffer of it is freed unwiped. The file's
// size is the first guess; when the file is longer than that, the text moves
// into a buffer twice as large and the old one is wiped.
bool ReadWholeFile(const std::string& utf8Path, std::string& out) {
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return false;
    WipeString(out);
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    out.reserve(ec || size > (1u << 30) ? 4096 : static_cast<size_t>(size) + 1);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) AppendWiped(out, chunk, n);
    SecureZeroMemory(chunk, sizeof chunk);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace vim32
