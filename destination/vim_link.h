// One destination's link to its mail system: the VIM library it loaded, how
// far its binding of the process-wide table got, and its session once open.
// The binding (vim_binding.cpp) loads and binds, the logon (logon.cpp) opens
// the session; Release ends what they began when the destination goes.
#pragma once
#include <cstdint>

#include "contracts/vim_api.h"
#include "platform/win32/win32.h"

struct VimLink {
    HMODULE vimLibrary = nullptr;
    // How far this destination's binding got, so that Release calls
    // VIMTerminate and VIMCloseSession only when they were bound by it.
    int boundFunctions = 0;
    VIMSession session = 0;
    uint32_t sessionOpen = 0;  // 1 once VIMOpenSession has succeeded

    // Closes the session, terminates VIM and unloads the library, each as far
    // as this destination got; what it ended is not ended again.
    void Release();
    // The mail system's own two texts of `status` (each `size` bytes, cut to
    // fit and ended), when an open session can give them; false otherwise.
    bool StatusTexts(uint16_t status, char* text, char* extendedText, int size) const;
};
