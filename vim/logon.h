// Opening the destination's VIM session: without credentials first, then with
// the password, or the login name, post-office path and password, that the
// mail system asks for, from the options or from the logon dialogs.
#pragma once
#include <cstdint>

#include "base/result_code.h"

class VIMDestination;

// 0 with the destination's session open (`vim.SessionOpen()`); 6 when the user cancels a dialog; 2 when the
// password extension's section cannot be made; otherwise what ReportVimError
// gives for the status that ended the logon.
ResultCode OpenVimSession(VIMDestination* destination);
