// The dialog procedures of the scripted user's own test dialogs. They log every
// notification that a step should cause, so tests see what really arrived.
#include "tests/ui/driver_dialogs.h"

namespace ui_fixture {

namespace {

std::string ItemText(HWND dialog, int id) {
    // Longer texts are cut to 255 characters and the NUL. Starting with "" gives an empty result
    // when the dialog has no such control.
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string RowText(HWND list, int row) {
    char text[256] = "";
    // LB_GETTEXT takes no buffer size, so the length must be checked first. It does not count the
    // NUL: 255 characters still fit, while a row of 256 is returned as empty.
    if (SendMessageA(list, LB_GETTEXTLEN, row, 0) < static_cast<LRESULT>(sizeof text))
        SendMessageA(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string SelectedRows(HWND list) {
    int rows[16];
    // At most 16 rows are fetched. A list box without multiple selection answers LB_ERR, which is
    // -1, so the loop does not run and the text is empty.
    int count = static_cast<int>(SendMessageA(list, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(rows)));
    std::string text;
    // Rows 0 and 2 give "0,2".
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(rows[i]);
    return text;
}

INT_PTR CALLBACK InnerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The log arrives only with this message, so it is kept in the dialog for the later ones.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // Ending here means the dialog never appears; DialogBoxParamA returns 7 and DriverProc
        // logs "inner 7".
        if (reinterpret_cast<DriverLog*>(lParam)->innerEndsInInit) EndDialog(dialog, 7);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto& log = *reinterpret_cast<DriverLog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (LOWORD(wParam)) {
    case IDOK:
        // Without a name the dialog stays open and nothing is logged, so a scripted user has to
        // answer the message box and try again.
        if (ItemText(dialog, IDC_INNER_NAME).empty()) {
            MessageBoxA(dialog, "Type a name first.", "Inner Test", MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
        }
        log.events.push_back("inner name " + ItemText(dialog, IDC_INNER_NAME));
        if (!ItemText(dialog, IDC_INNER_SECRET).empty())
            log.events.push_back("inner secret " + ItemText(dialog, IDC_INNER_SECRET));
        // Comes after the entries are written, so these precede the "inner 1" that DriverProc adds
        // once the call returns.
        EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK BareProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)) return FALSE;
    auto& log = *reinterpret_cast<DriverLog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Cancel closes the dialog without an entry; the caller sees it only in the result.
    if (LOWORD(wParam) == IDOK) log.events.push_back("bare " + ItemText(dialog, IDC_BARE_TEXT));
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
}

INT_PTR CALLBACK DriverProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // Limits what is typed. Text set by a program with WM_SETTEXT is not cut.
        SendDlgItemMessageA(dialog, IDC_DRIVER_NAME, EM_LIMITTEXT, DRIVER_NAME_LIMIT, 0);
        SetDlgItemTextA(dialog, IDC_DRIVER_FIXED, "fixed");
        for (const char* row : {"Alpha", "Beta", "Gamma"})
            SendDlgItemMessageA(dialog, IDC_DRIVER_ROWS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        for (const char* row : {"One", "Two", "Three"})
            SendDlgItemMessageA(dialog, IDC_DRIVER_MANY, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        // The clamp in the WM_VSCROLL branch uses the same 0 and 10; change them together.
        SetScrollRange(GetDlgItem(dialog, IDC_DRIVER_SCROLL), SB_CTL, 0, 10, FALSE);
        return TRUE;
    }
    if (message == WM_VSCROLL) {
        auto* log = reinterpret_cast<DriverLog*>(GetWindowLongPtrA(dialog, DWLP_USER));
        HWND bar = reinterpret_cast<HWND>(lParam);
        if (bar != GetDlgItem(dialog, IDC_DRIVER_SCROLL)) return FALSE;
        // A scroll bar control does not move by itself. The dialog has to work out the new
        // position and set it.
        int position = GetScrollPos(bar, SB_CTL);
        switch (LOWORD(wParam)) {
        case SB_LINEDOWN: ++position; break;
        case SB_LINEUP: --position; break;
        case SB_PAGEDOWN: position += 5; break;
        // The high word holds a position only for the thumb codes.
        case SB_THUMBPOSITION: position = HIWORD(wParam); break;
        case SB_ENDSCROLL:
            // Returns before the position is touched, so the end of a scroll logs no second
            // "scroll" line.
            log->events.push_back("end scroll");
            return TRUE;
        }
        // Paging down from 8 gives 13, which is held at 10 and logged as "scroll 10". Codes
        // without a case log the unchanged position.
        position = position < 0 ? 0 : position > 10 ? 10 : position;
        SetScrollPos(bar, SB_CTL, position, TRUE);
        log->events.push_back("scroll " + std::to_string(position));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto* log = reinterpret_cast<DriverLog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!log) return FALSE;  // notifications sent while WM_INITDIALOG fills the controls
    int id = LOWORD(wParam), code = HIWORD(wParam);
    HWND rows = GetDlgItem(dialog, IDC_DRIVER_ROWS);
    // LB_ERR, which is -1, while no row is selected.
    int row = static_cast<int>(SendMessageA(rows, LB_GETCURSEL, 0, 0));
    switch (id) {
    case IDC_DRIVER_NAME:
        if (code == EN_CHANGE) log->events.push_back("change 101 " + ItemText(dialog, id));
        return TRUE;
    case IDC_DRIVER_ROWS:
        if (code == LBN_SELCHANGE) log->events.push_back("select 103 " + std::to_string(row) + " " + RowText(rows, row));
        if (code == LBN_DBLCLK) {
            log->events.push_back("dblclk 103 " + std::to_string(row) + " " + RowText(rows, row));
            // The offset keeps rows apart from IDOK and IDCANCEL: row 2 ends the dialog with 1002.
            EndDialog(dialog, 1000 + row);
        }
        return TRUE;
    case IDC_DRIVER_MANY:
        // With extended selection the current row says nothing about the others, so the whole
        // selection is logged.
        if (code == LBN_SELCHANGE) log->events.push_back("select 108 " + SelectedRows(GetDlgItem(dialog, id)));
        return TRUE;
    case IDC_DRIVER_INNER: {
        // Does not return until the inner dialog has ended, so this dialog's own entry comes after
        // those of InnerProc. The log pointer is passed on, and both write to one list.
        INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "DRIVER_INNER", dialog, InnerProc,
                                         reinterpret_cast<LPARAM>(log));
        log->events.push_back("inner " + std::to_string(result));
        return TRUE;
    }
    case IDC_DRIVER_ASK: {
        std::string question = "Keep " + ItemText(dialog, IDC_DRIVER_NAME) + "?";
        int answer = MessageBoxA(dialog, question.c_str(), "Driver Question", MB_YESNO | MB_ICONQUESTION);
        // Yes is logged as 6 and No as 7, the values of IDYES and IDNO.
        log->events.push_back("answer " + std::to_string(answer));
        return TRUE;
    }
    case IDOK: {
        auto checked = SendDlgItemMessageA(dialog, IDC_DRIVER_REMEMBER, BM_GETCHECK, 0, 0);
        log->events.push_back("ok " + ItemText(dialog, IDC_DRIVER_NAME) + " check=" + std::to_string(checked) +
                              " many=" + SelectedRows(GetDlgItem(dialog, IDC_DRIVER_MANY)));
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

INT_PTR ShowDriverDialog(DriverLog& log, HWND owner) {
    // The null module name stands for the running program, whose resources hold the template.
    // Passing the address of log is sound because the call lasts as long as the dialog.
    return DialogBoxParamA(GetModuleHandleA(nullptr), "DRIVER_TEST", owner, DriverProc, reinterpret_cast<LPARAM>(&log));
}

INT_PTR ShowBareDialog(DriverLog& log) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), "DRIVER_BARE", nullptr, BareProc, reinterpret_cast<LPARAM>(&log));
}

}  // namespace ui_fixture
