#include "recipients/choose_name_dialog.h"

#include <cstdint>

#include "platform/resmgr/resmgr.h"
#include "base/dialog_layout.h"
#include "base/module_state.h"
#include "recipients/name_text.h"
#include "resources/resource.h"

namespace {
constexpr size_t kCaptionSize = 1056;  // "Check name:  %s" with a name of 1024 characters

void OpenDialog(HWND dialog, const ChooseNameParams& params) {
    char format[kLoadedStringSize];
    LoadLocalizedString(params.localeId, IDS_CHECK_NAME_CAPTION, format);
    char caption[kCaptionSize];
    FormatWithName(caption, sizeof caption, format, params.typedName);
    SetWindowTextA(dialog, caption);

    // Line i is candidate i: the list box does not sort, so the line index is
    // a position in the candidate list.
    for (const VIMRecipientName* candidate = params.candidates; candidate; candidate = candidate->Next())
        SendDlgItemMessageA(dialog, IDC_ENTRY_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(EntryDisplayText(candidate->entry)));
    SetFocus(GetDlgItem(dialog, IDC_ENTRY_LIST));
    SendDlgItemMessageA(dialog, IDC_ENTRY_LIST, LB_SETCURSEL, 0, 0);
}

void Choose(HWND dialog, const ChooseNameParams& params) {
    const LRESULT line = SendDlgItemMessageA(dialog, IDC_ENTRY_LIST, LB_GETCURSEL, 0, 0);
    // The selection is 16 bits wide: a line beyond what it holds would wrap to
    // another candidate's index, so it counts as no line selected.
    *params.selection = line >= 0 && line <= INT16_MAX ? static_cast<int16_t>(line) : -1;
    EndDialog(dialog, IDOK);
}
}  // namespace

INT_PTR CALLBACK ChooseNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SettleDialogLayout(dialog);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const auto* params = reinterpret_cast<const ChooseNameParams*>(lParam);
        if (!params) {
            EndDialog(dialog, kChooseNameNoParams);
            return TRUE;
        }
        OpenDialog(dialog, *params);
        return FALSE;  // the focus has been set
    }
    if (message != WM_COMMAND) return FALSE;

    const auto* params = reinterpret_cast<const ChooseNameParams*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!params) {
        EndDialog(dialog, kChooseNameNoParams);
        return TRUE;
    }
    const int control = LOWORD(wParam);
    const int notification = HIWORD(wParam);
    if (control == IDOK) {
        Choose(dialog, *params);
    } else if (control == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
    } else if (control == IDC_ENTRY_LIST && notification == LBN_DBLCLK) {
        // Show OK pressed and released, so the user sees what the
        // double-click did.
        SendDlgItemMessageA(dialog, IDOK, BM_SETSTATE, 1, 0);
        SendDlgItemMessageA(dialog, IDOK, BM_SETSTATE, 0, 0);
        Choose(dialog, *params);
    }
    return TRUE;
}

INT_PTR ShowChooseNameDialog(HWND parent, const char* typedName, VIMRecipientName* candidates, uint32_t localeId,
                             int16_t* selection) {
    *selection = -1;
    ChooseNameParams params{typedName, selection, candidates, localeId};
    HINSTANCE module = RMGetResDLLInstance(ResourceSession(), static_cast<WORD>(localeId));
    return DialogBoxParamA(module, "CHOOSENAME", parent, ChooseNameDlgProc, reinterpret_cast<LPARAM>(&params));
}
