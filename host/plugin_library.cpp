#include "host/plugin_library.h"

namespace {
// GetProcAddress's result as the function type it stands for, by way of a
// function type without parameters (which compilers accept without warning).
template <typename Fn>
Fn ProcAddress(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
}  // namespace

PluginLibrary::~PluginLibrary() {
    if (module_) FreeLibrary(module_);
}

bool PluginLibrary::Load(const std::string& path, std::string& error) {
    module_ = LoadLibraryA(path.c_str());
    if (!module_) {
        error = "cannot load the plug-in \"" + path + "\" (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
#define HOST_UXD_BIND(name, required)                                                \
    name = ProcAddress<name##Fn>(module_, #name);                                    \
    if (!name && required) {                                                         \
        error = "the plug-in \"" + path + "\" does not export " #name;               \
        return false;                                                                \
    }
    HOST_UXD_EXPORTS(HOST_UXD_BIND)
#undef HOST_UXD_BIND
    return true;
}
