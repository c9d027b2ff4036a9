// The password and login dialogs, driven by a scripted user on the real
// dialogs (win64 under Wine): what is typed is what is tried, a wrong password
// is told and asked again, the login dialog shows what the mail system
// proposes, and Cancel in either dialog ends the opening with code 6 and
// nothing left open.
#include <gtest/gtest.h>

#include "resources/resource.h"
#include "tests/ui/scripted_user.h"
#include "tests/vim/logon_fixture.h"
#include "base/module_state.h"
#include "vim/logon.h"
#include "vim/logon_dialogs.h"
#include "base/vim_entry_points.h"

namespace {

using Strings = std::vector<std::string>;

// Neither configuration accepts a logon without credentials, so the first attempt, made with null
// arguments, fails and the logon has to ask.
const char kPasswordLogon[] = R"({"logon": {"require": "password", "password": "pw"}})";
// The proposed name "jsmith" differs from the accepted "mary", so a login succeeds only if the
// typed name replaces the proposed one. The raw string keeps the JSON escapes: the path's value is
// \\MAIL\PO1.
const char kLoginLogon[] = R"({"logon": {"require": "login", "password": "pw", "loginName": "mary",
    "postOfficePath": "\\\\MAIL\\PO1", "defaultLoginName": "jsmith",
    "defaultPostOfficePath": "\\\\MAIL\\PO1"}})";

// Both dialogs have a password field; the post office path and login name fields are what tell the
// login dialog apart.
const ui::Target kPasswordDialog = ui::Target::WithControls({IDC_PASSWORD, IDOK, IDCANCEL});
const ui::Target kLoginDialog = ui::Target::WithControls({IDC_PASSWORD, IDC_POST_OFFICE_PATH, IDC_LOGIN_NAME});

class LogonDialog : public LogonTest {
protected:
    // The base is set up before the skip because TearDown runs for a skipped test too.
    void SetUp() override {
        LogonTest::SetUp();
        if (!ui::HaveDisplay()) GTEST_SKIP() << "no DISPLAY: dialogs cannot be shown";
    }

    // Runs one whole logon under the scripted user and returns its code. Binding is done before
    // the script starts, so the steps meet only windows that OpenVimSession brings up. `password`
    // stands for the one from the options; empty means none was given.
    int32_t LogOn(ui::ScriptedUser& user, const char* config, const char* password = "") {
        UseMailSystem(config);
        MakeDestination(1, password);
        EXPECT_EQ(BindAndRecord(), UXD_OK);
        // A start value that none of the tests expects, so a call that never ran cannot pass for a
        // result.
        int32_t code = -100;
        user.Run([&] { code = OpenVimSession(destination); });
        EXPECT_TRUE(user.Finished()) << user.Transcript();
        return code;
    }
};

// The password edit takes what its 256-byte buffer holds, so the password
// tried is the one the user sees typed, never one cut after reading.
TEST_F(LogonDialog, ThePasswordFieldTakesNoMoreThanItsBufferHolds) {
    const std::string typed(300, 'p');
    // The 255 characters are a wrong password, so confirming brings the message box and then the
    // dialog again; Cancel there is what ends the logon.
    ui::ScriptedUser user({ui::SetPassword(kPasswordDialog, IDC_PASSWORD, typed), ui::Look(kPasswordDialog),
                           ui::Click(kPasswordDialog, IDOK), ui::AnswerMessageBox(IDOK),
                           ui::Click(kPasswordDialog, IDCANCEL)});
    EXPECT_EQ(LogOn(user, kPasswordLogon), UXD_NOT_COMPLETED);
    const ui::ControlState* edit = nullptr;
    // Steps count from 0: the state before step 1, the Look, is the dialog after the text went in
    // and before OK closed it.
    for (const ui::DialogState& seen : user.Seen())
        if (seen.event == ui::DialogState::Event::BeforeStep && seen.step == 1) edit = seen.Control(IDC_PASSWORD);
    ASSERT_NE(edit, nullptr) << user.Transcript();
    // 300 characters typed leave 255, since the buffer's last byte is for the terminating null.
    // The field reads back as asterisks, so this checks the length and the attempt below checks
    // the content.
    EXPECT_EQ(edit->text, std::string(255, '*'));
    EXPECT_EQ(AttemptedPasswords(), (Strings{"(null)", std::string(255, 'p')}));
}

