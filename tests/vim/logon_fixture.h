// Shared by the binding and logon tests: the plug-in brought up as its loader
// would, a vim32 mail system and a Notes installation of the test's own, and a
// destination bound to vim32 whose VIMOpenSession calls are recorded on the way
// to vim32: the arguments, what the section "JfKo" held and whether the wait
// cursor was shown at that moment.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "destination/destination.h"
#include "tests/common/vim32_fixture.h"
#include "tests/common/plugin_fixture.h"
#include "tests/vim/notes_installation.h"

struct LogonAttempt {
    std::string postOfficePath;  // "(null)" for a null pointer
    std::string loginName;
    std::string password;
    std::string section;  // what "JfKo" held; "(no section)" when there was none
    bool waitCursor;
};

// The text of a null-terminated argument as LogonAttempt keeps it.
std::string ArgumentText(const char* text);

class LogonTest : public LoadedPlugin {
protected:
    void TearDown() override;

    // A destination over a job info of 64 bytes that allows dialogs or not, with
    // the password and login name that options would have given.
    VIMDestination* MakeDestination(uint32_t allowDialogs, const char* password = "",
                                    const char* loginName = "");
    void DestroyDestination();
    // A mail system of its own for the next destination (the one before is
    // gone first: it takes VIM32_CONFIG with it).
    void UseMailSystem(const std::string& config = "{}");
    // Loads and binds vim32 without the logon, then records every
    // VIMOpenSession. 0 when that worked.
    int32_t BindAndRecord();
    const std::vector<LogonAttempt>& Attempts() const;
    std::vector<std::string> AttemptedPasswords() const;

    NotesInstallation notes;
    std::unique_ptr<vim32_fixture::MailSystem> mail;
    VIMDestination* destination = nullptr;

private:
    std::unique_ptr<JobInfo> job_;
};
