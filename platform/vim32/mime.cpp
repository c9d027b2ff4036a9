#include "platform/vim32/mime.h"

#include <cstdint>

namespace vim32::mime {

namespace {

const char kHex[] = "0123456789ABCDEF";
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

// RFC 2047 encoded words of at most 75 characters, separated by CRLF SP.
std::string EncodedWords(std::string_view text) {
    const std::string open = std::string("=?") + kCharset + "?Q?";
    const size_t room = 75 - open.size() - 2;
    std::string out, word;
    auto flush = [&] {
        if (!out.empty()) out += "\r\n ";
        out += open + word + "?=";
        word.clear();
    };
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        std::string piece;
        if (c == ' ') piece = "_";
        else if (IsQSafe(c)) piece = std::string(1, ch);
        else AppendHex(piece, '=', c);
        if (word.size() + piece.size() > room) flush();
        word += piece;
    }
    if (!word.empty() || out.empty()) flush();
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

std::string DisplayName(std::string_view name) {
    if (!IsPrintableAscii(name) || name.find("=?") != std::string_view::npos || name.size() > 70)
        return EncodedWords(name);
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Mailbox(std::string_view name, std::string_view address) {
    if (name.empty()) return std::string(address);
    return DisplayName(name) + " <" + std::string(address) + ">";
}

std::string UnstructuredValue(std::string_view text) {
    bool plain = IsPrintableAscii(text) && text.find("=?") == std::string_view::npos && text.size() <= 900 &&
                 (text.empty() || (text.front() != ' ' && text.back() != ' '));
    return plain ? std::string(text) : EncodedWords(text);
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
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        std::string piece;
        if (IsAttributeChar(c)) piece = std::string(1, ch);
        else AppendHex(piece, '%', c);
        if (current.size() + piece.size() > 60) flushSection(false);
        current += piece;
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

void Base64Lines(const unsigned char* data, size_t size, std::string& out) {
    size_t i = 0, lineLength = 0;
    while (i < size) {
        size_t n = size - i < 3 ? size - i : 3;
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (n > 1) group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (n > 2) group |= data[i + 2];
        out += kBase64[(group >> 18) & 63];
        out += kBase64[(group >> 12) & 63];
        out += n > 1 ? kBase64[(group >> 6) & 63] : '=';
        out += n > 2 ? kBase64[group & 63] : '=';
        i += n;
        lineLength += 4;
        if (lineLength == 76) {
            out += "\r\n";
            lineLength = 0;
        }
    }
    if (lineLength) out += "\r\n";
}

}  // namespace vim32::mime
