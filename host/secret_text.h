// A password held by the host: wiped when it goes, never printed.
#pragma once
#include <string>

class SecretText {
public:
    SecretText() = default;
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    void Assign(const std::string& text) {
        Wipe();
        text_ = text;
    }
    void Wipe() {
        volatile char* bytes = text_.data();
        for (size_t i = 0; i < text_.size(); ++i) bytes[i] = 0;
        text_.clear();
    }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    bool present = false;

private:
    std::string text_;
};

// Console input and output, per platform (console_win.cpp, console_posix.cpp).
// Whether standard input is a terminal a person can type at.
bool InputIsTerminal();
// Prints `prompt` on stderr and reads one line from the terminal without echo.
bool ReadSecretLine(const char* prompt, SecretText& secret);
// Reads the rest of one line of standard input into `secret` (without its line
// end; a CR before it is dropped) and wipes the copy it read into. False when
// the input ended before anything was read.
bool ReadLineInto(SecretText& secret);
// Makes the console show the UTF-8 that exporthost writes.
void PrepareConsole();
