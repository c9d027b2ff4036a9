// The plug-in as the host loads it: LoadLibraryA, then every UXD export by name.
#pragma once
#include <string>

#include "plugin/uxd.h"

// X(name, required): the exports a host binds. The options functions arrive
// with the options record and are bound when present.
#define HOST_UXD_EXPORTS(X)                                                         \
    X(UXDInitialize, true) X(UXDTerminate, true) X(UXDGetVersion, true)             \
    X(UXDGetExportDestinations, true) X(UXDGetExportDestinationsEx, true)           \
    X(UXDInitExportDestination, true) X(UXDExportToDestination, true)               \
    X(UXDGetErrorText, true) X(UXDTermExportDestination, true)                      \
    X(UXDEncodeDestinationOptions, false) X(UXDDecodeDestinationOptions, false)     \
    X(UXDFreeDestinationOptions, false) X(UXDDestinationOptionsA2W, false)          \
    X(UXDA2WDestinationOptions, false) X(UXDDestinationOptionsW2A, false)           \
    X(UXDW2ADestinationOptions, false)

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library and binds its exports; false, with `error` saying why,
    // when the library does not load or a required export is missing.
    bool Load(const std::string& path, std::string& error);

#define HOST_UXD_MEMBER(name, required) name##Fn name = nullptr;
    HOST_UXD_EXPORTS(HOST_UXD_MEMBER)
#undef HOST_UXD_MEMBER

private:
    HMODULE module_ = nullptr;
};
