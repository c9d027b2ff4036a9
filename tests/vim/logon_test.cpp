// Opening the session on vim32 without any window: already logged on, the
// password from the options (right, wrong, missing; dialogs allowed or not),
// the login with the name that the mail system proposes, the password handed
// to the Notes extension, and (natively, where no dialog can be shown) logons
// that would need a dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/vim/logon_fixture.h"
#include "vim/logon.h"
#include "vim/notes_password_extension.h"
#ifndef _WIN32
#include "platform/win32/posix/test_hooks.h"
#endif

namespace {

using Strings = std::vector<std::string>;

const char kPasswordLogon[] = R"({"logon": {"require": "password", "password": "pw", "wrongPasswordStatus": %d}})";
// Login needed; the mail system proposes the right name and path. `more`: other
// members of the configuration.
std::string LoginConfig(const std::string& more = "") {
    return R"({"logon": {"require": "login", "password": "pw", "loginName": "jsmith",
        "postOfficePath": "\\\\MAIL\\PO1", "defaultLoginName": "jsmith",
        "defaultPostOfficePath": "\\\\MAIL\\PO1", "wrongPasswordStatus": 23})" +
           more + "}";
}

std::string PasswordConfig(int wrongPasswordStatus) {
    char config[256];
    std::snprintf(config, sizeof config, kPasswordLogon, wrongPasswordStatus);
    return config;
}

std::string ErrorText(const VIMDestination* destination) {
    return destination->error.errorText() ? destination->error.errorText() : "(null)";
}

std::vector<std::string> ShownTexts() {
    std::vector<std::string> texts;
#ifndef _WIN32
    for (const Win32MessageBox& box : Win32TakeMessageBoxes()) {
        EXPECT_TRUE(box.nullCaption) << "the system's caption, not " << box.caption;
        EXPECT_EQ(box.type, static_cast<unsigned>(MB_ICONINFORMATION));
        texts.push_back(box.text);
    }
#endif
    return texts;
}

class Logon : public LogonTest {
protected:
    // Binds, opens the session, and checks what every logon must leave: the
    // wait cursor around each attempt and the previous cursor afterwards.
    int32_t LogOn(uint32_t allowDialogs, const char* password, const char* loginName = "") {
        MakeDestination(allowDialogs, password, loginName);
        EXPECT_EQ(BindAndRecord(), UXD_OK);
        HCURSOR before = GetCursor();
        int32_t code = OpenVimSession(destination);
        EXPECT_EQ(GetCursor(), before);
        for (const LogonAttempt& attempt : Attempts()) EXPECT_TRUE(attempt.waitCursor);
        return code;
    }
};

TEST_F(Logon, AlreadyLoggedOnNeedsNothingMore) {
    UseMailSystem(R"({"logon": {"require": "none"}})");
    EXPECT_EQ(LogOn(1, ""), UXD_OK);
    EXPECT_TRUE(destination->vim.SessionOpen());
    ASSERT_EQ(Attempts().size(), 1u);
    EXPECT_EQ(Attempts()[0].postOfficePath, "(null)");
    EXPECT_EQ(Attempts()[0].loginName, "(null)");
    EXPECT_EQ(Attempts()[0].password, "(null)");
    EXPECT_EQ(ShownTexts(), Strings{});
}

TEST_F(Logon, PasswordFromTheOptions) {
    struct Row {
        const char* what;
        int wrongPasswordStatus;
        const char* password;
        uint32_t allowDialogs;
        int32_t code;
        const char* errorText;
    } rows[] = {
        {"right", 23, "pw", 0, UXD_OK, "(null)"},
        {"right, dialogs allowed: none shown", 23, "pw", 1, UXD_OK, "(null)"},
        {"wrong", 23, "bad", 0, UXD_DESCRIBED_ERROR, "Error 23 returned by function <VIMOpenSession>."},
        {"wrong, status 11", 11, "bad", 0, UXD_DESCRIBED_ERROR,
         "Error 11 returned by function <VIMOpenSession>."},
        {"missing: tried empty", 23, "", 0, UXD_DESCRIBED_ERROR,
         "Error 23 returned by function <VIMOpenSession>."},
    };
    for (const Row& row : rows) {
        UseMailSystem(PasswordConfig(row.wrongPasswordStatus));
        EXPECT_EQ(LogOn(row.allowDialogs, row.password), row.code) << row.what;
        EXPECT_EQ(destination->vim.SessionOpen(), row.code == UXD_OK) << row.what;
        EXPECT_EQ(ErrorText(destination), row.errorText) << row.what;
        EXPECT_EQ(AttemptedPasswords(), (Strings{"(null)", row.password})) << row.what;
        EXPECT_EQ(ShownTexts(), Strings{}) << row.what;
        // The password that worked stays for the options the host reads back.
        if (row.code == UXD_OK) {
            EXPECT_STREQ(destination->logon.password.Text(), row.password);
        }
        DestroyDestination();
    }
}

