#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/host.h"
#include "host/secret_text.h"

namespace {
// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when the
// bytes there are not one (a stray trail byte, an overlong form, a surrogate,
// a sequence cut short or past U+10FFFF).
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

std::string Hex(const char* prefix, unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
    return text;
}
}  // namespace

StartupPassword& EnvironmentPassword() {
    static StartupPassword taken;  // wiped at exit
    return taken;
}

int ExitStatusOfCode(int32_t code) { return code < 0 || code > 254 ? 255 : code; }

int UsageError(const std::string& message) {
    WriteText(stderr, "exporthost: " + Printable(message) + "\nTry \"exporthost --help\".\n");
    std::fflush(stderr);
    return kExitUsage;
}

void Note(const std::string& message) {
    WriteText(stderr, "exporthost: note: " + Printable(message) + "\n");
    std::fflush(stderr);
}

int Fail(int status, const std::string& message) {
    WriteText(stderr, "exporthost: " + Printable(message) + "\n");
    std::fflush(stderr);
    return status;
}

int FailPlugin(int32_t code, const std::string& what, const char* errorText, const std::string& advice) {
    // The plug-in's text is made of lines (the mail system's status texts
    // follow its first): each is printed as a line, and only its line breaks
    // are taken as such.
    std::vector<std::string> lines;
    const std::string text = errorText ? AnsiToUtf8(errorText) : std::string();
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    std::string message = "exporthost: " + Printable(what + " (code " + std::to_string(code) + ")");
    for (size_t i = 0; i < lines.size(); ++i) message += (i ? "\n  " : ": ") + Printable(lines[i]);
    if (!advice.empty()) message += "\n  " + Printable(advice);
    WriteText(stderr, message + "\n");
    std::fflush(stderr);
    return ExitStatusOfCode(code);
}

bool ParseLocale(const std::string& text, uint32_t& locale) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFFu) return false;  // the resource-locale library takes 16 bits
    locale = static_cast<uint32_t>(value);
    return true;
}

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& contents, std::string& error) {
    std::FILE* file = OpenForReading(path);
    // Unbuffered: the file may hold a password, and a stdio buffer would be
    // freed with a copy of it.
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    char chunk[4096];
    size_t count = 0;
    while (file && (count = std::fread(chunk, 1, sizeof chunk, file)) > 0) AppendWiped(contents, chunk, count);
    const bool read = file && !std::ferror(file);
    if (file) std::fclose(file);
    SecureZeroMemory(chunk, sizeof chunk);
    if (!read) {
        WipeString(contents);
        error = "cannot read \"" + Utf8Path(path) + "\"";
    }
    return read;
}

