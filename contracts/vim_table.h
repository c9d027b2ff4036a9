// The seventeen VIM functions as a table bound from a loaded library: the
// plug-in's process-wide table, and every tool or test that calls a VIM library
// as the plug-in does.
#pragma once
#include "platform/win32/proc_address.h"
#include "contracts/vim_api.h"

struct VimEntryPoints {
#define VIM_TABLE_ENTRY(name, params) name##Fn name = nullptr;
    VIM_FUNCTIONS(VIM_TABLE_ENTRY)
#undef VIM_TABLE_ENTRY
};

// Each function's name, by its place in VIM_FUNCTIONS.
inline constexpr const char* kVimFunctionNames[] = {
#define VIM_TABLE_NAME(name, params) #name,
    VIM_FUNCTIONS(VIM_TABLE_NAME)
#undef VIM_TABLE_NAME
};
static_assert(sizeof kVimFunctionNames / sizeof kVimFunctionNames[0] == VIM_FUNCTION_COUNT);

// Binds `table` from `library` in VIM_FUNCTIONS order and stops at the first
// function the library lacks (its slot is then null). Returns how many were
// bound: VIM_FUNCTION_COUNT when all were, else the place of the missing one.
inline int BindVimFunctions(HMODULE library, VimEntryPoints& table) {
    int bound = 0;
#define VIM_TABLE_BIND(name, params)                                   \
    if (!(table.name = ProcAddress<name##Fn>(library, #name))) return bound; \
    ++bound;
    VIM_FUNCTIONS(VIM_TABLE_BIND)
#undef VIM_TABLE_BIND
    return bound;
}
