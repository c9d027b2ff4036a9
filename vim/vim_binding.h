// Binding the VIM library at run time for a destination: loading it, filling
// the process-wide table (vim_entry_points.h) and opening the session, with
// the destination's error text when a step fails.
#pragma once
#include "base/result_code.h"
#include "base/vim_entry_points.h"

class VIMDestination;

// Loads vim32.dll, binds the table, initializes VIM, recognizes cc:Mail and
// opens the logged-on session. A code of the UXD table.
ResultCode BindVimLibrary(VIMDestination* destination);

// BindVimLibrary without the logon: load, bind, initialize, recognize cc:Mail.
ResultCode LoadVimLibrary(VIMDestination* destination);
