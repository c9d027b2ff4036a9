#include "host/plugin_language.h"

#include <system_error>

#include "host/host.h"
#include "platform/win32/proc_address.h"

PluginLanguage::PluginLanguage(const PluginLibrary& plugin)
    : folder_(ModulePath(plugin.Module()).parent_path()), qolrm_(LoadLibraryA("qolrm.dll")) {
    if (!qolrm_) return;
    const auto initialize = ProcAddress<decltype(&RMInitResMgrSession)>(qolrm_, "RMInitResMgrSession");
    getInstance_ = ProcAddress<decltype(&RMGetResDLLInstance)>(qolrm_, "RMGetResDLLInstance");
    terminate_ = ProcAddress<decltype(&RMTermResMgrSession)>(qolrm_, "RMTermResMgrSession");
    if (initialize && getInstance_ && terminate_)
        session_ = initialize(plugin.Module(), 0, WSTR("qolra%L.%X"), 1);
}

PluginLanguage::~PluginLanguage() {
    if (session_) terminate_(session_);
    if (qolrm_) FreeLibrary(qolrm_);
}

bool PluginLanguage::ModuleExists(uint16_t locale) const {
#ifdef _WIN32
    const char* extension = ".dll";
#else
    const char* extension = ".res";
#endif
    std::error_code ec;
    return std::filesystem::is_regular_file(folder_ / ("qolra" + std::to_string(locale) + extension), ec);
}

std::string PluginLanguage::Fallback(uint16_t locale) const {
    constexpr uint16_t kEnglish = 1033;
    if (locale == 1024 || locale == kEnglish || !session_) return std::string();
    const HINSTANCE chosen = getInstance_(session_, locale);
    const HINSTANCE english = getInstance_(session_, kEnglish);
    const uint16_t primary = static_cast<uint16_t>(MAKELANGID(PRIMARYLANGID(locale), SUBLANG_DEFAULT));
    const std::string asked = "locale " + std::to_string(locale);
    const std::string codePage = AnsiCodePageName();
    if (ModuleExists(locale)) {
        if (chosen != english || PRIMARYLANGID(locale) == LANG_ENGLISH) return std::string();
        return asked + ": the " + codePage + " cannot hold the texts of its language, so the plug-in speaks " +
               "English (1033); a system whose code page holds them shows them";
    }
    if (primary != locale && ModuleExists(primary)) {
        if (chosen != english || PRIMARYLANGID(locale) == LANG_ENGLISH)
            return asked + " has no texts of its own: the plug-in speaks its primary language, locale " +
                   std::to_string(primary);
        return asked + " has no texts of its own, and the " + codePage + " cannot hold those of its primary " +
               "language (locale " + std::to_string(primary) + "): the plug-in speaks English (1033)";
    }
    return asked + ": the plug-in has no texts in that language and speaks English (1033)";
}

void NoteLanguageFallback(const PluginLibrary& plugin, uint32_t locale) {
    const std::string fallback = PluginLanguage(plugin).Fallback(static_cast<uint16_t>(locale));
    if (!fallback.empty()) Note(fallback);
}
