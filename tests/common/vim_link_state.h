// Sets a destination's link to its mail system to a state that the binding
// and the logon reach, for tests that start there instead of binding a library
// and logging on.
#pragma once
#include "destination/vim_link.h"

struct VimLinkState {
    // A session that the test's own mail system opened and closes: the
    // destination sends and searches on it but never closes it, and asks it
    // for no status texts.
    static void UseSession(VimLink& link, VIMSession session) {
        link.session_ = session;
        link.sessionOpen_ = false;
    }
    // As the logon leaves it: open, so that Release closes it and errors are
    // described with the mail system's status texts.
    static void SetOpen(VimLink& link, bool open) { link.sessionOpen_ = open; }
    // As a binding that stopped after `count` functions leaves it.
    static void SetBound(VimLink& link, int count) { link.boundFunctions_ = count; }
};
