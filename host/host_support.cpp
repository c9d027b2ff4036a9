#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/host.h"

int ExitStatusOfCode(int32_t code) { return code < 0 || code > 254 ? 255 : code; }

int UsageError(const std::string& message) {
    std::fprintf(stderr, "exporthost: %s\nTry \"exporthost --help\".\n", message.c_str());
    std::fflush(stderr);
    return kExitUsage;
}

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "exporthost: %s\n", message.c_str());
    std::fflush(stderr);
    return status;
}

bool ParseLocale(const std::string& text, uint32_t& locale) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return false;
    locale = static_cast<uint32_t>(value);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    contents = out.str();
    return true;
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

void PrintLine(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}