// The host's options record carries the login name and password into the
// logon; a failed logon leaves its words as the module error text and nothing
// loaded.
TEST_F(Logon, TheHostsOptionsCarryTheCredentials) {
    struct Row {
        const char* what;
        std::string config;
        const char* userName;
        const char* password;
        int32_t code;
        const char* moduleErrorText;
        const char* nameTried;
    } rows[] = {
        // The module error text stays until the next failure: the row that
        // fails comes last.
        {"password right", PasswordConfig(23), nullptr, "pw", UXD_OK, "", "null"},
        {"login with the user name", LoginConfig(), "JSMITH", "pw", UXD_OK, "", "\"JSMITH\""},
        {"password wrong", PasswordConfig(11), nullptr, "bad", UXD_DESCRIBED_ERROR,
         "Error 11 returned by function <VIMOpenSession>.", "null"},
    };
    for (const Row& row : rows) {
        UseMailSystem(row.config);
        JobInfo job({});
        VIMMailOptions options{};
        options.structSize = sizeof options;
        options.userName = reinterpret_cast<uint64_t>(row.userName);
        options.password = reinterpret_cast<uint64_t>(row.password);
        UXDHandle handle = nullptr;
        UXDHostRecord* record = nullptr;
        EXPECT_EQ(UXDInitExportDestination(nullptr, 0, &options, job.get(), &handle, &record), row.code)
            << row.what;
        EXPECT_STREQ(UXDGetErrorText(nullptr), row.moduleErrorText) << row.what;
        std::vector<std::string> opened = mail->Calls("VIMOpenSession");
        ASSERT_EQ(opened.size(), 2u) << row.what;
        EXPECT_NE(opened[1].find(std::string("loginName=") + row.nameTried), std::string::npos)
            << row.what << ": " << opened[1];
        EXPECT_NE(opened[1].find("password=\"***\""), std::string::npos) << row.what << ": " << opened[1];
        UXDTermExportDestination(handle, 0);
        EXPECT_EQ(GetModuleHandleA("vim32.dll"), nullptr) << row.what;
    }
}

TEST_F(Logon, LoginWithTheNameTheMailSystemProposes) {
    struct Row {
        const char* what;
        const char* loginName;
        const char* password;
        int32_t code;
        const char* errorText;
        const char* nameTried;
    } rows[] = {
        {"no name given: the proposed one", "", "pw", UXD_OK, "(null)", "jsmith"},
        {"a name given is kept", "JSmith", "pw", UXD_OK, "(null)", "JSmith"},
        {"a wrong name", "bob", "pw", UXD_DESCRIBED_ERROR, "Error 3 returned by function <VIMOpenSession>.",
         "bob"},
        {"a wrong password", "", "bad", UXD_DESCRIBED_ERROR,
         "Error 23 returned by function <VIMOpenSession>.", "jsmith"},
    };
    for (const Row& row : rows) {
        UseMailSystem(LoginConfig());
        EXPECT_EQ(LogOn(0, row.password, row.loginName), row.code) << row.what;
        EXPECT_EQ(ErrorText(destination), row.errorText) << row.what;
        EXPECT_STREQ(destination->logon.Text(LogonField::postOfficePath), "\\\\MAIL\\PO1") << row.what;
        EXPECT_STREQ(destination->logon.Text(LogonField::defaultLoginName), "jsmith") << row.what;
        ASSERT_EQ(Attempts().size(), 2u) << row.what;
        EXPECT_EQ(Attempts()[1].postOfficePath, "\\\\MAIL\\PO1") << row.what;
        EXPECT_EQ(Attempts()[1].loginName, row.nameTried) << row.what;
        EXPECT_EQ(Attempts()[1].password, row.password) << row.what;
        DestroyDestination();
    }
}

TEST_F(Logon, ProposedSessionInfoUnavailable) {
    UseMailSystem(LoginConfig(R"(, "failures": [{"function": "VIMGetDefaultSessionInfo", "call": 1, "status": 12}])"));
    EXPECT_EQ(LogOn(1, "pw"), UXD_DESCRIBED_ERROR);
    EXPECT_EQ(ErrorText(destination), "Error 12 returned by function <VIMGetDefaultSessionInfo>.");
    EXPECT_EQ(Attempts().size(), 1u);
}

