#include "mail/mime.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/wipe.h"
#include "text/utf8.h"

namespace vim32::mime {

namespace {

const char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsPrintableAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

void AppendHex(std::string& out, char prefix, unsigned char c) {
    out += prefix;
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Characters that stand for themselves in a "Q" encoded word anywhere in a
// header, phrases included (RFC 2047 section 5, rule 3).
bool IsQSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
           c == '+' || c == '-' || c == '/';
}

// The "Q" form of one character (RFC 2047 section 4.2).
std::string QPiece(std::string_view character) {
    std::string piece;
    for (char ch : character) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ') piece += '_';
        else if (IsQSafe(c)) piece += ch;
        else AppendHex(piece, '=', c);
    }
    return piece;
}

size_t Base64Size(size_t bytes) { return (bytes + 2) / 3 * 4; }

// The two base64 characters of every 12 bits, the first in the low byte: a
// group of three bytes is two look-ups of this 8 KiB table instead of four of
// the alphabet (the bulk of a mail is its attachments' base64).
struct Base64Pairs {
    uint16_t pair[4096];
    constexpr Base64Pairs() : pair() {
        for (int i = 0; i < 4096; ++i)
            pair[i] = static_cast<uint16_t>(static_cast<unsigned char>(kBase64[i >> 6]) |
                                            static_cast<unsigned char>(kBase64[i & 63]) << 8);
    }
};
constexpr Base64Pairs kBase64Pairs;
// The pairs are stored as they lie in memory on the x86-64 targets.
static_assert(std::endian::native == std::endian::little, "the base64 pair table is little-endian");

inline void EncodeGroup(const unsigned char* d, char* p) {
    const uint32_t v = static_cast<uint32_t>(d[0]) << 16 | static_cast<uint32_t>(d[1]) << 8 | d[2];
    const uint32_t out = kBase64Pairs.pair[v >> 12] | static_cast<uint32_t>(kBase64Pairs.pair[v & 0xFFF]) << 16;
    std::memcpy(p, &out, 4);
}

// Two groups (six bytes, eight characters) from one 8-byte load: it reads two
// bytes past the six, so it serves only where the line goes on after them.
inline void EncodeTwoGroups(const unsigned char* d, char* p) {
    uint64_t v;
    std::memcpy(&v, d, 8);
    v = __builtin_bswap64(v);  // the bytes in reading order, d[0] highest
    const uint64_t out = kBase64Pairs.pair[v >> 52] | static_cast<uint64_t>(kBase64Pairs.pair[(v >> 40) & 0xFFF]) << 16 |
                         static_cast<uint64_t>(kBase64Pairs.pair[(v >> 28) & 0xFFF]) << 32 |
                         static_cast<uint64_t>(kBase64Pairs.pair[(v >> 16) & 0xFFF]) << 48;
    std::memcpy(p, &out, 8);
}

// RFC 2047 encoded words of at most 75 characters each, the first one shorter
// when its line already holds `column` characters, so that no line passes 78.
// "Q" for mostly Latin text, "B" where it is shorter (other scripts take nine
// characters a letter in "Q"), as few words as possible: a reader that puts a
// blank between adjacent encoded words (Python's email does, in names) then
// meets fewer of them. A character is never split between two words (RFC 2047
// section 5).
std::vector<std::string> EncodedWords(std::string_view text, size_t column = 1) {
    size_t qSize = 0;
    for (size_t i = 0; i < text.size(); i += Utf8Length(text, i)) qSize += QPiece(text.substr(i, Utf8Length(text, i))).size();
    const bool b = Base64Size(text.size()) < qSize;
    const std::string open = std::string("=?") + kCharset + (b ? "?B?" : "?Q?");
    size_t room = (column > 3 && column < 40 ? 78 - column : 75) - open.size() - 2;
    std::vector<std::string> out;
    std::string word;  // "Q": the encoded characters; "B": the bytes still to encode
    auto encodedSize = [&](size_t extra) { return b ? Base64Size(word.size() + extra) : word.size() + extra; };
    auto flush = [&] {
        out.push_back(open + (b ? Base64(word) : word) + "?=");
        word.clear();
        room = 75 - open.size() - 2;
    };
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text, i);
        const std::string piece = b ? std::string(text.substr(i, n)) : QPiece(text.substr(i, n));
        if (!word.empty() && encodedSize(piece.size()) > room) flush();
        word += piece;
        i += n;
    }
    if (!word.empty() || out.empty()) flush();
    return out;
}

