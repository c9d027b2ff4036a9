// A function of a loaded module, found by name, as the function type it is.
#pragma once
#include "platform/win32/win32.h"

// GetProcAddress's result converted by way of a function type without
// parameters, which compilers accept without a cast warning. Null when the
// module does not export `name`.
template <typename Fn>
Fn ProcAddress(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
