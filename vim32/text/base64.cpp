/*
 * Turns bytes into base64 text and back, three bytes to four characters, each direction passing
 * through one 24-bit group. Encoding fills the group from the top and marks absent bytes with '=';
 * decoding shifts six bits in per character and empties the group after every fourth.
 */
#include "text/base64.h"

#include <cstdint>

namespace vim32 {

std::string Base64(std::string_view data) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t left = data.size() - i;
        // Through unsigned char, since a negative char would be sign-extended over the other bits
        // of the group.
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 16;
        if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
        if (left > 2) group |= static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        // The bytes "Ma" make the group 0x4D6100, so the indexes 19, 22 and 4 give "TWE", and the
        // absent third byte gives '='.
        out += left > 1 ? kAlphabet[group >> 6 & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

bool FromBase64(std::string_view text, SecretString& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    uint32_t group = 0;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t value = 0;
        if (c >= 'A' && c <= 'Z') value = static_cast<uint32_t>(c - 'A');
        else if (c >= 'a' && c <= 'z') value = static_cast<uint32_t>(c - 'a' + 26);
        else if (c >= '0' && c <= '9') value = static_cast<uint32_t>(c - '0' + 52);
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else if (c == '=' && i + 2 >= text.size() && (padding > 0 || i + 1 == text.size() || text[i + 1] == '=')) ++padding;
        else return false;
        if (padding && c != '=') return false;
        group = group << 6 | value;
        if (i % 4 == 3) {
            const char bytes[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8), static_cast<char>(group)};
            // A '=' shifts in six zero bits, and its byte is dropped here: "TWE=" has padding 1
            // and appends the two bytes "Ma".
            out.append(bytes, 3 - padding);
            group = 0;
        }
    }
    return true;
}

}  // namespace vim32
