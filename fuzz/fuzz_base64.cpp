// vim32's base64 lines (every attachment goes through them), on each of its
// paths (the scalar table encoder, SSSE3, AVX2: those the processor has),
// against a plain encoder written here a character at a time: the same text
// for any bytes, fed in any pieces of whole lines as the mail writer feeds it.
// The input's first byte picks the size of the pieces (in lines of 57 bytes).
// The one-line encoder (SASL, PEM, tokens) gives the same text without its
// line breaks, and the decoder of SASL challenges gives every one line back, and takes the
// input itself as base64 only when it is whole groups of the alphabet.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/mime.h"
#include "text/base64.h"

namespace {

// RFC 2045: 4 characters for 3 bytes, "=" padding, CRLF after every 76.
std::string Plain(const uint8_t* data, size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (size_t i = 0; i < size; i += 3) {
        const size_t n = size - i < 3 ? size - i : 3;
        const unsigned b0 = data[i], b1 = n > 1 ? data[i + 1] : 0, b2 = n > 2 ? data[i + 2] : 0;
        line += alphabet[b0 >> 2];
        line += alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        line += n > 1 ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        line += n > 2 ? alphabet[b2 & 63] : '=';
        if (line.size() == 76) {
            out += line + "\r\n";
            line.clear();
        }
    }
    if (!line.empty()) out += line + "\r\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 57 * (1 + data[0] % 8);
    ++data;
    --size;
    const std::string plain = Plain(data, size);
    using vim32::mime::Base64Path;
    for (Base64Path path : {Base64Path::Scalar, Base64Path::Ssse3, Base64Path::Avx2}) {
        std::string fast;
        for (size_t at = 0; at < size; at += piece)
            vim32::mime::Base64Lines(data + at, size - at < piece ? size - at : piece, fast, path);
        if (fast != plain) std::abort();
    }
    // The one-line encoder is the plain text without its line breaks.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string unbroken;
    for (char c : plain)
        if (c != '\r' && c != '\n') unbroken += c;
    if (vim32::Base64(bytes) != unbroken) std::abort();
    vim32::SecretString decoded;
    if (!vim32::FromBase64(vim32::Base64(bytes), decoded) || decoded != vim32::SecretString(bytes))
        std::abort();
    if (vim32::FromBase64(bytes, decoded) && (size % 4 != 0 || decoded.size() > size / 4 * 3)) std::abort();
    return 0;
}
