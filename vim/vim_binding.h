// Binding the VIM library at run time: the process-wide table of its seventeen
// functions and the cc:Mail flag.
#pragma once
#include <cstdint>
#include <span>

#include "base/result_code.h"
#include "contracts/vim_table.h"

class VIMDestination;

// Valid only while a destination holds the library: every destination binds it
// anew before any call.
extern VimEntryPoints Vim;
extern uint32_t CcMailFlag;  // 1 once a mail system answered "CCMAIL"

// The address books by name, in the order in which names are searched and the
// Address Book shows them; the first is the main book. Notes: the public book,
// then the private one. cc:Mail: its unnamed main book, the private book, then
// the public one.
std::span<const char* const> AddressBookOrder();

// Loads vim32.dll, binds the table, initializes VIM, recognizes cc:Mail and
// opens the logged-on session. A code of the UXD table.
ResultCode BindVimLibrary(VIMDestination* destination);

// BindVimLibrary without the logon: load, bind, initialize, recognize cc:Mail.
ResultCode LoadVimLibrary(VIMDestination* destination);

// The end of a destination's use of VIM: closes its session, terminates VIM
// and unloads the library, each as far as this destination got.
void ReleaseVimLibrary(VIMDestination* destination);
