#include "host/plugin_library.h"

#include <cstring>

#include "platform/win32/proc_address.h"

PluginLibrary::~PluginLibrary() {
    if (module_) FreeLibrary(module_);
}

bool PluginLibrary::Load(const std::string& ansiPath, const std::string& shownPath, std::string& error) {
    module_ = LoadLibraryA(ansiPath.c_str());
    if (!module_) {
        error = "cannot load the plug-in \"" + shownPath + "\" (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
#define HOST_UXD_BIND(result, name, parameters)                                      \
    name = ProcAddress<name##Fn>(module_, #name);                                    \
    if (!name && !std::strstr(#name, "DestinationOptions")) {                         \
        error = "the plug-in \"" + shownPath + "\" does not export " #name;               \
        return false;                                                                \
    }
    UXD_EXPORTS(HOST_UXD_BIND)
#undef HOST_UXD_BIND
    return true;
}
