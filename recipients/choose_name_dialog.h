// The Choose Name dialog: puts the candidate entries of a name before the user
// and reports which one was chosen.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"
#include "destination/recipient_list.h"

// The dialog's parameter block, built on the caller's stack for as long as
// the dialog runs.
struct ChooseNameParams {
    const char* typedName;          // the name as typed; not owned
    int16_t* selection;             // receives the chosen line; -1 until then
    VIMRecipientName* candidates;   // one line per candidate, in list order; not owned
    uint32_t localeId;              // language of the template and the caption
};

// Dialog results besides IDOK and IDCANCEL.
constexpr INT_PTR kChooseNameNoParams = -5;  // opened without a parameter block

INT_PTR CALLBACK ChooseNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the "CHOOSENAME" dialog of `localeId`'s resource module, owned by
// `parent`. Returns what DialogBoxParamA returns: 1 with *selection the chosen
// line (or -1 when none was selected), 2 for Cancel, -1 when the dialog could
// not be created. *selection is set to -1 first.
INT_PTR ShowChooseNameDialog(HWND parent, const char* typedName, VIMRecipientName* candidates, uint32_t localeId,
                             int16_t* selection);
