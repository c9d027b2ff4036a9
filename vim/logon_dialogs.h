// The password and login dialogs of the logon ("GetVIMPasswordDlg",
// "GetVIMLoginDlg"). Both are opened with the destination as parameter and end
// with 1 (OK: the fields read into the destination), 2 (Cancel) or -1 (no
// destination).
#pragma once
#include "platform/win32/win32.h"

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LoginDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
