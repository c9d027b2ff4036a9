// vim32 loaded as the plug-in loads it: LoadLibraryA and GetProcAddress of the
// seventeen functions, so that the Windows tests exercise the DLL's exports.
#pragma once
#include <string>

#include "platform/win32/win32.h"
#include "tests/common/vim32_fixture.h"
#include "contracts/vim_table.h"

struct Vim32Library : VimEntryPoints {
    explicit Vim32Library(const std::string& path = vim32_fixture::LibraryPath()) {
        module = LoadLibraryA(path.c_str());
        if (module) BindVimFunctions(module, *this);
    }
    ~Vim32Library() {
        if (module) FreeLibrary(module);
    }
    Vim32Library(const Vim32Library&) = delete;
    Vim32Library& operator=(const Vim32Library&) = delete;

    HMODULE module = nullptr;
};
