#include "base/vim_entry_points.h"

VimEntryPoints Vim = {};
uint32_t CcMailFlag = 0;

std::span<const char* const> AddressBookOrder() {
    static const char* const kNotesBooks[] = {"VIM_PUBLIC", "VIM_PRIVATE"};
    static const char* const kCcMailBooks[] = {"", "VIM_PRIVATE", "VIM_PUBLIC"};
    if (CcMailFlag) return kCcMailBooks;
    return kNotesBooks;
}
