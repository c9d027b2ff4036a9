#include "vim/logon.h"

#include "destination/destination.h"
#include "base/message_box.h"
#include "base/module_state.h"
#include "base/wait_cursor.h"
#include "resources/resource.h"
#include "vim/logon_dialogs.h"
#include "vim/notes_password_extension.h"
#include "base/vim_entry_points.h"

namespace {

bool WrongPassword(VIMSTATUS status) {
    return status == VIM_STATUS_PASSWORD_REQUIRED || status == VIM_STATUS_WRONG_PASSWORD;
}

INT_PTR ShowLogonDialog(VIMDestination* destination, const char* templateName, DLGPROC procedure) {
    HINSTANCE resources =
        RMGetResDLLInstance(ResourceSession(), static_cast<WORD>(destination->localeId));
    return DialogBoxParamA(resources, templateName, destination->parentWindow, procedure,
                           reinterpret_cast<LPARAM>(destination));
}

// A logon dialog that did not end with OK. Cancel ends the opening as not
// completed. A dialog that could not be shown (-1) leaves nobody to ask: the
// logon ends as it does when dialogs are not allowed, with the mail system's
// last answer, instead of trying again without end.
ResultCode DialogNotConfirmed(VIMDestination* destination, INT_PTR answer, VIMSTATUS lastStatus) {
    if (answer == IDCANCEL) return UXD_NOT_COMPLETED;
    return destination->ReportVimError(0, lastStatus, "VIMOpenSession");
}

void TellIncorrectPassword(VIMDestination* destination) {
    char text[kLoadedStringSize];
    LoadLocalizedString(destination->localeId, IDS_INCORRECT_PASSWORD, text);
    ShowMessage(Message::IncorrectPassword, destination->parentWindow, destination->localeId, text);
}

ResultCode FinishLogon(VIMDestination* destination, VIMSTATUS status) {
    // A session that opened is already the link's to close.
    if (status != VIM_STATUS_SUCCESS) return destination->ReportVimError(0, status, "VIMOpenSession");
    return UXD_OK;
}

// What the mail system asked for: a password (status 23), or login name and
// post-office path as well (status 3).
struct LogonWay {
    const char* dialogTemplate;
    DLGPROC dialogProcedure;
    bool login;
    // The Notes password extension gets the password that is tried, whether
    // typed or from the options; its section is zeroed and gone after the call.
    bool passwordExtension;
};

VIMSTATUS AttemptLogon(VIMDestination* destination, const LogonWay& way, int32_t* code) {
    WaitCursor wait;
    NotesPasswordSection section;
    if (way.passwordExtension) {
        if (!section.Open()) {
            *code = destination->SetError(UXD_OUT_OF_MEMORY, nullptr);
            return VIM_STATUS_SUCCESS;
        }
        section.Hold(destination->logon.password.Text());
    }
    const LogonSecrets& logon = destination->logon;
    if (!way.login) return destination->vim.OpenSession(nullptr, nullptr, logon.password.Text());
    return destination->vim.OpenSession(logon.Text(LogonField::postOfficePath), logon.loginName.Text(),
                                        logon.password.Text());
}

// The retry loop of both logons: ask (when there is no password and dialogs
// are allowed), try, and on a wrong password tell the user and ask again. The
// dialog's copy of a password is wiped before every dialog and taken (wiped
// too) after OK; the password tried is wiped after every refusal.
ResultCode RetryLogon(VIMDestination* destination, const LogonWay& way, VIMSTATUS status) {
    for (;;) {
        destination->logon.WipeTypedPassword();
        if (destination->logon.password.Text()[0] == '\0' && destination->DialogsAllowed()) {
            INT_PTR answer = ShowLogonDialog(destination, way.dialogTemplate, way.dialogProcedure);
            if (answer != IDOK) return DialogNotConfirmed(destination, answer, status);
            destination->logon.TakeTypedPassword();
            // The login dialog shows the proposed name in the field it reads
            // back: what the user confirmed or typed there is the name tried.
            if (way.login) destination->logon.TakeDefaultLoginName();
        }
        int32_t code = UXD_OK;
        status = AttemptLogon(destination, way, &code);
        if (code != UXD_OK) return code;
        if (!WrongPassword(status) || !destination->DialogsAllowed()) return FinishLogon(destination, status);
        TellIncorrectPassword(destination);
        destination->logon.WipePassword();
    }
}

ResultCode PasswordLogon(VIMDestination* destination) {
    const LogonWay password = {"GetVIMPasswordDlg", PasswordDlgProc, false, UsesNotesPasswordExtension()};
    return RetryLogon(destination, password, VIM_STATUS_PASSWORD_REQUIRED);
}

ResultCode LoginLogon(VIMDestination* destination) {
    VIMSTATUS status = destination->logon.ReadDefaultSessionInfo();
    if (status != VIM_STATUS_SUCCESS)
        return destination->ReportVimError(0, status, "VIMGetDefaultSessionInfo");
    if (destination->logon.loginName.Text()[0] == '\0') destination->logon.TakeDefaultLoginName();

    const LogonWay login = {"GetVIMLoginDlg", LoginDlgProc, true, false};
    return RetryLogon(destination, login, VIM_STATUS_LOGIN_REQUIRED);
}

}  // namespace

ResultCode OpenVimSession(VIMDestination* destination) {
    VIMSTATUS status;
    {
        WaitCursor wait;
        status = destination->vim.OpenSession(nullptr, nullptr, nullptr);
    }
    if (status == VIM_STATUS_PASSWORD_REQUIRED) return PasswordLogon(destination);
    if (status == VIM_STATUS_LOGIN_REQUIRED) return LoginLogon(destination);
    return FinishLogon(destination, status);
}
