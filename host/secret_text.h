// A password held by the host: wiped when it goes, never printed. And the two
// helpers for plain strings that hold one for a while (a file's contents read
// whole): WipeString and AppendWiped.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>

// Zeroes every byte that `text` has held, up to its capacity, and empties it.
inline void WipeString(std::string& text) {
    text.resize(text.capacity());  // the bytes past the end are set to 0 here
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

// Appends `count` bytes. A string that has to grow moves to its larger buffer
// here, and the buffer it leaves is wiped before it is freed (a growing
// std::string frees its old buffer as it is).
inline void AppendWiped(std::string& text, const char* bytes, size_t count) {
    if (count > text.capacity() - text.size()) {
        std::string larger;
        larger.reserve(std::max(text.capacity() * 2, text.size() + count));
        larger.append(text);
        WipeString(text);
        text.swap(larger);  // `larger` now holds the wiped buffer, freed as it goes
    }
    text.append(bytes, count);
}

class SecretText {
public:
    SecretText() = default;
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    void Assign(const char* text, size_t size) {
        Wipe();
        text_.assign(text, size);  // a smaller buffer, freed here, was wiped above
    }
    void Assign(const std::string& text) { Assign(text.data(), text.size()); }
    void Wipe() { WipeString(text_); }
    const char* c_str() const { return text_.c_str(); }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    bool present = false;

private:
    std::string text_;
};

// Takes the password from the environment variable VIMDEST_PASSWORD, when it is
// set, in the ANSI code page, and removes the variable, its value wiped first.
// False when it is not set; `password.present` false with `error` when the code
// page cannot hold it. Per platform (system_win.cpp, system_posix.cpp).
bool TakeEnvironmentPassword(SecretText& password, std::string& error);

// VIMDEST_PASSWORD as exporthost found it: taken first thing, before the
// plug-in is loaded, so that neither the plug-in nor the mail system (which
// share the process's environment) find it there, whichever command runs and
// whether or not it is used.
struct StartupPassword {
    SecretText password;
    bool set = false;   // the variable was there
    std::string error;  // why it cannot be used (the code page cannot hold it)
};
StartupPassword& EnvironmentPassword();