namespace {
bool IsUtf8(std::string_view text) {
    const std::string whole(text);
    for (size_t at = 0; at < whole.size();) {
        const size_t length = Utf8SequenceLength(whole, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string WideToUtf8(const std::vector<WCHAR>& wide) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(count > 0 ? static_cast<size_t>(count) : 0, '\0');
    if (count > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
    return utf8;
}
}  // namespace

namespace {
// "... on line N", N counted by the line feeds before `at`.
template <typename Text>
std::string OnLine(const Text& text, size_t at) {
    size_t line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    return " on line " + std::to_string(line);
}

// The first NUL (which would end the text the plug-in is handed) or lone
// surrogate of a UTF-16 text, in words; empty when there is none.
std::string UnusableInWide(const std::vector<WCHAR>& wide) {
    for (size_t i = 0; i < wide.size(); ++i) {
        const WCHAR c = wide[i];
        if (c == 0) return "a NUL character" + OnLine(wide, i);
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (high || low) return "a lone surrogate " + Hex("U+", c, 4) + OnLine(wide, i);
    }
    return std::string();
}
}  // namespace

bool TextFileToAnsi(const std::string& bytes, const std::string& what, std::string& ansi, std::string& error) {
    const auto begins = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    const bool utf16le = begins("\xFF\xFE"), utf16be = begins("\xFE\xFF");
    if (utf16le || utf16be) {
        if (bytes.size() % 2) {
            error = what + " begins with a UTF-16 byte order mark but has an odd number of bytes";
            return false;
        }
        std::vector<WCHAR> wide;
        for (size_t at = 2; at < bytes.size(); at += 2) {
            const unsigned char first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
            wide.push_back(static_cast<WCHAR>(utf16le ? first | second << 8 : first << 8 | second));
        }
        const std::string unusable = UnusableInWide(wide);
        if (!unusable.empty()) {
            error = what + " has " + unusable;
            return false;
        }
        if (WideToAnsi(wide.data(), wide.size(), ansi)) return true;
        error = CannotHold(what, WideToUtf8(wide));
        return false;
    }
    // In any other form a NUL byte is a NUL character (UTF-8 and every ANSI
    // code page keep it for itself).
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        error = what + " has a NUL character" + OnLine(bytes, nul);
        return false;
    }
    std::string_view text(bytes);
    const bool marked = begins("\xEF\xBB\xBF");
    if (marked) text.remove_prefix(3);
    if (marked || IsUtf8(text)) {
        if (Utf8ToAnsi(text, ansi)) return true;
        error = CannotHold(what, std::string(text));
        return false;
    }
    ansi = bytes;  // no sign of UTF: the ANSI code page's text
    return true;
}

std::string AnsiCodePageName() { return "ANSI code page " + std::to_string(GetACP()); }

bool WideToAnsi(const WCHAR* wide, size_t count, std::string& ansi) {
    ansi.clear();
    if (count == 0) return true;
    if (count > 0x7FFFFFFF) return false;
    const int size = static_cast<int>(count);
    // UTF-8 as the ANSI code page holds every character; it takes no used-default
    // flag, only the check for lone surrogates. Any other code page must not put
    // a best-fit or default character in place of one it lacks.
    const bool utf8 = GetACP() == CP_UTF8;
    const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int bytes = WideCharToMultiByte(codePage, flags, wide, size, nullptr, 0, nullptr, used);
    if (bytes <= 0 || usedDefault) return false;
    ansi.assign(static_cast<size_t>(bytes), '\0');  // sized once: it may be a password
    return WideCharToMultiByte(codePage, flags, wide, size, ansi.data(), bytes, nullptr, used) == bytes && !usedDefault;
}

bool Utf8ToAnsi(std::string_view utf8, std::string& ansi) {
    ansi.clear();
    if (utf8.empty()) return true;
    if (utf8.size() > 0x7FFFFFFF) return false;
    const int size = static_cast<int>(utf8.size());
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (count <= 0) return false;
    std::vector<WCHAR> wide(static_cast<size_t>(count));
    const bool held = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), count) == count &&
                      WideToAnsi(wide.data(), wide.size(), ansi);
    WipeElements(wide);  // it may be a password
    return held;
}

namespace {
std::string FirstUnheldCharacter(const std::string& utf8) {
    for (size_t at = 0; at < utf8.size();) {
        const size_t length = std::max<size_t>(Utf8SequenceLength(utf8, at), 1);
        const std::string character = utf8.substr(at, length);
        std::string ansi;
        if (!Utf8ToAnsi(character, ansi)) {
            if (Utf8SequenceLength(utf8, at) == 0) return Hex("byte 0x", static_cast<unsigned char>(utf8[at]), 2) + ", not UTF-8";
            uint32_t code = static_cast<unsigned char>(character[0]) & (length == 1 ? 0x7F : 0xFF >> (length + 1));
            for (size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(character[i]) & 0x3F);
            return "\"" + character + "\" (" + Hex("U+", code, 4) + ")";
        }
        at += length;
    }
    return "a character";
}
}  // namespace

std::string CannotHold(const std::string& what, const std::string& utf8) {
    return what + " has a character that the " + AnsiCodePageName() + " cannot hold: " + FirstUnheldCharacter(utf8);
}

std::string AnsiToUtf8(const std::string& ansi) {
    if (ansi.empty()) return ansi;
    int wideCount = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (wideCount <= 0) return ansi;
    std::vector<WCHAR> wide(wideCount);
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), wideCount);
    int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return ansi;
    std::string utf8(count, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, utf8.data(), count, nullptr, nullptr);
    return utf8;
}


std::string Printable(const std::string& utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[at]);
        const size_t length = Utf8SequenceLength(utf8, at);
        if (length == 0) {
            shown += Hex("\\x", c, 2);
            ++at;
            continue;
        }
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (c < 0x20 || c == 0x7F) shown += Hex("\\x", c, 2);
        else if (c == 0xC2 && static_cast<unsigned char>(utf8[at + 1]) < 0xA0)  // U+0080 to U+009F
            shown += Hex("\\u", static_cast<unsigned char>(utf8[at + 1]), 4);
        else shown.append(utf8, at, length);
        at += length;
    }
    return shown;
}

void PrintLine(const std::string& utf8) {
    WriteText(stdout, Printable(utf8) + "\n");
}
