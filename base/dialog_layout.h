// What every dialog of the plug-in does to its controls when it opens, so
// that it draws as its template means it to on Windows, under Wine too; the
// template's positions and sizes stay as they are.
#pragma once
#include "platform/win32/win32.h"

// Called from WM_INITDIALOG:
// - a list box that keeps whole rows (no LBS_NOINTEGRALHEIGHT) is shortened to
//   whole rows of its font. Wine fits it to the rows of the font it was made
//   with, before the dialog's font was set, and then shows half a last row;
// - a label is kept from painting over the field beside it (WS_CLIPSIBLINGS):
//   the login template's labels reach 1 dialog unit into their fields, and a
//   label's background would erase the field's border there.
// Natively there is no window system, and nothing to do.
void SettleDialogLayout(HWND dialog);