TEST_F(LogonDialog, TheTypedPasswordIsTried) {
    ui::ScriptedUser user({ui::SetText(kPasswordDialog, IDC_PASSWORD, "pw"), ui::Click(kPasswordDialog, IDOK)});
    EXPECT_EQ(LogOn(user, kPasswordLogon), UXD_OK);
    EXPECT_EQ(AttemptedPasswords(), (Strings{"(null)", "pw"}));
    EXPECT_STREQ(destination->logon.password.Text(), "pw");
    EXPECT_STREQ(destination->logon.Text(LogonField::typedPassword), "") << "the typed copy is not wiped";
    std::vector<ui::DialogState> appeared = user.Appeared();
    ASSERT_EQ(appeared.size(), 1u);
    const ui::ControlState* edit = appeared[0].Control(IDC_PASSWORD);
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit->style & ES_PASSWORD, 0u);
    EXPECT_TRUE(edit->focused);
    EXPECT_EQ(edit->text, "");
}

TEST_F(LogonDialog, AWrongPasswordIsToldAndAskedAgain) {
    struct Row {
        const char* what;
        const char* optionsPassword;
        std::vector<ui::Step> steps;
        Strings tried;
    } rows[] = {
        {"typed wrong, then right", "",
         {ui::SetText(kPasswordDialog, IDC_PASSWORD, "bad"), ui::Click(kPasswordDialog, IDOK),
          ui::AnswerMessageBox(IDOK), ui::SetText(kPasswordDialog, IDC_PASSWORD, "pw"),
          ui::Click(kPasswordDialog, IDOK)},
         {"(null)", "bad", "pw"}},
        {"wrong in the options, then typed", "bad",
         {ui::AnswerMessageBox(IDOK), ui::SetText(kPasswordDialog, IDC_PASSWORD, "pw"),
          ui::Click(kPasswordDialog, IDOK)},
         {"(null)", "bad", "pw"}},
    };
    for (const Row& row : rows) {
        ui::ScriptedUser user(row.steps);
        EXPECT_EQ(LogOn(user, kPasswordLogon, row.optionsPassword), UXD_OK) << row.what;
        EXPECT_EQ(AttemptedPasswords(), row.tried) << row.what;
        std::vector<ui::DialogState> boxes = user.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << row.what;
        EXPECT_EQ(boxes[0].messageText, "Incorrect password.") << row.what;
        EXPECT_EQ(boxes[0].messageBoxIcon, static_cast<UINT>(MB_ICONINFORMATION)) << row.what;
        EXPECT_EQ(boxes[0].messageBoxButtons, static_cast<UINT>(MB_OK)) << row.what;
        DestroyDestination();
    }
}

TEST_F(LogonDialog, TheLoginDialogShowsWhatIsProposedAndTheTypedNameIsTried) {
    ui::ScriptedUser user({ui::Look(kLoginDialog), ui::SetText(kLoginDialog, IDC_LOGIN_NAME, "mary"),
                           ui::SetText(kLoginDialog, IDC_PASSWORD, "pw"), ui::Click(kLoginDialog, IDOK)});
    EXPECT_EQ(LogOn(user, kLoginLogon), UXD_OK);
    std::vector<ui::DialogState> appeared = user.Appeared();
    ASSERT_EQ(appeared.size(), 1u);
    EXPECT_EQ(appeared[0].Text(IDC_LOGIN_NAME), "jsmith");
    EXPECT_EQ(appeared[0].Text(IDC_POST_OFFICE_PATH), "\\\\MAIL\\PO1");
    EXPECT_EQ(appeared[0].Text(IDC_PASSWORD), "");
    ASSERT_EQ(Attempts().size(), 2u);
    EXPECT_EQ(Attempts()[1].postOfficePath, "\\\\MAIL\\PO1");
    EXPECT_EQ(Attempts()[1].loginName, "mary");
    EXPECT_EQ(Attempts()[1].password, "pw");
    EXPECT_STREQ(destination->logon.loginName.Text(), "mary");
    EXPECT_TRUE(destination->vim.SessionOpen());
}

