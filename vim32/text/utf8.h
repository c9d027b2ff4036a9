// UTF-8, the form in which vim32 holds every text (the configuration's, and
// the callers' once converted from their code page) and writes it into mails.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vim32 {

// Decodes the sequence at text[i] and moves i past it. False, and i left, for
// a malformed, overlong, cut-off or surrogate sequence.
inline bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return false;
    }
    if (text.size() - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
    return true;
}

inline bool IsUtf8(std::string_view text) {
    char32_t cp;
    for (size_t i = 0; i < text.size();)
        if (!DecodeUtf8(text, i, cp)) return false;
    return true;
}

// The bytes of the character that starts at text[i] in valid UTF-8.
inline size_t Utf8Length(std::string_view text, size_t i) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A character that does not show itself but changes how a terminal or a
// reader shows what follows it: the C0 and C1 controls, DEL, the line and
// paragraph separators, and the bidirectional controls (the marks, embeddings,
// overrides and isolates), which can make a line read in another order than
// it is written.
inline bool IsControlCharacter(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || cp == 0x061C || cp == 0x200E ||
           cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// The text with every control character as \xHH (below 0x100) or \uXXXX and
// every byte that is not UTF-8 as \xHH: printable on any terminal, one line,
// read in the order it is written. For the words a server or a library sends.
inline std::string PrintableText(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t next = i;
        char32_t cp;
        if (!DecodeUtf8(text, next, cp)) {
            cp = static_cast<unsigned char>(text[i]);
            next = i + 1;
        } else if (!IsControlCharacter(cp)) {
            out.append(text.substr(i, next - i));
            i = next;
            continue;
        }
        if (cp < 0x100) {
            out += "\\x";
            out += hex[cp >> 4];
            out += hex[cp & 15];
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
        }
        i = next;
    }
    return out;
}

}  // namespace vim32
