#include "host/plugin_library.h"

#include <cstring>

#include "platform/win32/proc_address.h"

PluginLibrary::~PluginLibrary() {
    if (module_) FreeLibrary(module_);
}

bool PluginLibrary::Load(const std::string& path, std::string& error) {
    module_ = LoadLibraryA(path.c_str());
    if (!module_) {
        error = "cannot load the plug-in \"" + path + "\" (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
#define HOST_UXD_BIND(result, name, parameters)                                      \
    name = ProcAddress<name##Fn>(module_, #name);                                    \
    if (!name && !std::strstr(#name, "DestinationOptions")) {                         \
        error = "the plug-in \"" + path + "\" does not export " #name;               \
        return false;                                                                \
    }
    UXD_EXPORTS(HOST_UXD_BIND)
#undef HOST_UXD_BIND
    return true;
}
