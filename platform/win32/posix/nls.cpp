#include "nls.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Language {
    const char* code;
    WORD primary;
};
struct Territory {
    const char* code;
    WORD primary;
    WORD sublanguage;
};

// ISO 639 language codes and their Win32 primary language ids.
const Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0a}, {"fi", 0x0b}, {"fr", 0x0c}, {"he", 0x0d}, {"hu", 0x0e},
    {"is", 0x0f}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1a}, {"sk", 0x1b}, {"sv", 0x1d},
    {"tr", 0x1f},
};

// Territories whose sublanguage is not the language's default.
const Territory kTerritories[] = {
    {"GB", 0x09, 0x02}, {"AU", 0x09, 0x03}, {"CA", 0x09, 0x04}, {"NZ", 0x09, 0x05}, {"IE", 0x09, 0x06},
    {"ZA", 0x09, 0x07}, {"CH", 0x07, 0x02}, {"AT", 0x07, 0x03}, {"LU", 0x07, 0x04}, {"LI", 0x07, 0x05},
    {"BE", 0x0c, 0x02}, {"CA", 0x0c, 0x03}, {"CH", 0x0c, 0x04}, {"LU", 0x0c, 0x05}, {"CH", 0x10, 0x02},
    {"BE", 0x13, 0x02}, {"PT", 0x16, 0x02}, {"MX", 0x0a, 0x02}, {"ES", 0x0a, 0x03}, {"TW", 0x04, 0x01},
    {"CN", 0x04, 0x02}, {"FI", 0x1d, 0x02},
};

constexpr LANGID kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

const char* MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

extern "C" LANGID GetUserDefaultLangID() {
    const char* locale = MessagesLocale();
    if (!locale) return kEnglishUs;
    // language[_territory][.codeset][@modifier]
    std::string text(locale);
    text = text.substr(0, text.find_first_of(".@"));
    std::string language = text.substr(0, text.find('_'));
    std::string territory = text.find('_') == std::string::npos ? std::string() : text.substr(text.find('_') + 1);

    for (const Language& known : kLanguages) {
        if (language != known.code) continue;
        for (const Territory& place : kTerritories)
            if (place.primary == known.primary && territory == place.code)
                return MAKELANGID(known.primary, place.sublanguage);
        return MAKELANGID(known.primary, SUBLANG_DEFAULT);
    }
    return kEnglishUs;
}
