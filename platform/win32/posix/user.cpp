#include "user.h"

#include <mutex>

#include "kernel.h"
#include "test_hooks.h"

namespace {
std::mutex boxesLock;
std::vector<Win32MessageBox> boxes;
HCURSOR currentCursor = nullptr;
int cursorChanges = 0;

// Cursor handles: the resource id of a system cursor stands for the cursor.
HCURSOR SystemCursor(LPCSTR name) { return reinterpret_cast<HCURSOR>(const_cast<char*>(name)); }

template <typename T>
T NoWindow(T result) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return result;
}
}  // namespace

extern "C" {

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::lock_guard<std::mutex> guard(boxesLock);
    boxes.push_back({text ? text : "", caption ? caption : "", caption == nullptr, type, owner});
    return IDOK;
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return NoWindow<INT_PTR>(-1); }
BOOL EndDialog(HWND, INT_PTR) { return NoWindow(FALSE); }

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    if (instance || !IS_INTRESOURCE(cursorName)) return nullptr;
    return SystemCursor(cursorName);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    ++cursorChanges;
    return previous;
}

HCURSOR GetCursor() { return currentCursor; }

HWND GetDlgItem(HWND, int) { return NoWindow<HWND>(nullptr); }
BOOL SetDlgItemTextA(HWND, int, LPCSTR) { return NoWindow(FALSE); }
UINT GetDlgItemTextA(HWND, int, LPSTR text, int maxCount) {
    if (text && maxCount > 0) text[0] = '\0';
    return NoWindow(0u);
}
BOOL SetWindowTextA(HWND, LPCSTR) { return NoWindow(FALSE); }
int GetWindowTextA(HWND, LPSTR text, int maxCount) {
    if (text && maxCount > 0) text[0] = '\0';
    return NoWindow(0);
}
int GetWindowTextLengthA(HWND) { return NoWindow(0); }
LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) { return NoWindow<LRESULT>(0); }
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return NoWindow<LRESULT>(0); }
HWND SetFocus(HWND) { return NoWindow<HWND>(nullptr); }
BOOL EnableWindow(HWND, BOOL) { return NoWindow(FALSE); }
BOOL IsWindowEnabled(HWND) { return NoWindow(FALSE); }
LONG_PTR SetWindowLongPtrA(HWND, int, LONG_PTR) { return NoWindow<LONG_PTR>(0); }
LONG_PTR GetWindowLongPtrA(HWND, int) { return NoWindow<LONG_PTR>(0); }
int SetScrollRange(HWND, int, int, int, BOOL) { return NoWindow(FALSE); }
int SetScrollPos(HWND, int, int, BOOL) { return NoWindow(0); }
}

std::vector<Win32MessageBox> Win32TakeMessageBoxes() {
    std::lock_guard<std::mutex> guard(boxesLock);
    std::vector<Win32MessageBox> taken;
    taken.swap(boxes);
    return taken;
}

HCURSOR Win32CurrentCursor() { return currentCursor; }
int Win32CursorChanges() { return cursorChanges; }
UINT Win32CurrentErrorMode() {
    UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    return mode;
}
