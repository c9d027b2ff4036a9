// Console input that both platforms share; console_win.cpp and
// console_posix.cpp only switch the echo off and on around it.
#include <cstdio>
#include <string>

#include "host/secret_text.h"

bool ReadLineInto(SecretText& secret) {
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    secret.Assign(line);
    secret.present = true;
    volatile char* bytes = line.data();
    for (size_t i = 0; i < line.size(); ++i) bytes[i] = 0;
    return c != EOF || !secret.empty();
}
