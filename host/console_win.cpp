#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/console.h"
#include "platform/win32/win32.h"

bool InputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool ErrorIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Read wide from the console, which gives every character as typed (its byte
// input would be in the console's OEM code page), then converted to the ANSI
// code page.
bool ReadSecretLine(const char* prompt, SecretText& secret, std::string& error) {
    // The echo goes off before the prompt shows: a person may type as soon as
    // it does.
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    bool restore = GetConsoleMode(input, &saved) != 0;
    if (restore) SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    wchar_t chunk[256];
    std::vector<WCHAR> line;
    line.reserve(1024);  // a longer line is cut there, so the buffer never moves
    bool ended = false, read = false;
    DWORD count = 0;
    while (!ended && ReadConsoleW(input, chunk, 256, &count, nullptr) && count > 0) {
        read = true;
        for (DWORD i = 0; i < count && !ended; ++i) {
            ended = chunk[i] == L'\r' || chunk[i] == L'\n';
            if (!ended && line.size() < line.capacity()) line.push_back(static_cast<WCHAR>(chunk[i]));
        }
    }
    if (restore) SetConsoleMode(input, saved);
    std::fputc('\n', stderr);
    std::string ansi;
    const bool held = read && WideToAnsi(line.data(), line.size(), ansi);
    if (held) {
        secret.Assign(ansi);
        secret.present = true;
    } else if (read) {
        error = "the typed password has a character that the " + AnsiCodePageName() + " cannot hold";
    }
    SecureZeroMemory(chunk, sizeof chunk);
    WipeElements(line);
    WipeString(ansi);
    return held;
}

// A console shows every character when it is written wide, whatever its code
// page; a pipe or a file gets UTF-8.
void WriteText(std::FILE* stream, const std::string& utf8) {
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    if (utf8.empty() || utf8.size() > 0x7FFFFFFF || !GetConsoleMode(handle, &mode)) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        return;
    }
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}
