#include "base/dialog_layout.h"

namespace {

bool IsClass(HWND window, const char* name) {
    char cls[32] = "";
    GetClassNameA(window, cls, sizeof cls);
    return lstrcmpiA(cls, name) == 0;
}

void FitToWholeRows(HWND list) {
    const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    if (style & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) return;
    const LRESULT rowHeight = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    RECT client, frame;
    if (rowHeight <= 0 || !GetClientRect(list, &client) || !GetWindowRect(list, &frame)) return;
    const LONG rows = client.bottom / static_cast<LONG>(rowHeight);
    const LONG extra = client.bottom - rows * static_cast<LONG>(rowHeight);
    if (rows < 1 || extra == 0) return;  // a list shorter than a row keeps what it has
    SetWindowPos(list, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - extra,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void SettleDialogLayout(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsClass(child, "ListBox")) FitToWholeRows(child);
        if (IsClass(child, "Static"))
            SetWindowLongPtrA(child, GWL_STYLE, GetWindowLongPtrA(child, GWL_STYLE) | WS_CLIPSIBLINGS);
    }
}
