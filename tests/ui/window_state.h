// Reading what a dialog shows: its caption, controls, list-box rows, and what
// makes a message box one.
#pragma once

#include <string>

#include "platform/win32/win32.h"
#include "tests/ui/scripted_user.h"

namespace ui {

std::string ClassName(HWND window);
bool EqualClass(const std::string& className, const char* expected);  // class names ignore case
std::string WindowText(HWND window);
// A dialog box window (class "#32770"), message boxes included.
bool IsDialogWindow(HWND window);
// A dialog that user32 made for MessageBox: its dialog procedure lives in user32.
bool IsMessageBoxWindow(HWND dialog);
// Everything the dialog shows now. event and dialog are left to the caller.
DialogState ReadDialog(HWND dialog);
// Only what names a dialog (caption, message box or not, control ids and
// classes): cheap enough for every tick.
DialogState ReadDialogIdentity(HWND dialog);

}  // namespace ui
