#include "host/plugin_library.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/host.h"

#include "platform/win32/proc_address.h"

PluginLibrary::~PluginLibrary() {
    if (module_) FreeLibrary(module_);
}

namespace {

// Why Windows did not load the plug-in, in words that say what to do. Error
// 126 (ERROR_MOD_NOT_FOUND) means the file, or a DLL that it imports, was
// not found: which one is told by whether the file is there.
std::string LoadFailure(const std::string& ansiPath, const std::string& shownPath, DWORD code) {
    std::string words = "cannot load the plug-in \"" + shownPath + "\" (error " + std::to_string(code) + ")";
    constexpr DWORD kBadExeFormat = 193;  // ERROR_BAD_EXE_FORMAT: a DLL of another machine
    if (code == kBadExeFormat) return words + ": it is not a DLL of this system (a 64-bit Windows DLL)";
    if (code != ERROR_MOD_NOT_FOUND) return words;
    const std::filesystem::path given(ansiPath), beside = ModulePath(nullptr).parent_path() / given;
    std::error_code ec;
    const bool bare = !given.has_parent_path();
    const bool there = std::filesystem::is_regular_file(bare ? beside : given, ec) ||
                       (bare && std::filesystem::is_regular_file(given, ec));
    if (there)
        return words + ": the file is there, but a DLL it needs is missing: the host's resource-locale library "
                       "qolrm.dll must lie beside exporthost or on the PATH";
    if (bare)
        return words + ": there is no such file beside exporthost (\"" + Utf8Path(beside.parent_path()) +
               "\"), in the current folder, the system folders or the PATH; name it with --plugin FILE";
    return words + ": there is no such file; name the plug-in's DLL with --plugin FILE";
}

}  // namespace

bool PluginLibrary::Load(const std::string& ansiPath, const std::string& shownPath, std::string& error) {
    module_ = LoadLibraryA(ansiPath.c_str());
    if (!module_) {
        error = LoadFailure(ansiPath, shownPath, GetLastError());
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
