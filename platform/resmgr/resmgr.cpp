// The resource-locale library: a session knows where the resource modules are
// (the folder of the module it was opened for) and how they are named (the
// pattern), finds the module of a locale along the fallback chain and keeps
// every module it loads until the session ends.
#include "platform/resmgr/resmgr.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/resmgr/resource_data.h"
#include "platform/resmgr/resource_module.h"

namespace qolrm {
namespace {

constexpr WORD kUserDefaultLocale = 1024;  // MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
constexpr WORD kEnglish = 1033;            // MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)

// A locale whose module was looked for: the module, or null when its file is
// missing or unreadable (it is not looked for again in this session).
struct LoadedModule {
    WORD locale;
    ResourceModule* module;
};

struct Session {
    PathString folder;
    std::u16string pattern;
    std::vector<LoadedModule> loaded;    // by the locale of the file
    std::vector<LoadedModule> resolved;  // by the locale asked for

    ~Session() {
        for (LoadedModule& entry : loaded) FreeResourceModule(entry.module);
    }
};

// The pattern with %L as the decimal locale id, %X as the module extension and
// %% as a percent sign; any other character stands as it is.
std::u16string ExpandPattern(const std::u16string& pattern, WORD locale) {
    std::u16string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
        if (c == u'%' && next == u'L') {
            for (char ch : std::to_string(locale)) name.push_back(static_cast<char16_t>(ch));
            ++i;
        } else if (c == u'%' && next == u'X') {
            for (const WCHAR* x = kModuleExtension; *x; ++x) name.push_back(static_cast<char16_t>(*x));
            ++i;
        } else if (c == u'%' && next == u'%') {
            name.push_back(u'%');
            ++i;
        } else {
            name.push_back(c);
        }
    }
    return name;
}

// True when every string of the module's string table converts into the ANSI
// code page without a character being replaced. A module that fails this (a
// Japanese one on a Western system) would show question marks in every
// message, so it is passed over as if it were missing, and the locale falls
// back along its chain: to English in the end, which every code page holds.
// Its dialog templates are wide text and would show, but a dialog must not
// speak one language and its messages another.
bool TextsFitTheAnsiCodePage(const ResourceModule& module) {
    if (GetACP() == CP_UTF8) return true;  // holds every character (and takes no used-default flag)
    std::u16string text;
    for (WORD block : StringBlocks(module)) {
        std::span<const std::byte> bytes = FindStringBlock(module, block);
        for (unsigned index = 0; index < 16 && FindStringInBlock(bytes, index, text); ++index) {
            if (text.empty()) continue;
            std::basic_string<WCHAR> wide(text.begin(), text.end());
            BOOL replaced = FALSE;
            int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, &replaced);
            if (n <= 0 || replaced) return false;
        }
    }
    return true;
}

// The module of the file for `locale`, loaded once per session; null when the
// file is missing, is no module, or holds texts the ANSI code page cannot.
ResourceModule* ModuleOfFile(Session& session, WORD locale) {
    for (const LoadedModule& entry : session.loaded)
        if (entry.locale == locale) return entry.module;
    std::u16string name = ExpandPattern(session.pattern, locale);
    bool fullPath = IsFullPath(name);
    PathString path = fullPath ? ToPath(name) : session.folder + ToPath(name);
    // Room first, so that keeping the module once it is loaded cannot fail.
    if (session.loaded.size() == session.loaded.capacity()) session.loaded.reserve(2 * session.loaded.size() + 4);
    // Without a folder there is nowhere to look: never the current directory.
    ResourceModule* module = session.folder.empty() && !fullPath ? nullptr : LoadResourceModule(path);
    try {
        if (module && !TextsFitTheAnsiCodePage(*module)) {
            FreeResourceModule(module);
            module = nullptr;
        }
    } catch (const std::bad_alloc&) {
        FreeResourceModule(module);
        throw;
    }
    session.loaded.push_back({locale, module});
    return module;
}

