#include "dialogs/list_box.h"

int WindowListBox::AddString(const char* text) {
    return static_cast<int>(SendMessageA(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int WindowListBox::DeleteString(int row) {
    return static_cast<int>(SendMessageA(window, LB_DELETESTRING, static_cast<WPARAM>(row), 0));
}

int WindowListBox::Count() { return static_cast<int>(SendMessageA(window, LB_GETCOUNT, 0, 0)); }

int WindowListBox::Text(int row, char* buffer, int size) {
    if (size <= 0) return LB_ERR;
    buffer[0] = '\0';
    // LB_GETTEXT writes the whole row whatever the buffer: measure it first.
    LRESULT length = SendMessageA(window, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length < 0 || length >= size) return LB_ERR;
    LRESULT copied = SendMessageA(window, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer));
    if (copied < 0) {
        buffer[0] = '\0';
        return LB_ERR;
    }
    return static_cast<int>(copied);
}

int WindowListBox::SetSelection(int row) {
    return static_cast<int>(SendMessageA(window, LB_SETCURSEL, static_cast<WPARAM>(row), 0));
}

int WindowListBox::Selection() { return static_cast<int>(SendMessageA(window, LB_GETCURSEL, 0, 0)); }

void WindowScrollBar::SetRange(int minimum, int maximum) { SetScrollRange(window, SB_CTL, minimum, maximum, TRUE); }

void WindowScrollBar::SetPosition(int position) { SetScrollPos(window, SB_CTL, position, TRUE); }
