#include "text/secret_redaction.h"

#include <algorithm>

#include "platform/win32/wipe.h"
#include "text/ansi_text.h"
#include "text/case_folding.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

using Skeleton = std::basic_string<char32_t, std::char_traits<char32_t>, WipingAllocator<char32_t>>;

bool IsAsciiLetterOrDigit(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a code point beyond ASCII counts as a letter or digit: everything
// but the Latin-1 controls and signs, the blanks, punctuation and format
// characters of the general and CJK punctuation blocks, variation selectors,
// currency signs, combining marks, the byte order mark and the specials. An approximation of
// Unicode's categories, the same on both sides of every comparison.
bool IsWordCharacter(char32_t c) {
    if (c < 0x80) return IsAsciiLetterOrDigit(c);
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kNotWords[] = {
        {0x0300, 0x036F}, {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2E00, 0x2E7F},
        {0x3000, 0x303F}, {0xFE00, 0xFE0F}, {0xFE10, 0xFE1F}, {0xFE20, 0xFE2F}, {0xFE30, 0xFE6F},
        {0xFEFF, 0xFEFF}, {0xFF00, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},
        {0xFFF0, 0xFFFF}, {0xE0000, 0xE007F},
    };
    for (const Range& r : kNotWords)
        if (c >= r.first && c <= r.last) return false;
    return true;
}

// Fullwidth letters and digits are their ASCII selves, then folded.
char32_t FoldedWord(char32_t c) {
    if (c >= 0xFF10 && c <= 0xFF19) c = c - 0xFF10 + '0';
    else if (c >= 0xFF21 && c <= 0xFF3A) c = c - 0xFF21 + 'a';
    else if (c >= 0xFF41 && c <= 0xFF5A) c = c - 0xFF41 + 'a';
    return FoldCase(c);
}

// The text read as UTF-8; a byte that is not UTF-8 is dropped, so that a
// stray byte put between the characters hides nothing.
Skeleton Utf8Skeleton(std::string_view text) {
    Skeleton out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!DecodeUtf8(text, i, cp)) {
            ++i;
            continue;
        }
        if (IsWordCharacter(cp)) out += FoldedWord(cp);
    }
    return out;
}

// The text byte by byte: ASCII letters and digits, and the bytes from 0xC0,
// those from 0xC0 to 0xDF folded 0x20 up (Latin-1's and 1250's and 1251's
// capitals, and a few signs folded alike on both sides).
Skeleton ByteSkeleton(std::string_view text) {
    Skeleton out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            if (IsAsciiLetterOrDigit(b)) out += static_cast<char32_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        } else if (b >= 0xC0) {
            out += static_cast<char32_t>(b <= 0xDF ? b + 0x20 : b);
        }
    }
    return out;
}

// The secret's Latin-1 bytes, when every character of it has one.
bool Latin1Form(std::string_view utf8, std::string& latin1) {
    latin1.clear();
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        if (!DecodeUtf8(utf8, i, cp) || cp > 0xFF) {
            WipeString(latin1);
            return false;
        }
        latin1 += static_cast<char>(cp);
    }
    return true;
}

}  // namespace

void SecretGuard::Keep(Skeleton&& skeleton, bool bytes) {
    if (skeleton.empty()) return;  // the secret's own skeleton decides that case (Add)
    for (const Form& f : skeletons_)
        if (f.bytes == bytes && f.text == skeleton) return;
    skeletons_.push_back({std::move(skeleton), bytes});
}

void SecretGuard::Add(std::string_view secret) {
    if (secret.empty()) return;
    Skeleton primary = Utf8Skeleton(secret);
    if (primary.empty()) noWords_ = true;
    Keep(std::move(primary), false);
    WipeString(primary);
    Keep(ByteSkeleton(secret), true);
    std::string form;
    for (int which = 0; which < 2; ++which) {
        const bool made = which == 0 ? Latin1Form(secret, form) : IsUtf8(secret) && Utf8ToAnsi(secret, form);
        if (made && form != secret) {
            Keep(Utf8Skeleton(form), false);
            Keep(ByteSkeleton(form), true);
        }
        WipeString(form);
    }
}

bool SecretGuard::Reveals(std::string_view received) const {
    if (noWords_) return true;
    if (skeletons_.empty()) return false;
    const Skeleton asUtf8 = Utf8Skeleton(received);
    const Skeleton asBytes = ByteSkeleton(received);
    return std::any_of(skeletons_.begin(), skeletons_.end(), [&](const Form& f) {
        return (f.bytes ? asBytes : asUtf8).find(f.text) != Skeleton::npos;
    });
}

std::string Unrevealing(const std::string& diagnostic, std::string_view secret) {
    SecretGuard guard;
    guard.Add(secret);
    return guard.Reveals(diagnostic) ? std::string() : diagnostic;
}

}  // namespace vim32
