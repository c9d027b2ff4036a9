// Natively there is no loader that calls DllMain: the shared library calls it
// itself when it is loaded and unloaded, with its own module handle. Nothing
// else may live in this file: the unit tests link the plug-in's static library
// and call DllMain themselves, and this object is then never pulled in.
#include "base/module_state.h"

namespace {
HMODULE OwnModule() { return Win32ModuleOfAddress(reinterpret_cast<const void*>(&OwnModule)); }

__attribute__((constructor)) void AttachModule() { DllMain(OwnModule(), DLL_PROCESS_ATTACH, nullptr); }
// The library is being unmapped: ask the loader nothing more, pass the handle kept.
__attribute__((destructor)) void DetachModule() { DllMain(ModuleInstance(), DLL_PROCESS_DETACH, nullptr); }
}  // namespace
