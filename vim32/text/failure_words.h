// The words of a VIM call's failure: its own explanation, which VIMStatusText
// gives as the second text for that status, and whether the administrator's
// log hears of it. Whatever fails a call (an export, a book) says so through
// Fail, Answer or BadArgument; the exports read the words back.
#pragma once
#include <string>

#include "contracts/vim_api.h"

namespace vim32 {

struct FailureWords {
    VIMSTATUS status = 0;  // the status the words are for
    std::string detail;
    bool toLog = false;  // set by Fail during a call: the call's failure goes to the administrator's log
};

// The last failure's words while VIM is initialized; each VIMInitialize that
// reads the configuration starts them afresh (exports.h, State).
extern FailureWords failureWords;

// Keeps the failure's own words for VIMStatusText and returns its status; the
// call's line in the administrator's log says them.
VIMSTATUS Fail(VIMSTATUS status, std::string detail);
// As Fail, for a status that is an answer a caller expects rather than a fault:
// a logon that asks for more (a password, a login name and path), which a host
// answers by asking its user, or a book name the configuration does not have,
// which the plug-in passes over. Not a failure for the administrator's log.
VIMSTATUS Answer(VIMSTATUS status, std::string detail);
// Fail with 5, the status of an argument the call cannot take.
VIMSTATUS BadArgument(const std::string& detail);

}  // namespace vim32
