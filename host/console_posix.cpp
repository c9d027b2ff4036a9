#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/console.h"

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {
// Reads the rest of one line of standard input (without its line end; a CR
// before it is dropped) into `line`. Byte by byte with read(2): stdio would
// keep the typed line in its buffer until the process ends. False when the
// input ended before anything was read.
bool ReadLineInto(std::string& line) {
    char byte = 0;
    ssize_t got;
    while (((got = read(STDIN_FILENO, &byte, 1)) == 1 && byte != '\n') || (got < 0 && errno == EINTR))
        if (got == 1) AppendWiped(line, &byte, 1);
    byte = 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return got == 1 || !line.empty();
}
}  // namespace

bool ReadSecretLine(const char* prompt, SecretText& secret, std::string& error) {
    // The echo goes off before the prompt shows: a person may type as soon as
    // it does.
    termios saved;
    bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    std::string line, ansi;
    const bool read = ReadLineInto(line);
    if (restore) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputc('\n', stderr);
    // The terminal types UTF-8.
    const bool held = read && Utf8ToAnsi(line, ansi);
    if (held) {
        secret.Assign(ansi);
        secret.present = true;
    } else if (read) {
        error = "the typed password has a character that the " + AnsiCodePageName() + " cannot hold";
    }
    WipeString(line);
    WipeString(ansi);
    return held;
}

// A terminal here takes UTF-8 as it is.
void WriteText(std::FILE* stream, const std::string& utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stream); }
