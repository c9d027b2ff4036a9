// The plug-in as the host loads it: LoadLibraryA, then every UXD export by name.
#pragma once
#include <string>

#include "contracts/uxd.h"

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library at `ansiPath` and binds its exports; false, with
    // `error` saying why, when the library does not load or a required export
    // is missing (`shownPath` is the path as the error names it, in UTF-8). The
    // options functions (UXD...DestinationOptions...) arrived with the options
    // record: a plug-in without them loads, and they stay null.
    bool Load(const std::string& ansiPath, const std::string& shownPath, std::string& error);
    // The loaded library.
    HMODULE Module() const { return module_; }

#define HOST_UXD_MEMBER(result, name, parameters) name##Fn name = nullptr;
    UXD_EXPORTS(HOST_UXD_MEMBER)
#undef HOST_UXD_MEMBER

private:
    HMODULE module_ = nullptr;
};
