// The resources of the resource modules as they are built (qolra<locale>.dll
// on Windows, qolra<locale>.res elsewhere), read from each module's own file
// and not through the resource-locale library, which passes over a module
// whose texts the running ANSI code page cannot hold.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module_languages.h"  // made by the build from resources/*.rc
#include "platform/win32/win32.h"

namespace module_files {

using Bytes = std::vector<std::byte>;

// Every module that ships, English first: one for each resources/*.rc.
inline constexpr auto kModuleLocales = [] {
    std::array<WORD, std::size(kModuleLanguages)> locales{};
    for (size_t i = 0; i < locales.size(); ++i) locales[i] = kModuleLanguages[i].locale;
    return locales;
}();

// The resource of `type` named `name`, or numbered `ordinal` when `name` is
// null; empty when the module or the resource is missing.
Bytes ResourceBytes(WORD locale, uint16_t type, const char *name,
                    uint16_t ordinal = 0);
Bytes DialogBytes(WORD locale, const char *name);
Bytes VersionBytes(WORD locale);
// String `id` of the module's string table, as UTF-8; "<missing>" when it has
// none.
std::string StringOf(WORD locale, UINT id);

// UTF-16 as UTF-8 (a lone surrogate becomes U+FFFD).
std::string Utf8(const std::u16string &text);

} // namespace module_files