// Here 300 characters are set in each field, and what reaches vim32 must be the first 255 of them,
// in both dialogs.
TEST_F(LogonDialog, FieldsAreReadUpTo255Characters) {
    const std::string longText(300, 'x');
    const std::string cut(255, 'x');
    {
        // The cut password is wrong, so the script must answer the message box and cancel the
        // second dialog for the logon to end.
        ui::ScriptedUser user({ui::SetText(kPasswordDialog, IDC_PASSWORD, longText), ui::Click(kPasswordDialog, IDOK),
                               ui::AnswerMessageBox(IDOK), ui::Click(kPasswordDialog, IDCANCEL)});
        EXPECT_EQ(LogOn(user, kPasswordLogon), UXD_NOT_COMPLETED);
        EXPECT_EQ(AttemptedPasswords(), (Strings{"(null)", cut}));
    }
    // Also empties the recorded attempts, so that the login below starts again at attempt 0.
    DestroyDestination();
    {
        ui::ScriptedUser user({ui::SetText(kLoginDialog, IDC_LOGIN_NAME, longText),
                               ui::SetText(kLoginDialog, IDC_POST_OFFICE_PATH, longText),
                               ui::SetText(kLoginDialog, IDC_PASSWORD, longText), ui::Click(kLoginDialog, IDOK)});
        // A wrong name ends the login (status 3) without asking again.
        EXPECT_EQ(LogOn(user, kLoginLogon), UXD_DESCRIBED_ERROR);
        ASSERT_EQ(Attempts().size(), 2u);
        EXPECT_EQ(Attempts()[1].loginName, cut);
        EXPECT_EQ(Attempts()[1].postOfficePath, cut);
        EXPECT_EQ(Attempts()[1].password, cut);
    }
}

// Without a destination the dialogs end with -1: the login dialog at once, the
// password dialog at its first command (the edit's focus notification already
// is one), so the caller sees a dialog that was not confirmed.
TEST_F(LogonDialog, WithoutADestinationTheDialogsEndWithMinusOne) {
    UseMailSystem();
    HINSTANCE resources = RMGetResDLLInstance(ResourceSession(), 1033);
    ASSERT_NE(resources, nullptr);
    struct Row {
        const char* templateName;
        DLGPROC procedure;
    } rows[] = {{"GetVIMPasswordDlg", PasswordDlgProc}, {"GetVIMLoginDlg", LoginDlgProc}};
    for (const Row& row : rows) {
        INT_PTR result = 0;
        ui::ScriptedUser user({});  // its watchdog ends a dialog that would stay
        // The last argument is the value a dialog receives when it is initialized; 0 is how it
        // comes to have no destination.
        user.Run([&] { result = DialogBoxParamA(resources, row.templateName, nullptr, row.procedure, 0); });
        EXPECT_EQ(result, -1) << row.templateName;
    }
}

// Goes through the exported entry point instead of LogOn, since the cleanup after a failed opening
// is what is tested. No recorder is installed on this path, so the calls are read from the mail
// system's own log.
TEST_F(LogonDialog, CancelEndsTheOpeningWithNothingLeftOpen) {
    struct Row {
        const char* what;
        const char* config;
        ui::Target dialog;
    } rows[] = {{"password dialog", kPasswordLogon, kPasswordDialog}, {"login dialog", kLoginLogon, kLoginDialog}};
    for (const Row& row : rows) {
        UseMailSystem(row.config);
        JobInfo job({});
        job->allowDialogs = 1;
        // Starts as a non-null value, so that the null expected below proves that the failed call
        // cleared it.
        UXDHandle handle = reinterpret_cast<UXDHandle>(1);
        UXDHostRecord* record = nullptr;
        int32_t code = -100;
        ui::ScriptedUser user({ui::Click(row.dialog, IDCANCEL)});
        user.Run([&] { code = UXDInitExportDestination(nullptr, 0, nullptr, job.get(), &handle, &record); });
        EXPECT_TRUE(user.Finished()) << row.what << user.Transcript();
        EXPECT_EQ(code, UXD_NOT_COMPLETED) << row.what;
        EXPECT_EQ(handle, nullptr) << row.what;
        EXPECT_EQ(GetModuleHandleA("vim32.dll"), nullptr) << row.what << ": the library is still loaded";
        Strings called = mail->CalledFunctions();
        ASSERT_FALSE(called.empty()) << row.what;
        // VIMTerminate as the last call shows that vim32 was shut down before it was unloaded.
        EXPECT_EQ(called.back(), "VIMTerminate") << row.what;
        // The log gives each call with its status. The first attempt is expected here, but one
        // ending in ") = 0" would be a session opened although the user cancelled.
        for (const std::string& line : mail->Calls("VIMOpenSession"))
            EXPECT_EQ(line.find(") = 0"), std::string::npos) << row.what << ": a session was opened: " << line;
    }
}

}  // namespace
