#include "base/dialog_layout.h"

// Natively no dialog is ever made (DialogBoxParamA fails): nothing to lay out.
void SettleDialogLayout(HWND) {}
