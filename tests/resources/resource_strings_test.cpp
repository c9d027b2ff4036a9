// The string tables of the resource modules, read through the resource-locale
// library as the plug-in reads them: the English texts, the translations'
// placeholders and limits, the fallback from locale to module, and the bounds
// of RMLoadStringA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/resmgr/resmgr.h"
#include "resources/resource.h"
#include "tests/common/code_pages.h"
#include "tests/common/test_support.h"
#include "tests/resources/module_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;

using module_files::kModuleLocales;
using module_files::StringOf;
// The highest id of the string table: the ids from IDS_DESTINATION_NAME to it
// are all used.
constexpr UINT kLastStringId = IDS_TEXT_TOO_LONG;

#ifdef _WIN32
const char kExtension[] = ".dll";
#else
const char kExtension[] = ".res";
#endif

// A session as the plug-in opens it, for the module of this test program (it
// sits in the bin folder beside the resource modules).
class Session {
public:
    explicit Session(const std::u16string& pattern = u"qolra%L.%X") {
        std::basic_string<WCHAR> wide(pattern.begin(), pattern.end());
        handle_ = RMInitResMgrSession(nullptr, 0, wide.c_str(), 1);
    }
    ~Session() { RMTermResMgrSession(handle_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    RMSession handle() const { return handle_; }

    // The string as the plug-in's callers load it; "<failed>" when the call
    // returns 0 (the buffer must then be empty).
    std::string Load(WORD locale, UINT id, int maxCount = 1020) const {
        std::vector<char> buffer(maxCount + 1, 'x');
        if (!RMLoadStringA(handle_, locale, id, buffer.data(), maxCount)) {
            EXPECT_EQ(buffer[0], '\0') << "locale " << locale << " id " << id;
            return "<failed>";
        }
        return buffer.data();
    }

private:
    RMSession handle_;
};

// The printf conversions of a format, in order ("%%" is no conversion).
std::vector<std::string> Placeholders(const std::string& format) {
    std::vector<std::string> found;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t end = format.find_first_of("diouxXcsSp%", i + 1);
        if (end == std::string::npos) {
            found.push_back(format.substr(i));
            break;
        }
        if (format[end] != '%') found.push_back(format.substr(i, end - i + 1));
        i = end;
    }
    return found;
}

// UTF-8 text in the ANSI code page; "<not held>" when a character has no place in it.
std::string AnsiOf(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::basic_string<WCHAR> wide(static_cast<size_t>(n), WCHAR{});
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    BOOL replaced = FALSE;
    BOOL* flag = GetACP() == CP_UTF8 ? nullptr : &replaced;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr, flag);
    std::string ansi(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, ansi.data(), bytes, nullptr, flag);
    return replaced ? "<not held>" : ansi;
}

std::u16string ToU16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void CopyModule(WORD locale, const fs::path& to) {
    fs::copy_file(BinDir() / ("qolra" + std::to_string(locale) + kExtension), to);
}

// Which module answered: its text of string 1009, the one that differs in
// every language.
std::string LanguageOf(const std::string& text) {
    if (text == "Incorrect password.") return "English";
    if (text == "Falsches Kennwort.") return "German";
    if (text == "Mot de passe incorrect.") return "French";
    return "none (" + text + ")";
}

