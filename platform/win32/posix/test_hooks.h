// What the POSIX Win32 layer lets tests observe and arrange, for the parts of
// Win32 that have no window system behind them here. Native builds only.
#pragma once
#include <string>
#include <vector>

#include "types.h"

struct Win32MessageBox {
    std::string text;
    std::string caption;  // "" for a null caption
    bool nullCaption;
    unsigned type;
    HWND owner;
};

// Message boxes "shown" since the last call, oldest first; the list is emptied.
std::vector<Win32MessageBox> Win32TakeMessageBoxes();
// The cursor most recently set with SetCursor, and how many times it was set.
HCURSOR Win32CurrentCursor();
int Win32CursorChanges();
UINT Win32CurrentErrorMode();
// Makes CP_ACP name another code page: 932, 936, 949, 950, 1250, 1251, 1252
// (the default) or CP_UTF8, which Windows also allows as the ANSI code page.
// False, and nothing changed, for any other.
bool Win32SetAnsiCodePage(UINT codePage);
// While set, CreateFileMappingA fails with ERROR_NOT_ENOUGH_MEMORY, as it does
// when the system cannot back a section: for the paths that must survive it.
void Win32FailFileMappings(bool fail);
