// Console input and output of exporthost, per platform (console_win.cpp,
// console_posix.cpp).
#pragma once
#include <cstdio>
#include <string>

#include "host/secret_text.h"

// Whether standard input is a terminal a person can type at.
bool InputIsTerminal();
// Whether standard error is a terminal (a console on Windows) that a person
// watches, rather than a pipe or a file.
bool ErrorIsTerminal();
// Prints `prompt` on stderr and reads one line from the terminal without echo,
// as the terminal gives it (natively UTF-8, on Windows wide), into `secret` in
// the ANSI code page. False when nothing was read, or with `error` when the
// code page cannot hold what was typed.
bool ReadSecretLine(const char* prompt, SecretText& secret, std::string& error);
// Writes UTF-8 text to stdout or stderr so that it shows as it is: on a
// Windows console wide, everywhere else (terminals, pipes, files) as UTF-8.
void WriteText(std::FILE* stream, const std::string& utf8);