TEST(ResourceStrings, EnglishModuleHoldsTheStringTable) {
    struct Row {
        UINT id;
        const char* text;
    } rows[] = {
        {IDS_DESTINATION_NAME, "Lotus Domino Mail"},
        {IDS_NO_MATCH, "No match could be found for <%s>."},
        {IDS_CHECK_NAME_CAPTION, "Check name:  %s"},
        {IDS_VIM_ERROR_DETAILED, "Error %u returned by function <%s>.\n%s\n%s"},
        {IDS_VIM_ERROR, "Error %u returned by function <%s>."},
        {IDS_ERROR_CAPTION, "VIM Destination"},
        {IDS_TO_REQUIRED, "A name must be given in the To box."},
        {IDS_MISSING_FUNCTION, "Function <%s> is missing from <VIM.DLL>"},
        {IDS_CANNOT_LOAD_VIM, "Couldn't load <VIM.DLL>."},
        {IDS_INCORRECT_PASSWORD, "Incorrect password."},
        {IDS_NO_ADDRESS_BOOK, "Cannot get the address book"},
        {IDS_DESTINATION_DESCRIPTION,
         "Exporting to Lotus Domino Mail exports the report in the specified format via e-mail using Lotus "
         "Domino Mail to send."},
        {IDS_TOO_MANY_NAMES,
         "Too many names: from <%s> on, they do not fit in the 1023 characters of the To, Cc or Bcc text. Remove "
         "some names."},
        {IDS_MORE_NAMES_MATCH,
         "More names begin with <%s> than can be listed: only the first ones are offered. Type a longer name to "
         "narrow them."},
        {IDS_TEXT_TOO_LONG, "This text is longer than its box can keep. Shorten it."},
    };
    Session session;
    for (const Row& row : rows) EXPECT_EQ(session.Load(1033, row.id), row.text) << "id " << row.id;
}

// Every translation is used as the format of the English text: the same
// conversions in the same order, or the caller's arguments are misread. Each
// also fits the count its callers pass (255, the description 1020) in every
// code page: its UTF-8 form, the longest of them, does. Read from each module
// itself, since the library passes over the modules this code page cannot hold.
TEST(ResourceStrings, TranslationsKeepThePlaceholdersAndTheLimits) {
    for (UINT id = IDS_DESTINATION_NAME; id <= kLastStringId; ++id) {
        std::string english = StringOf(1033, id);
        ASSERT_NE(english, "<missing>") << "id " << id;
        size_t limit = id == IDS_DESTINATION_DESCRIPTION ? 1020 : 255;
        for (WORD locale : kModuleLocales) {
            std::string text = StringOf(locale, id);
            ASSERT_NE(text, "<missing>") << "locale " << locale << " id " << id;
            EXPECT_EQ(Placeholders(text), Placeholders(english)) << "locale " << locale << " id " << id << ": " << text;
            EXPECT_LE(text.size(), limit) << "locale " << locale << " id " << id;
            if (locale != 1033 && id != IDS_DESTINATION_NAME) {
                EXPECT_NE(text, english) << "locale " << locale << " id " << id << " is not translated";
            }
        }
    }
}

// windres reads the second byte of a double-byte character as a backslash when
// it is 0x5C (表 and ソ in 932, 誠 in 936, 許 in 950) and mangles the text
// after it, with no more than a warning. No .rc may hold such a character.
TEST(ResourceSources, NoDoubleByteCharacterEndsInTheByteOfABackslash) {
    for (WORD locale : kModuleLocales) {
        fs::path rc = testing_support::SourceDir() / "resources" / ("vimdest_" + std::to_string(locale) + ".rc");
        std::string text = testing_support::ReadFile(rc);
        const std::string pragma = "#pragma code_page(";
        size_t at = text.find(pragma);
        ASSERT_NE(at, std::string::npos) << rc << " names no code page";
        UINT codePage = static_cast<UINT>(std::stoul(text.substr(at + pragma.size())));
        int line = 1;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') ++line;
            if (!IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) || i + 1 == text.size()) continue;
            EXPECT_NE(text[i + 1], '\\') << rc << " line " << line << ": a character ends in 0x5C";
            ++i;
        }
    }
}

// Accented letters come out in the ANSI code page 1252, one byte each: the
// module's source code page and the conversion both have to be right.
TEST(ResourceStrings, AccentsArriveInCodePage1252) {
    struct Row {
        WORD locale;
        UINT id;
        const char* text;
    } rows[] = {
        {1031, IDS_NO_ADDRESS_BOOK, "Das Adressbuch ist nicht verf\xFCgbar"},
        {1031, IDS_NO_MATCH, "F\xFCr <%s> wurde keine \xDC"
                             "bereinstimmung gefunden."},
        {1036, IDS_TO_REQUIRED, "Un nom doit \xEAtre indiqu\xE9 dans la zone \xC0."},
    };
    Session session;
    for (const Row& row : rows) EXPECT_EQ(session.Load(row.locale, row.id), row.text) << "locale " << row.locale;
}

