#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "host/secret_text.h"

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadSecretLine(const char* prompt, SecretText& secret) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    termios saved;
    bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool read = ReadLineInto(secret);
    if (restore) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputc('\n', stderr);
    return read;
}

// A terminal here takes UTF-8 as it is.
void PrepareConsole() {}
