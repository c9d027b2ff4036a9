// The process-wide table of the VIM library's seventeen functions, as the last
// destination's binding filled it, and the cc:Mail flag.
#pragma once
#include <cstdint>
#include <span>

#include "contracts/vim_table.h"

// Valid only while a destination holds the library: every destination binds it
// anew before any call.
extern VimEntryPoints Vim;
extern uint32_t CcMailFlag;  // 1 once a mail system answered "CCMAIL"

// The address books by name, in the order in which names are searched and the
// Address Book shows them; the first is the main book. Notes: the public book,
// then the private one. cc:Mail: its unnamed main book, the private book, then
// the public one.
std::span<const char* const> AddressBookOrder();