// Without a module of its own a locale takes its primary language's, then
// English; 1024 is the user's default language along the same path.
TEST(ResourceLocales, FallBackToThePrimaryLanguageThenToEnglish) {
    struct Row {
        WORD locale;
        const char* language;
    } rows[] = {
        {1033, "English"}, {1031, "German"}, {1036, "French"},
        {2055, "German"},   // German (Switzerland)
        {3079, "German"},   // German (Austria)
        {3084, "French"},   // French (Canada)
        {4108, "French"},   // French (Switzerland)
        {2057, "English"},  // English (United Kingdom), by its primary language
        {1040, "English"},  // Italian: no module at all
        {0, "English"},
    };
    Session session;
    for (const Row& row : rows)
        EXPECT_EQ(LanguageOf(session.Load(row.locale, IDS_INCORRECT_PASSWORD)), row.language) << "locale " << row.locale;

    WORD user = GetUserDefaultLangID();
    EXPECT_EQ(session.Load(1024, IDS_INCORRECT_PASSWORD), session.Load(user, IDS_INCORRECT_PASSWORD))
        << "user default " << user;
    EXPECT_EQ(RMGetResDLLInstance(session.handle(), 1024), RMGetResDLLInstance(session.handle(), user));
}

// A module whose texts the ANSI code page cannot hold is passed over, for its
// strings and its dialogs alike: the locale falls back as if it had no module,
// to English in the end, instead of showing question marks. A module that is
// shown gives its own texts, in the ANSI code page. Each code page in a process
// of its own (under Wine in the locale whose code page it is).
class ResourceCodePage : public testing_support::CodePageTest<> {};

TEST_P(ResourceCodePage, ALanguageTheCodePageCannotHoldFallsBackToEnglish) {
    // A module is shown in the code page its .rc is written in, in UTF-8 and,
    // English aside, nowhere else but where these rows say its texts fit too.
    struct Row {
        UINT codePage;
        std::vector<WORD> alsoShown;
    };
    const std::vector<Row> table = {
        {932, {}},
        {936, {1041}},  // GBK holds the kana and kanji of the Japanese texts
        {949, {}},
        {950, {}},  // Big5 lacks simplified characters (码) and kana
        {1250, {1031}},  // German fits; no è, à or ê for French
        {1251, {}},
        {1252, {}},  // no ł for Polish
        {CP_UTF8, {}},
    };
    for (const Row& row : RowsOfThisCodePage(table)) {
        Session session;
        for (const ModuleLanguage& language : kModuleLanguages) {
            const WORD locale = language.locale;
            const bool shown = locale == 1033 || row.codePage == CP_UTF8 || language.codePage == row.codePage ||
                               std::find(row.alsoShown.begin(), row.alsoShown.end(), locale) != row.alsoShown.end();
            WORD module = shown ? locale : 1033;
            std::string where = "locale " + std::to_string(locale) + " in code page " + std::to_string(row.codePage);
            EXPECT_EQ(RMGetResDLLInstance(session.handle(), locale), RMGetResDLLInstance(session.handle(), module))
                << where;
            for (UINT id : {IDS_INCORRECT_PASSWORD, IDS_NO_MATCH}) {
                EXPECT_EQ(session.Load(locale, id), AnsiOf(StringOf(module, id))) << where << " id " << id;
            }
        }
    }
}

INSTANTIATE_CODE_PAGE_TESTS(ResourceCodePage, testing_support::AllCodePages);

