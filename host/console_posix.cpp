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
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    if (restore) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputc('\n', stderr);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    secret.Assign(line);
    secret.present = true;
    volatile char* bytes = line.data();
    for (size_t i = 0; i < line.size(); ++i) bytes[i] = 0;
    return c != EOF || !secret.empty();
}

// A terminal here takes UTF-8 as it is.
void PrepareConsole() {}
