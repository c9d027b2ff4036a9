#include "text/ansi_text.h"

#include <cstdio>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/wipe.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

using Wide = std::vector<WCHAR>;

void Wipe(Wide& wide) { WipeElements(wide); }

// MultiByteToWideChar's and WideCharToMultiByte's counts are ints.
constexpr size_t kMaxBytes = 0x3FFFFFFF;

bool ToWide(UINT codePage, std::string_view text, Wide& wide) {
    wide.clear();
    if (text.empty()) return true;
    if (text.size() > kMaxBytes) return false;
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               wide.data(), n) == n;
}

// UTF-8 takes no best-fit flag and reports no default character: every UTF-16
// text has its UTF-8 form, and a lone surrogate fails with the error flag.
bool FromWide(UINT codePage, const Wide& wide, std::string& out) {
    out.clear();
    if (wide.empty()) return true;
    const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int count = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), count, nullptr, 0, nullptr, used);
    if (n <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(n));
    return WideCharToMultiByte(codePage, flags, wide.data(), count, out.data(), n, nullptr, used) == n && !usedDefault;
}

// Every ANSI code page of Windows (932, 936, 949, 950, 1250, 1251, 1252 and
// 65001 among them) maps the bytes 0x00-0x7F to U+0000-U+007F: an ASCII text
// is the same in the code page and in UTF-8.
bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

unsigned CallerCodePage() { return GetACP(); }

bool AnsiToUtf8(std::string_view ansi, std::string& utf8) {
    if (IsAscii(ansi)) {
        utf8.assign(ansi);
        return true;
    }
    Wide wide;
    bool ok = ToWide(CP_ACP, ansi, wide) && FromWide(CP_UTF8, wide, utf8);
    Wipe(wide);
    return ok;
}

bool Utf8ToAnsi(std::string_view utf8, std::string& ansi) {
    if (IsAscii(utf8)) {
        ansi.assign(utf8);
        return true;
    }
    Wide wide, back;
    // A code page may map a character to bytes that read back as another
    // (best fit without the flag's help); only a text that comes back as it
    // went is taken.
    bool ok = ToWide(CP_UTF8, utf8, wide) && FromWide(CP_ACP, wide, ansi) && ToWide(CP_ACP, ansi, back) &&
              back == wide;
    Wipe(wide);
    Wipe(back);
    if (!ok) ansi.clear();
    return ok;
}

std::string Utf8ToAnsiShown(std::string_view utf8, size_t maxBytes) {
    std::string shown, piece;
    for (size_t i = 0; i < utf8.size();) {
        const size_t from = i;
        char32_t cp;
        char escape[16];
        if (!DecodeUtf8(utf8, i, cp)) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(utf8[i++]));
            piece = escape;
        } else if (!Utf8ToAnsi(utf8.substr(from, i - from), piece)) {
            std::snprintf(escape, sizeof escape, cp < 0x10000 ? "\\u%04X" : "\\U%08X", static_cast<unsigned>(cp));
            piece = escape;
        }
        if (shown.size() + piece.size() > maxBytes) break;
        shown += piece;
    }
    return shown;
}

std::string Utf8ToAnsiWithin(std::string_view utf8, size_t maxBytes) {
    std::string ansi;
    if (Utf8ToAnsi(utf8, ansi) && ansi.size() <= maxBytes) return ansi;
    // Character by character (the code pages have no shift states, so the
    // pieces make the whole) until the next one does not fit.
    ansi.clear();
    std::string piece;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = Utf8Length(utf8, i);
        if (!Utf8ToAnsi(utf8.substr(i, n), piece) || ansi.size() + piece.size() > maxBytes) break;
        ansi += piece;
        i += n;
    }
    return ansi;
}

}  // namespace vim32
