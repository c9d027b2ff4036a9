// Not built yet: the binding succeeds without loading anything. Replaced by the
// real binding and logon.
#include "vim/vim_binding.h"

#include "plugin/uxd.h"

VimEntryPoints Vim = {};
uint32_t CcMailFlag = 0;

int32_t BindVimLibrary(VIMDestination*) { return UXD_OK; }
