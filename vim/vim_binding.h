// Binding the VIM library at run time: the process-wide table of its seventeen
// functions and the cc:Mail flag.
#pragma once
#include <cstdint>

#include "vim/vim_table.h"

class VIMDestination;

// Valid only while a destination holds the library: every destination binds it
// anew before any call.
extern VimEntryPoints Vim;
extern uint32_t CcMailFlag;  // 1 once a mail system answered "CCMAIL"

// Loads vim32.dll, binds the table, initializes VIM, recognizes cc:Mail and
// opens the logged-on session. A code of the UXD table.
int32_t BindVimLibrary(VIMDestination* destination);

// BindVimLibrary without the logon: load, bind, initialize, recognize cc:Mail.
int32_t LoadVimLibrary(VIMDestination* destination);
