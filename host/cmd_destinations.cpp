// exporthost destinations [--locale N]: the catalogue as the host lists it.
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/plugin_language.h"

int RunDestinationsCommand(PluginLibrary& plugin, const std::vector<std::string>& args) {
    bool haveLocale = false;
    uint32_t locale = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--locale" && i + 1 < args.size()) {
            if (!ParseLocale(args[++i], locale))
                return UsageError("--locale needs a number from 0 to 65535, not \"" + args[i] + "\"");
            haveLocale = true;
        } else {
            return UsageError("destinations: unexpected \"" + args[i] + "\"");
        }
    }
    if (haveLocale) NoteLanguageFallback(plugin, locale);
    DestinationCatalogue* catalogue =
        haveLocale ? plugin.UXDGetExportDestinationsEx(locale) : plugin.UXDGetExportDestinations();
    if (!catalogue) return Fail(ExitStatusOfCode(UXD_OUT_OF_MEMORY), "the plug-in gave no catalogue");

    char id[sizeof catalogue->destinationId + 1] = {};
    std::memcpy(id, catalogue->destinationId, sizeof catalogue->destinationId);
    PrintLine("catalogue " + std::string(id) + (haveLocale ? ", locale " + std::to_string(locale) : std::string()) +
              ": " + std::to_string(catalogue->destinationCount) + " destination(s)");
    for (uint16_t i = 0; i < catalogue->destinationCount; ++i) {
        const DestinationEntry* entry = catalogue->destinations ? catalogue->destinations[i] : nullptr;
        if (!entry) continue;
        PrintLine("  " + AnsiToUtf8(entry->name ? entry->name : ""));
        PrintLine("    " + AnsiToUtf8(entry->description ? entry->description : ""));
    }
    return 0;
}
