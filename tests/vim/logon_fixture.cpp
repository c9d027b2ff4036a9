#include "tests/vim/logon_fixture.h"

#include "vim/notes_password_extension.h"
#include "vim/vim_binding.h"

namespace {

VIMOpenSessionFn realOpenSession = nullptr;
std::vector<LogonAttempt> attempts;

// Opens the section without ever creating it, so a missing one stays distinct from a zeroed one,
// which gives "".
std::string SectionText() {
    HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, kNotesPasswordSectionName);
    if (!section) return "(no section)";
    const char* view = static_cast<const char*>(
        MapViewOfFile(section, FILE_MAP_READ, 0, 0, kNotesPasswordSectionSize));
    std::string text = view ? std::string(view, strnlen(view, kNotesPasswordSectionSize)) : "(no view)";
    if (view) UnmapViewOfFile(view);
    CloseHandle(section);
    return text;
}

VIMSTATUS RecordingOpenSession(const char* postOfficePath, const char* loginName, const char* password,
                               uint16_t version, uint16_t characterSet, VIMSession* session) {
    // Copied before the real call, so failed attempts are kept too, with the section as vim32
    // would find it.
    attempts.push_back({ArgumentText(postOfficePath), ArgumentText(loginName), ArgumentText(password),
                        SectionText(), GetCursor() == LoadCursorA(nullptr, IDC_WAIT)});
    return realOpenSession(postOfficePath, loginName, password, version, characterSet, session);
}

}  // namespace

std::string ArgumentText(const char* text) { return text ? text : "(null)"; }

// The destination goes first because unloading vim32 still makes calls that the mail system logs.
void LogonTest::TearDown() {
    DestroyDestination();
    mail.reset();
    LoadedPlugin::TearDown();
}

VIMDestination* LogonTest::MakeDestination(uint32_t allowDialogs, const char* password,
                                           const char* loginName) {
    DestroyDestination();
    job_ = std::make_unique<JobInfo>(std::vector<FileRow>{});
    (*job_)->allowDialogs = allowDialogs;
    destination = new VIMDestination(nullptr, job_->get());
    EXPECT_EQ(destination->AllocateTextBuffers(), UXD_OK);
    destination->logon.password.Set(password);
    destination->logon.loginName.Set(loginName);
    return destination;
}

void LogonTest::DestroyDestination() {
    // Deleting null does nothing, so this may be called repeatedly.
    delete destination;
    destination = nullptr;
    attempts.clear();
}

int32_t LogonTest::BindAndRecord() {
    int32_t code = LoadVimLibrary(destination);
    if (code != UXD_OK) return code;
    // Must follow the load, which fills in the table.
    realOpenSession = Vim.VIMOpenSession;
    Vim.VIMOpenSession = RecordingOpenSession;
    return UXD_OK;
}

void LogonTest::UseMailSystem(const std::string& config) {
    // Assignment alone would build the new mail system before destroying the old one.
    mail.reset();
    mail = std::make_unique<vim32_fixture::MailSystem>(config);
}

const std::vector<LogonAttempt>& LogonTest::Attempts() const { return attempts; }

std::vector<std::string> LogonTest::AttemptedPasswords() const {
    std::vector<std::string> passwords;
    for (const LogonAttempt& attempt : attempts) passwords.push_back(attempt.password);
    return passwords;
}
