// Console input that both platforms share; console_win.cpp and
// console_posix.cpp only switch the echo off and on around it.
#include <cstdio>
#include <string>

#include "host/secret_text.h"

bool ReadLineInto(SecretText& secret) {
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        const char byte = static_cast<char>(c);
        AppendWiped(line, &byte, 1);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    secret.Assign(line);
    secret.present = true;
    WipeString(line);
    return c != EOF || !secret.empty();
}