// A module is loaded once per session: every locale that ends at the same file
// gets the same instance; different files give different instances.
TEST(ResourceLocales, EachModuleIsLoadedOncePerSession) {
    Session session;
    HINSTANCE german = RMGetResDLLInstance(session.handle(), 1031);
    HINSTANCE english = RMGetResDLLInstance(session.handle(), 1033);
    ASSERT_NE(german, nullptr);
    ASSERT_NE(english, nullptr);
    EXPECT_NE(german, english);
    EXPECT_EQ(RMGetResDLLInstance(session.handle(), 2055), german);
    EXPECT_EQ(RMGetResDLLInstance(session.handle(), 1031), german);
    EXPECT_EQ(RMGetResDLLInstance(session.handle(), 1040), english);
}

// Modules in a folder of their own (a pattern that is a full path names it):
// an exact module beats the primary language's, a file that is no module is
// passed over, and a pattern may name the files as it likes.
TEST(ResourceLocales, TheFolderDecidesWhichModulesExist) {
    testing_support::TempDir dir;
    CopyModule(1033, dir.path() / (std::string("mod-1033") + kExtension));
    CopyModule(1031, dir.path() / (std::string("mod-1031") + kExtension));
    CopyModule(1036, dir.path() / (std::string("mod-2055") + kExtension));  // French, named Swiss German
    testing_support::WriteFile(dir.path() / (std::string("mod-3079") + kExtension), "not a resource module");
    Session session(ToU16((dir.path() / "mod-%L.%X").string()));

    struct Row {
        WORD locale;
        const char* language;
    } rows[] = {
        {2055, "French"},   // the exact module, not the primary language's
        {3079, "German"},   // its file is no module: primary language
        {1031, "German"},
        {1036, "English"},  // no French module in this folder
        {1040, "English"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LanguageOf(session.Load(row.locale, IDS_INCORRECT_PASSWORD)), row.language) << "locale " << row.locale;
}

// %L is the decimal locale, %X the extension, %% a percent sign; anything
// else in the pattern is part of the name.
TEST(ResourceSessions, ThePatternNamesTheModuleFiles) {
    struct Row {
        const char* pattern;
        std::string file;
    } rows[] = {
        {"m%L.%X", std::string("m1031") + kExtension},
        {"a%%b%L.%X", std::string("a%b1031") + kExtension},
        {"x%Lx%L.%X", std::string("x1031x1031") + kExtension},
        {"%L-%Q.%X", std::string("1031-%Q") + kExtension},
        {"fixed.bin", "fixed.bin"},
    };
    for (const Row& row : rows) {
        testing_support::TempDir dir;
        CopyModule(1031, dir.path() / row.file);
        Session session(ToU16((dir.path() / row.pattern).string()));
        EXPECT_EQ(LanguageOf(session.Load(1031, IDS_INCORRECT_PASSWORD)), "German") << row.pattern;
    }
}

TEST(ResourceLocales, WithoutAnEnglishModuleAnUnknownLocaleHasNone) {
    testing_support::TempDir dir;
    CopyModule(1031, dir.path() / (std::string("qolra1031") + kExtension));
    Session session(ToU16((dir.path() / "qolra%L.%X").string()));

    EXPECT_EQ(LanguageOf(session.Load(2055, IDS_INCORRECT_PASSWORD)), "German");
    EXPECT_EQ(session.Load(1040, IDS_INCORRECT_PASSWORD), "<failed>");
    EXPECT_EQ(RMGetResDLLInstance(session.handle(), 1040), nullptr);
}

// No string, no module, no session: 0 and an empty buffer.
TEST(ResourceStrings, MissingStringsFailWithAnEmptyBuffer) {
    Session session;
    const UINT missingIds[] = {0, 999, kLastStringId + 1, 1020, 1021, 5000, 0xFFFF, 0x10000 + IDS_ERROR_CAPTION};
    for (UINT id : missingIds) EXPECT_EQ(session.Load(1033, id), "<failed>") << "id " << id;

    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(RMLoadStringA(nullptr, 1033, IDS_ERROR_CAPTION, buffer, 15), 0);
    EXPECT_EQ(buffer[0], '\0');

    Session nowhere(u"no-such-module-%L.%X");
    EXPECT_EQ(nowhere.Load(1033, IDS_ERROR_CAPTION), "<failed>");
    EXPECT_EQ(RMGetResDLLInstance(nowhere.handle(), 1033), nullptr);

    EXPECT_EQ(RMLoadStringA(session.handle(), 1033, IDS_ERROR_CAPTION, nullptr, 15), 0);
    EXPECT_EQ(RMLoadStringA(session.handle(), 1033, IDS_ERROR_CAPTION, buffer, -1), 0);
}

// At most maxCount characters and the NUL: a shorter count cuts the text, and
// nothing is written past maxCount + 1 bytes.
TEST(ResourceStrings, TheCountBoundsTheCopy) {
    const std::string full = "VIM Destination";
    Session session;
    for (int count : {0, 1, 5, 14, 15, 16, 255}) {
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        ASSERT_NE(RMLoadStringA(session.handle(), 1033, IDS_ERROR_CAPTION, buffer, count), 0) << "count " << count;
        size_t kept = std::min(full.size(), static_cast<size_t>(count));
        EXPECT_EQ(std::string(buffer), full.substr(0, kept)) << "count " << count;
        for (size_t i = static_cast<size_t>(count) + 1; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "count " << count << ": byte " << i << " written";
    }
}

TEST(ResourceSessions, AnEmptyPatternOpensNoSession) {
    EXPECT_EQ(RMInitResMgrSession(nullptr, 0, nullptr, 1), nullptr);
    const WCHAR empty[] = {0};
    EXPECT_EQ(RMInitResMgrSession(nullptr, 0, empty, 1), nullptr);
    RMTermResMgrSession(nullptr);  // closing no session is harmless
}

TEST(ResourceSessions, ProductLocaleIsTheOneSetElseTheUserDefault) {
    RMSetProductLocale(1036);
    EXPECT_EQ(GetProductLocale(), 1036u);
    RMSetProductLocale(2055);
    EXPECT_EQ(GetProductLocale(), 2055u);
    RMSetProductLocale(0);
    EXPECT_EQ(GetProductLocale(), static_cast<DWORD>(GetUserDefaultLangID()));
}

#ifndef _WIN32
// Natively the user's default language comes from the POSIX locale of messages
// (under Wine, Wine derives it the same way before the program starts).
TEST(ResourceLocales, UserDefaultFollowsThePosixLocale) {
    struct Row {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        WORD expected;
        const char* language;  // of locale 1024
    } rows[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 1031, "German"},
        {nullptr, nullptr, "de_CH.UTF-8", 2055, "German"},
        {nullptr, nullptr, "fr_CA", 3084, "French"},
        {nullptr, nullptr, "fr", 1036, "French"},
        {nullptr, nullptr, "en_GB.ISO-8859-1@euro", 2057, "English"},
        {nullptr, nullptr, "it_IT.UTF-8", 1040, "English"},
        {nullptr, nullptr, "C", 1033, "English"},
        {nullptr, nullptr, "xx_YY", 1033, "English"},
        {nullptr, nullptr, nullptr, 1033, "English"},
        {"fr_FR.UTF-8", nullptr, "de_DE.UTF-8", 1036, "French"},  // LC_ALL first
        {nullptr, "de_AT", "fr_FR", 3079, "German"},              // then LC_MESSAGES
        {"", nullptr, "de_DE", 1031, "German"},                   // an empty one is unset
    };
    for (const Row& row : rows) {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {row.lcAll, row.lcMessages, row.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                testing_support::SetEnv(names[i], values[i]);
            else
                testing_support::UnsetEnv(names[i]);
        }
        std::string label = std::string("LANG=") + (row.lang ? row.lang : "(unset)");
        EXPECT_EQ(GetUserDefaultLangID(), row.expected) << label;
        Session session;  // a new session resolves 1024 anew
        EXPECT_EQ(LanguageOf(session.Load(1024, IDS_INCORRECT_PASSWORD)), row.language) << label;
    }
}
#endif

}  // namespace
