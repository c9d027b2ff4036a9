/*
 * Tells a mail client how to open an attachment: the name's extension is looked up in a fixed
 * table for the media type, and a text's bytes are examined for its charset. FileCharset reads the
 * file in chunks into one TextCharset, whose Feed updates its state byte by byte, and asks Name
 * for the verdict once the reading is done. Name weighs the evidence from strongest to weakest,
 * ending with the caller's code page, which CharsetOfCodePage turns into a name.
 */
#include "mail/media_type.h"

#include <algorithm>

#include <cstdio>
#include <vector>

#include "system/system.h"

namespace vim32 {

namespace {

struct Extension {
    std::string_view extension;  // lower case, without the dot
    std::string_view mediaType;
};

// What report files and their usual companions are exported as. XML and JSON
// name their own encoding, so they travel as the application types that need
// no charset.
constexpr Extension kExtensions[] = {
    {"pdf", "application/pdf"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"log", "text/plain"},
    {"tsv", "text/tab-separated-values"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"xml", "application/xml"},
    {"json", "application/json"},
    {"rtf", "application/rtf"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"svg", "image/svg+xml"},
};

constexpr std::string_view kOctetStream = "application/octet-stream";

// Only `text` is folded, and only A to Z, so `lower` must already be lower case or it never
// matches.
bool SameLetters(std::string_view lower, std::string_view text) {
    if (lower.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

// The last dot decides: "a.tar.gz" is looked up as "gz", and "report." gives an empty extension,
// which matches no entry. The view returned points at a string literal, so it outlives `fileName`.
std::string_view MediaTypeOf(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return kOctetStream;
    const std::string_view extension = fileName.substr(dot + 1);
    for (const Extension& e : kExtensions)
        if (SameLetters(e.extension, extension)) return e.mediaType;
    return kOctetStream;
}

bool IsTextMediaType(std::string_view mediaType) { return mediaType.substr(0, 5) == "text/"; }

// The state carries over between calls, so a character split between two chunks is still checked
// as one. Once `utf8_` or `ascii_` is false it stays false.
void TextCharset::Feed(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (headSize_ < sizeof head_) head_[headSize_++] = data[i];
        if (utf8_) FeedUtf8(data[i]);
        if (data[i] >= 0x80) ascii_ = false;
    }
}

// UTF-8 as Unicode defines it (its table of well-formed byte sequences): no
// overlong form, no surrogate, nothing beyond U+10FFFF.
void TextCharset::FeedUtf8(unsigned char byte) {
    if (pending_) {
        if (byte < low_ || byte > high_) {
            utf8_ = false;
            return;
        }
        --pending_;
        // A narrowed range binds only the byte right after the lead byte; later ones may again be
        // 80 to BF.
        low_ = 0x80, high_ = 0xBF;
        return;
    }
    if (byte < 0x80) return;
    if (byte >= 0xC2 && byte <= 0xDF) pending_ = 1;
    else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        // E0 80 to E0 9F would be overlong, and ED A0 to ED BF would be surrogates. For E2 82 AC
        // the range stays whole and `pending_` goes 2, 1, 0.
        if (byte == 0xE0) low_ = 0xA0;
        if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        if (byte == 0xF0) low_ = 0x90;
        if (byte == 0xF4) high_ = 0x8F;
    } else {
        utf8_ = false;
    }
}

std::string TextCharset::Name(unsigned callerCodePage) const {
    const auto starts = [&](std::initializer_list<unsigned char> mark) {
        // Compares with the bytes really seen: `head_` starts as zeros, so a text of just FF FE
        // would otherwise pass for the UTF-32 mark FF FE 00 00.
        if (headSize_ < mark.size()) return false;
        size_t i = 0;
        for (unsigned char b : mark)
            if (head_[i++] != b) return false;
        return true;
    };
    if (starts({0xEF, 0xBB, 0xBF})) return "UTF-8";
    // Must come before UTF-16, whose mark FF FE also begins the UTF-32 one.
    if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x00, 0x00, 0xFE, 0xFF})) return "UTF-32";
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})) return "UTF-16";
    // Before UTF-8, since ASCII bytes are valid UTF-8 too; an empty text also ends here.
    if (ascii_) return "US-ASCII";
    if (utf8_ && !pending_) return "UTF-8";
    // The bytes have just failed as UTF-8, so a caller's 65001 gets no name rather than a false
    // one.
    return callerCodePage == 65001 ? std::string() : CharsetOfCodePage(callerCodePage);
}

std::string CharsetOfCodePage(unsigned codePage) {
    switch (codePage) {
        case 874: return "windows-874";
        case 932: return "Shift_JIS";
        case 936: return "GBK";
        case 949: return "KS_C_5601-1987";
        case 950: return "Big5";
        case 437: return "IBM437";
        case 850: return "IBM850";
        case 866: return "IBM866";
        case 20866: return "KOI8-R";
        case 65001: return "UTF-8";
        default: break;
    }
    if (codePage >= 1250 && codePage <= 1258) return "windows-" + std::to_string(codePage);
    // 28592 gives "ISO-8859-2".
    if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
    return std::string();
}

// `charset` is left untouched on failure.
bool FileCharset(const std::filesystem::path& file, unsigned callerCodePage, uint64_t maxBytes, std::string& charset) {
    std::FILE* f = OpenFile(file, "rb");
    if (!f) return false;
    TextCharset text;
    std::vector<unsigned char> chunk(64 * 1024);
    size_t n;
    uint64_t read = 0;
    while (read < maxBytes &&
           (n = std::fread(chunk.data(), 1, static_cast<size_t>(std::min<uint64_t>(chunk.size(), maxBytes - read)), f)) > 0) {
        text.Feed(chunk.data(), n);
        read += n;
    }
    // A zero from fread means end or error; the stream must be asked before it is closed.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) charset = text.Name(callerCodePage);
    return ok;
}

}  // namespace vim32