// The exact locale, then the default sublanguage of its primary language (2055,
// German (Switzerland), goes to 1031), then English. 1024 is the user's default.
ResourceModule* ModuleOfLocale(Session& session, WORD locale) {
    for (const LoadedModule& entry : session.resolved)
        if (entry.locale == locale) return entry.module;
    WORD actual = locale == kUserDefaultLocale ? UserDefaultLanguage() : locale;
    WORD chain[] = {actual, static_cast<WORD>(MAKELANGID(PRIMARYLANGID(actual), SUBLANG_DEFAULT)), kEnglish};
    ResourceModule* module = nullptr;
    for (WORD candidate : chain)
        if ((module = ModuleOfFile(session, candidate)) != nullptr) break;
    session.resolved.push_back({locale, module});
    return module;
}

ResourceModule* FindModule(RMSession handle, WORD locale) {
    if (!handle) return nullptr;
    try {
        return ModuleOfLocale(*static_cast<Session*>(handle), locale);
    } catch (const std::bad_alloc&) {
        return nullptr;  // not cached: a later call may succeed
    }
}

// Appends the ANSI form of `text` to `out`, character by character, as long as
// it fits in `maxBytes`: a longer text is cut at a character boundary, never in
// the middle of a multi-byte character or a surrogate pair.
int CopyAnsi(const std::u16string& text, LPSTR out, int maxBytes) {
    std::basic_string<WCHAR> wide(text.begin(), text.end());
    int whole = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                    nullptr);
    if (whole > 0 && whole <= maxBytes)  // the usual case: it all fits
        return WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out, whole, nullptr,
                                   nullptr);
    int written = 0;
    for (size_t i = 0; i < text.size();) {
        int units = 1;
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            units = 2;
        WCHAR wide[2] = {static_cast<WCHAR>(text[i]), units == 2 ? static_cast<WCHAR>(text[i + 1]) : WCHAR{}};
        char bytes[8];
        int n = WideCharToMultiByte(CP_ACP, 0, wide, units, bytes, sizeof bytes, nullptr, nullptr);
        if (n <= 0) {
            bytes[0] = '?';
            n = 1;
        }
        if (written + n > maxBytes) break;
        std::memcpy(out + written, bytes, static_cast<size_t>(n));
        written += n;
        i += static_cast<size_t>(units);
    }
    return written;
}

DWORD productLocale = 0;

}  // namespace
}  // namespace qolrm

using namespace qolrm;

RMSession RMInitResMgrSession(HINSTANCE module, DWORD, LPCWSTR pattern, DWORD) {
    if (!pattern || !*pattern) return nullptr;
    Session* session = new (std::nothrow) Session;
    if (!session) return nullptr;
    try {
        for (LPCWSTR p = pattern; *p; ++p) session->pattern.push_back(static_cast<char16_t>(*p));
        session->folder = ModuleFolder(module);
    } catch (const std::bad_alloc&) {
        delete session;
        return nullptr;
    }
    return session;
}

int RMLoadStringA(RMSession session, WORD locale, UINT id, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount < 0) return 0;
    buffer[0] = '\0';
    ResourceModule* module = FindModule(session, locale);
    if (!module || id > 0xFFFF) return 0;
    std::span<const std::byte> block = FindStringBlock(*module, static_cast<WORD>(id / 16 + 1));
    try {
        std::u16string text;
        // A string table holds no empty strings: length 0 is an id without one.
        if (!FindStringInBlock(block, id % 16, text) || text.empty()) return 0;
        int length = CopyAnsi(text, buffer, maxCount);
        buffer[length] = '\0';
        return TRUE;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

HINSTANCE RMGetResDLLInstance(RMSession session, WORD locale) {
    ResourceModule* module = FindModule(session, locale);
    return module ? ModuleInstance(*module) : nullptr;
}

void RMTermResMgrSession(RMSession session) { delete static_cast<Session*>(session); }

DWORD GetProductLocale() { return productLocale ? productLocale : UserDefaultLanguage(); }

void RMSetProductLocale(DWORD locale) { productLocale = locale; }
