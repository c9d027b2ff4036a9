#include "vim/logon_dialogs.h"

#include "plugin/destination.h"
#include "resources/resource.h"

namespace {

VIMDestination* DestinationOf(HWND dialog) {
    return reinterpret_cast<VIMDestination*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Reads an edit control into a 256-byte field: at most 255 characters.
void ReadField(HWND dialog, int id, char (&field)[kLogonFieldSize]) {
    GetDlgItemTextA(dialog, id, field, kLogonFieldSize);
}

void ReadPassword(HWND dialog, VIMDestination* destination) {
    ReadField(dialog, IDC_PASSWORD, destination->typedPassword);
}

void ReadLogin(HWND dialog, VIMDestination* destination) {
    ReadPassword(dialog, destination);
    ReadField(dialog, IDC_POST_OFFICE_PATH, destination->postOfficePath);
    ReadField(dialog, IDC_LOGIN_NAME, destination->defaultLoginName);
}

// WM_COMMAND of both logon dialogs: OK copies the controls into the
// destination with `readFields` and ends the dialog, Cancel ends it; without
// a destination the dialog ends with -1.
INT_PTR OnCommand(HWND dialog, WPARAM wParam, void (*readFields)(HWND, VIMDestination*)) {
    VIMDestination* destination = DestinationOf(dialog);
    if (!destination) {
        EndDialog(dialog, -1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDOK) {
        readFields(dialog, destination);
        EndDialog(dialog, IDOK);
    } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
    }
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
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
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        VIMDestination* destination = reinterpret_cast<VIMDestination*>(lParam);
        if (!destination) {
            EndDialog(dialog, -1);
            return TRUE;
        }
        SetDlgItemTextA(dialog, IDC_PASSWORD, destination->typedPassword);
        SetDlgItemTextA(dialog, IDC_POST_OFFICE_PATH, destination->postOfficePath);
        SetDlgItemTextA(dialog, IDC_LOGIN_NAME, destination->defaultLoginName);
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
        return FALSE;
    }
    case WM_COMMAND:
        return OnCommand(dialog, wParam, ReadLogin);
    }
    return FALSE;
}
