#include <cstdio>

#include "host/secret_text.h"
#include "platform/win32/win32.h"

bool InputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool ReadSecretLine(const char* prompt, SecretText& secret) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    bool restore = GetConsoleMode(input, &saved) != 0;
    if (restore) SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    const bool read = ReadLineInto(secret);
    if (restore) SetConsoleMode(input, saved);
    std::fputc('\n', stderr);
    return read;
}

// exporthost writes UTF-8; a Windows console shows it only in code page 65001.
void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }
