// Ids of the small dialogs on which the scripted user tests itself.
#pragma once

#define IDC_DRIVER_NAME 101       // edit, limited to 8 characters
#define IDC_DRIVER_FIXED 102      // read-only edit
#define IDC_DRIVER_ROWS 103       // single-selection list box that notifies
#define IDC_DRIVER_INNER 104      // opens the inner dialog
#define IDC_DRIVER_ASK 105        // asks a yes/no question in a message box
#define IDC_DRIVER_DISABLED 106   // a button that is never enabled
#define IDC_DRIVER_REMEMBER 107   // auto check box
#define IDC_DRIVER_MANY 108       // extended-selection list box
#define IDC_DRIVER_SCROLL 109     // vertical scroll bar, 0 to 10
#define IDC_INNER_NAME 201
#define IDC_INNER_SECRET 202      // password edit
#define IDC_BARE_TEXT 301         // the edit of the dialog without a caption

#define DRIVER_NAME_LIMIT 8

#ifndef RC_INVOKED
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace ui_fixture {

// What the dialogs were told, in order, as short lines ("change 101 Smith",
// "select 103 2 Gamma", "inner 1 Jones", "answer 6", "ok Smith check=1 many=0,2").
struct DriverLog {
    std::vector<std::string> events;
    bool innerEndsInInit = false;  // "Inner Test" ends itself (with 7) before it is shown
};

// Shows "Driver Test" (from this program's resources) and returns what
// DialogBoxParamA returned: IDOK, IDCANCEL, or 1000 + the row double-clicked
// in IDC_DRIVER_ROWS.
INT_PTR ShowDriverDialog(DriverLog& log, HWND owner = nullptr);
// Shows a dialog without a caption (as the logon dialogs are); OK logs
// "bare <text>".
INT_PTR ShowBareDialog(DriverLog& log);

}  // namespace ui_fixture
#endif
