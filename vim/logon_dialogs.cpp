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

}  // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
        return FALSE;  // the focus is set
    case WM_COMMAND: {
        VIMDestination* destination = DestinationOf(dialog);
        if (!destination) {
            EndDialog(dialog, -1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            ReadField(dialog, IDC_PASSWORD, destination->typedPassword);
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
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
    case WM_COMMAND: {
        VIMDestination* destination = DestinationOf(dialog);
        if (!destination) {
            EndDialog(dialog, -1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            ReadField(dialog, IDC_PASSWORD, destination->typedPassword);
            ReadField(dialog, IDC_POST_OFFICE_PATH, destination->postOfficePath);
            ReadField(dialog, IDC_LOGIN_NAME, destination->defaultLoginName);
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    }
    return FALSE;
}
