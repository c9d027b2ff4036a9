// The language the plug-in speaks, as the host maker's resource-locale library
// (qolrm, which the plug-in uses for every text and dialog) picks its resource
// module: the locale's own, else its primary language's, else English, and a
// module whose texts the ANSI code page cannot hold is passed over. A host
// that asks for a language is told when it gets another one, and why.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/plugin_library.h"
#include "platform/resmgr/resmgr.h"

class PluginLanguage {
public:
    // A session for the resource modules beside the loaded plug-in.
    explicit PluginLanguage(const PluginLibrary& plugin);
    ~PluginLanguage();
    PluginLanguage(const PluginLanguage&) = delete;
    PluginLanguage& operator=(const PluginLanguage&) = delete;

    // Empty when the plug-in speaks `locale`'s language (or `locale` is 1024,
    // the user's default); else a sentence saying which language it speaks
    // instead and why.
    std::string Fallback(uint16_t locale) const;

private:
    bool ModuleExists(uint16_t locale) const;
    std::filesystem::path folder_;
    // qolrm as the plug-in has loaded it. exporthost does not import it: a
    // missing qolrm.dll then fails the plug-in's loading, which exporthost
    // explains, instead of stopping exporthost before it starts.
    HMODULE qolrm_ = nullptr;
    decltype(&RMGetResDLLInstance) getInstance_ = nullptr;
    decltype(&RMTermResMgrSession) terminate_ = nullptr;
    RMSession session_ = nullptr;
};

// Notes which language the plug-in speaks instead of `locale`'s, and why,
// when it does not speak that one.
void NoteLanguageFallback(const PluginLibrary& plugin, uint32_t locale);
