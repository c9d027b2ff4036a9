#include "vim/logon_dialogs.h"

#include <initializer_list>

#include "base/dialog_layout.h"
#include "dialogs/field_text.h"
#include "destination/destination.h"
#include "resources/resource.h"

namespace {

VIMDestination* DestinationOf(HWND dialog) {
    return reinterpret_cast<VIMDestination*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

constexpr size_t kLogonFieldLimit = kLogonFieldSize - 1;  // bytes, without the NUL

// Each field takes at most what its 256-byte buffer holds, so that a password
// is never cut (the edit's limit counts what the edit counts).
void LimitFields(HWND dialog, std::initializer_list<int> ids) {
    for (int id : ids) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kLogonFieldLimit, 0);
}

// Reads an edit control into a 256-byte field, whole: false (the user told)
// when its text takes more than 255 bytes in the code page.
bool ReadField(HWND dialog, int id, LogonField field, VIMDestination* destination) {
    return destination->logon.Write(field, [&](char* text, size_t size) {
        return ReadFieldText(dialog, id, text, size - 1, destination->localeId);
    }) == UXD_OK;
}

bool ReadPassword(HWND dialog, VIMDestination* destination) {
    return ReadField(dialog, IDC_PASSWORD, LogonField::typedPassword, destination);
}

bool ReadLogin(HWND dialog, VIMDestination* destination) {
    return ReadPassword(dialog, destination) &&
           ReadField(dialog, IDC_POST_OFFICE_PATH, LogonField::postOfficePath, destination) &&
           ReadField(dialog, IDC_LOGIN_NAME, LogonField::defaultLoginName, destination);
}

// WM_COMMAND of both logon dialogs: OK copies the controls into the
// destination with `readFields` and ends the dialog (unless a field's text did
// not fit), Cancel ends it; without a destination the dialog ends with -1.
INT_PTR OnCommand(HWND dialog, WPARAM wParam, bool (*readFields)(HWND, VIMDestination*)) {
    VIMDestination* destination = DestinationOf(dialog);
    if (!destination) {
        EndDialog(dialog, -1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDOK) {
        if (readFields(dialog, destination)) EndDialog(dialog, IDOK);
    } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
    }
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SettleDialogLayout(dialog);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        LimitFields(dialog, {IDC_PASSWORD});
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        return OnCommand(dialog, wParam, ReadPassword);
    }
    return FALSE;
}

INT_PTR CALLBACK LoginDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SettleDialogLayout(dialog);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        VIMDestination* destination = reinterpret_cast<VIMDestination*>(lParam);
        if (!destination) {
            EndDialog(dialog, -1);
            return TRUE;
        }
        LimitFields(dialog, {IDC_PASSWORD, IDC_POST_OFFICE_PATH, IDC_LOGIN_NAME});
        const LogonSecrets& logon = destination->logon;
        SetDlgItemTextA(dialog, IDC_PASSWORD, logon.Text(LogonField::typedPassword));
        SetDlgItemTextA(dialog, IDC_POST_OFFICE_PATH, logon.Text(LogonField::postOfficePath));
        SetDlgItemTextA(dialog, IDC_LOGIN_NAME, logon.Text(LogonField::defaultLoginName));
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
        return FALSE;
    }
    case WM_COMMAND:
        return OnCommand(dialog, wParam, ReadLogin);
    }
    return FALSE;
}
