// A password held by the host: wiped when it goes, never printed. Plain
// strings that hold one for a while (a file's contents read whole) are wiped
// with WipeString and grown with AppendWiped (platform/win32/wipe.h).
#pragma once
#include <cstddef>
#include <string>

#include "platform/win32/wipe.h"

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