TEST_F(Logon, TheNotesExtensionGetsThePasswordTriedAndTheSectionIsZeroedAfter) {
    notes.SetProgramDirectory(HKEY_CURRENT_USER, notes.programFolder().string());
    notes.WritePasswordExtension(notes.programFolder());
    // The test's own hold on "JfKo" keeps it between attempts, so that what the
    // logon leaves in it can be read afterwards.
    HANDLE observer = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         kNotesPasswordSectionSize, kNotesPasswordSectionName);
    ASSERT_NE(observer, nullptr);
    const char* left = static_cast<const char*>(
        MapViewOfFile(observer, FILE_MAP_READ, 0, 0, kNotesPasswordSectionSize));
    ASSERT_NE(left, nullptr);

    UseMailSystem(PasswordConfig(23));
    EXPECT_EQ(LogOn(0, "pw"), UXD_OK);
    ASSERT_EQ(Attempts().size(), 2u);
    EXPECT_EQ(Attempts()[0].section, "");  // nothing handed over without a password
    EXPECT_EQ(Attempts()[1].section, "pw");
    for (DWORD i = 0; i < kNotesPasswordSectionSize; ++i) ASSERT_EQ(left[i], 0) << "byte " << i;

    UnmapViewOfFile(left);
    CloseHandle(observer);
}

TEST_F(Logon, WithoutTheNotesExtensionNoSectionIsMade) {
    notes.SetProgramDirectory(HKEY_CURRENT_USER, notes.programFolder().string());
    notes.WriteNotesIni(notes.programFolder(), "EXTMGR_ADDINS=extpwd,other\r\n");
    UseMailSystem(PasswordConfig(23));
    EXPECT_EQ(LogOn(0, "pw"), UXD_OK);
    ASSERT_EQ(Attempts().size(), 2u);
    EXPECT_EQ(Attempts()[1].section, "(no section)");
}

#ifndef _WIN32
// Natively the layer can refuse sections (under Wine the way to make one fail,
// taking its name, would make every other process's logon fail with it).
TEST_F(Logon, ASectionThatCannotBeMadeEndsTheLogonWithCode2) {
    notes.SetProgramDirectory(HKEY_CURRENT_USER, notes.programFolder().string());
    notes.WritePasswordExtension(notes.programFolder());
    UseMailSystem(PasswordConfig(23));
    Win32FailFileMappings(true);
    EXPECT_EQ(LogOn(0, "pw"), UXD_OUT_OF_MEMORY);
    Win32FailFileMappings(false);
    EXPECT_EQ(Attempts().size(), 1u);  // the password was not tried
    EXPECT_FALSE(destination->vim.SessionOpen());
}

// No dialog can be shown here (DialogBoxParamA fails with -1): where the logon
// needs one it must end, with the mail system's last answer, instead of asking
// again without end.
TEST_F(Logon, ALogonDialogThatCannotBeShownEndsTheLogon) {
    struct Row {
        const char* what;
        std::string config;
        const char* password;
        Strings passwordsTried;
        Strings shown;
        const char* errorText;
    } rows[] = {
        {"no password", PasswordConfig(23), "", {"(null)"}, {},
         "Error 23 returned by function <VIMOpenSession>."},
        {"a wrong password is told, then the dialog fails", PasswordConfig(11), "bad", {"(null)", "bad"},
         {"Incorrect password."}, "Error 11 returned by function <VIMOpenSession>."},
        {"login without password", LoginConfig(), "", {"(null)"}, {},
         "Error 3 returned by function <VIMOpenSession>."},
        {"login with a wrong password", LoginConfig(), "bad", {"(null)", "bad"}, {"Incorrect password."},
         "Error 23 returned by function <VIMOpenSession>."},
    };
    for (const Row& row : rows) {
        UseMailSystem(row.config);
        EXPECT_EQ(LogOn(1, row.password), UXD_DESCRIBED_ERROR) << row.what;
        EXPECT_EQ(AttemptedPasswords(), row.passwordsTried) << row.what;
        EXPECT_EQ(ShownTexts(), row.shown) << row.what;
        EXPECT_EQ(ErrorText(destination), row.errorText) << row.what;
        // A wrong password is not kept.
        EXPECT_STREQ(destination->logon.password.Text(), "") << row.what;
        DestroyDestination();
    }
}
#endif

}  // namespace
