#include "system/system.h"

#include "platform/win32/wipe.h"

namespace vim32 {

std::tm Utc(std::time_t when) {
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &when);
#else
    gmtime_r(&when, &utc);
#endif
    return utc;
}

std::tm UtcNow() { return Utc(std::time(nullptr)); }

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

std::string PathText(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string FileErrorText(const std::filesystem::path& path, std::error_code error) {
    const std::string quoted = "\"" + PathText(path) + "\"";
    std::error_code ignored;
    // A drive that is not there: the C runtime's mapping of that error
    // ("File name too long" from mingw's) would send the reader astray.
    if (path.has_root_name() && !std::filesystem::exists(path.root_name() / path.root_directory(), ignored))
        return "the path " + quoted + " does not exist: there is no drive " + PathText(path.root_name());
    if (error == std::errc::no_such_file_or_directory) return "the path " + quoted + " does not exist";
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return quoted + ": this account may not write there (" + error.message() + ")";
    return quoted + ": " + error.message();
}

}  // namespace vim32
