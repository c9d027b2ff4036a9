// The seventeen VIM functions by name and by their place in VIM_FUNCTIONS:
// what failure injection and the call counts are keyed by.
#pragma once
#include <string_view>

#include "contracts/vim_table.h"

namespace vim32 {

using Fn = VimFunction;

// The function's place in VIM_FUNCTIONS, or -1 for a name that is none of them.
inline int FunctionIndex(std::string_view name) {
    for (int i = 0; i < VIM_FUNCTION_COUNT; ++i)
        if (name == kVimFunctionNames[i]) return i;
    return -1;
}

}  // namespace vim32