std::string Folded(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += "\r\n ";
        out += w;
    }
    return out;
}

// RFC 2231 attribute characters: stand for themselves in an extended value.
bool IsAttributeChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '#': case '$': case '&': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace {

// A phrase of atoms and encoded words: every blank-separated word that is a
// plain atom stays as it is, and each run of words that are not is one encoded
// word (its blanks as "_"), split only when that run is too long for one. So a
// blank between words survives both RFC 2047 decoders and those that (as
// Python's email does) put a blank between adjacent encoded words.
std::vector<std::string> PhraseWords(std::string_view name) {
    auto isAtom = [](std::string_view word) {
        if (word.empty()) return false;
        for (char ch : word) {
            unsigned char c = static_cast<unsigned char>(ch);
            bool atext = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
            if (!atext) return false;
        }
        return word.find("=?") == std::string_view::npos;
    };
    std::vector<std::string_view> words;
    bool regularBlanks = !name.empty() && name.front() != ' ' && name.back() != ' ' &&
                         name.find("  ") == std::string_view::npos;
    if (regularBlanks) {
        size_t start = 0;
        for (;;) {
            size_t blank = name.find(' ', start);
            words.push_back(name.substr(start, blank == std::string_view::npos ? blank : blank - start));
            if (blank == std::string_view::npos) break;
            start = blank + 1;
        }
    }
    std::vector<std::string> out;
    if (!regularBlanks) {  // leading, trailing or doubled blanks: all of it encoded, blanks kept as "_"
        for (const std::string& w : EncodedWords(name)) out.push_back(w);
        return out;
    }
    for (size_t i = 0; i < words.size();) {
        if (isAtom(words[i])) {
            out.emplace_back(words[i++]);
            continue;
        }
        size_t j = i;
        std::string run;
        while (j < words.size() && !isAtom(words[j])) {
            if (j > i) run += ' ';
            run += words[j++];
        }
        for (const std::string& w : EncodedWords(run)) out.push_back(w);
        i = j;
    }
    return out;
}

}  // namespace

std::string Mailbox(std::string_view name, std::string_view address, size_t column) {
    std::vector<std::string> pieces;
    if (!name.empty()) {
        if (IsPrintableAscii(name) && name.find("=?") == std::string_view::npos && name.size() <= 70) {
            std::string quoted = "\"";
            for (char c : name) {
                if (c == '"' || c == '\\') quoted += '\\';
                quoted += c;
            }
            pieces.push_back(quoted + "\"");
        } else {
            pieces = PhraseWords(name);
        }
    }
    pieces.push_back("<" + std::string(address) + ">");
    if (name.empty()) pieces.back() = std::string(address);
    // Folded between words so that lines stay within 78 characters; before
    // the first one too when it does not fit after the header's name.
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0 && column + pieces[0].size() > 78) {
            out += "\r\n ";
            column = 1;
        } else if (i > 0) {
            if (column + 1 + pieces[i].size() > 76) {
                out += "\r\n ";
                column = 1;
            } else {
                out += ' ';
                ++column;
            }
        }
        out += pieces[i];
        column += pieces[i].size();
    }
    return out;
}

std::string UnstructuredValue(std::string_view text, size_t column) {
    bool plain = IsPrintableAscii(text) && text.find("=?") == std::string_view::npos &&
                 column + text.size() <= 78 && (text.empty() || (text.front() != ' ' && text.back() != ' '));
    return plain ? std::string(text) : Folded(EncodedWords(text, column));
}

