// One destination's link to its mail system: the VIM library it loaded, how
// far its binding of the process-wide table got, and its session once open.
// Only its own operations write it: the binding (vim_binding.cpp) binds the
// library it loaded, the logon (logon.cpp) opens the session, and Release ends
// what they began when the destination goes.
#pragma once
#include <cstdint>

#include "contracts/vim_api.h"
#include "platform/win32/win32.h"

class VimLink {
public:
    // Holds `library` (freed by Release) and fills the process-wide table from
    // it in table order, stopping at the first function it lacks: how many
    // were bound, which is also how far Release may call into the table.
    int Bind(HMODULE library);
    // VIMOpenSession with these credentials (null for none), into this link's
    // session; on success the session is open, and Release closes it.
    VIMSTATUS OpenSession(const char* postOfficePath, const char* loginName, const char* password);
    // Closes the session, terminates VIM and unloads the library, each as far
    // as this destination got; what it ended is not ended again.
    void Release();

    HMODULE Library() const { return library_; }
    int BoundFunctions() const { return boundFunctions_; }
    VIMSession Session() const { return session_; }
    bool SessionOpen() const { return sessionOpen_; }

    // The mail system's own two texts of `status` (each `size` bytes, cut to
    // fit and ended), when an open session can give them; false otherwise.
    bool StatusTexts(uint16_t status, char* text, char* extendedText, int size) const;

private:
    // The tests set a link to any state that binding and logon can reach
    // (tests/common/vim_link_state.h).
    friend struct VimLinkState;

    HMODULE library_ = nullptr;
    int boundFunctions_ = 0;
    VIMSession session_ = 0;
    bool sessionOpen_ = false;
};
