// The few list-box and scroll-bar operations that the address-book model
// needs. The model works through these, so that it runs on the real controls
// of the Address Book dialog and, in tests and benchmarks, on in-memory ones.
// Results follow the list-box messages they stand for (LB_ERR on failure).
#pragma once
#include "platform/win32/win32.h"

class ListBox {
public:
    virtual ~ListBox() = default;
    // LB_ADDSTRING: the new row, or LB_ERR.
    virtual int AddString(const char* text) = 0;
    // LB_DELETESTRING: the rows left, or LB_ERR for a row that does not exist.
    virtual int DeleteString(int row) = 0;
    // LB_GETCOUNT.
    virtual int Count() = 0;
    // LB_GETTEXT into a buffer of `size` bytes: the text's length, or LB_ERR
    // (buffer emptied) when the row does not exist or its text does not fit.
    virtual int Text(int row, char* buffer, int size) = 0;
    // LB_SETCURSEL: -1 clears the selection; LB_ERR for -1 and for a row that
    // does not exist.
    virtual int SetSelection(int row) = 0;
    // LB_GETCURSEL: the selected row, or LB_ERR when none is selected.
    virtual int Selection() = 0;
};

class ScrollBar {
public:
    virtual ~ScrollBar() = default;
    // SetScrollRange and SetScrollPos of a scroll-bar control, redrawn.
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetPosition(int position) = 0;
};

// A list-box control of a dialog.
class WindowListBox : public ListBox {
public:
    explicit WindowListBox(HWND window = nullptr) : window(window) {}
    int AddString(const char* text) override;
    int DeleteString(int row) override;
    int Count() override;
    int Text(int row, char* buffer, int size) override;
    int SetSelection(int row) override;
    int Selection() override;

    HWND window;
};

// A scroll-bar control (SB_CTL) of a dialog.
class WindowScrollBar : public ScrollBar {
public:
    explicit WindowScrollBar(HWND window = nullptr) : window(window) {}
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override;

    HWND window;
};