std::string Parameter(std::string_view name, std::string_view value) {
    bool plain = IsPrintableAscii(value) && value.size() <= 60 && value.find('"') == std::string_view::npos &&
                 value.find('\\') == std::string_view::npos;
    if (plain) return "; " + std::string(name) + "=\"" + std::string(value) + "\"";

    // Percent-encoded, cut into numbered sections that never split a %XX.
    std::string current = std::string(kCharset) + "''";
    int section = 0;
    std::string result;
    auto flushSection = [&](bool last) {
        if (section == 0 && last) {
            result += ";\r\n " + std::string(name) + "*=" + current;
        } else {
            result += ";\r\n " + std::string(name) + "*" + std::to_string(section) + "*=" + current;
        }
        ++section;
        current.clear();
    };
    for (size_t i = 0; i < value.size();) {
        const size_t n = Utf8Length(value, i);
        std::string piece;
        for (size_t k = i; k < i + n; ++k) {
            const unsigned char c = static_cast<unsigned char>(value[k]);
            if (IsAttributeChar(c)) piece += static_cast<char>(c);
            else AppendHex(piece, '%', c);
        }
        if (current.size() + piece.size() > 60) flushSection(false);
        current += piece;
        i += n;
    }
    flushSection(true);
    return result;
}

std::string QuotedPrintable(std::string_view text) {
    std::string out;
    size_t lineLength = 0;
    auto emit = [&](const std::string& piece) {
        // A soft line break keeps every line within 76 characters.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            lineLength = 0;
            ++i;
            continue;
        }
        bool atLineEnd = i + 1 == text.size() || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
        std::string piece;
        if ((c == ' ' || c == '\t') && !atLineEnd) piece = std::string(1, static_cast<char>(c));
        else if (c >= 33 && c <= 126 && c != '=') piece = std::string(1, static_cast<char>(c));
        else AppendHex(piece, '=', c);
        emit(piece);
    }
    return out;
}

EncodedText TextBody(std::string_view text) {
    std::string quoted = QuotedPrintable(text);
    // Base64 of n bytes: 4 characters for every 3, and CRLF every 76.
    const size_t base64Size = (text.size() + 2) / 3 * 4 * 78 / 76;
    if (quoted.size() <= base64Size) return {"quoted-printable", std::move(quoted)};
    EncodedText encoded{"base64", std::string()};
    Base64Lines(reinterpret_cast<const unsigned char*>(text.data()), text.size(), encoded.body);
    return encoded;
}

Base64Path FastestBase64Path() {
    static const Base64Path fastest = Base64LinesOf(Base64Path::Avx2)    ? Base64Path::Avx2
                                      : Base64LinesOf(Base64Path::Ssse3) ? Base64Path::Ssse3
                                                                        : Base64Path::Scalar;
    return fastest;
}

size_t Base64LinesSize(size_t size) {
    // 4 characters for every 3 bytes, CRLF after every 76 characters (57 bytes).
    const size_t groups = (size + 2) / 3;
    return groups * 4 + (groups + 18) / 19 * 2;
}

void Base64Lines(const unsigned char* data, size_t size, std::string& out, Base64Path path) {
    const size_t start = out.size();
    out.resize(start + Base64LinesSize(size));
    Base64LinesInto(data, size, out.data() + start, path);
}

size_t Base64LinesInto(const unsigned char* data, size_t size, char* out, Base64Path path) {
    char* p = out;
    const unsigned char* end = data + size;
    // A SIMD line reads 7 bytes past its own and writes 2 characters past its
    // CRLF: it serves every line that has at least 7 bytes after it, whose
    // characters then come after its own.
    if (const Base64LineRun run = Base64LinesOf(path); run && end - data >= 64) {
        const size_t lines = static_cast<size_t>(end - data - 7) / 57;
        run(data, lines, p);
        data += lines * 57;
        p += lines * 78;
    }
    while (end - data >= 57) {  // a whole line: nine pairs of groups (54 bytes) and one group
        for (int g = 0; g < 9; ++g, data += 6, p += 8) EncodeTwoGroups(data, p);
        EncodeGroup(data, p);
        data += 3;
        p += 4;
        *p++ = '\r';
        *p++ = '\n';
    }
    if (data == end) return static_cast<size_t>(p - out);
    while (end - data >= 3) {
        EncodeGroup(data, p);
        data += 3;
        p += 4;
    }
    if (data < end) {  // one or two bytes left: "xx==" or "xxx="
        const unsigned char last[3] = {data[0], end - data > 1 ? data[1] : static_cast<unsigned char>(0), 0};
        EncodeGroup(last, p);
        p[3] = '=';
        if (end - data == 1) p[2] = '=';
        p += 4;
    }
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

}  // namespace vim32::mime
