// What a mail client needs to open an attachment: its media type, from the
// extension of the name it travels under, and for a text its charset, from
// its bytes, so that a PDF, a CSV table or a text summary is shown instead of
// offered as bytes to save.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vim32 {

// The media type for a file name's extension (case-blind): application/pdf,
// text/csv, ...; application/octet-stream for any other or none.
std::string_view MediaTypeOf(std::string_view fileName);

// Whether a media type is text/*, which a client decodes by its charset.
bool IsTextMediaType(std::string_view mediaType);

// The charset of a text, learnt from its bytes fed in pieces of any size:
// a byte order mark names it (UTF-8, UTF-16, UTF-32); without one, a text of
// ASCII alone is US-ASCII and a valid UTF-8 text UTF-8; any other text is in
// the caller's ANSI code page, whose IANA name is given where it has one.
class TextCharset {
public:
    void Feed(const unsigned char* data, size_t size);
    // The charset's name, or empty when the bytes name none that is known (a
    // text that is not UTF-8 from a caller whose code page has no IANA name).
    std::string Name(unsigned callerCodePage) const;

private:
    void FeedUtf8(unsigned char byte);
    unsigned char head_[4] = {};
    size_t headSize_ = 0;  // the first bytes, up to 4, for the byte order mark
    bool ascii_ = true;
    bool utf8_ = true;
    unsigned pending_ = 0;                       // continuation bytes still expected
    unsigned char low_ = 0x80, high_ = 0xBF;     // the range of the next continuation byte
};

// The IANA charset name of a Windows ANSI code page (windows-1252, Shift_JIS,
// GBK, ...); empty when it has none.
std::string CharsetOfCodePage(unsigned codePage);

// Reads at most `maxBytes` of the file through a TextCharset (a longer text
// gets the charset its beginning shows); false when it cannot be read.
bool FileCharset(const std::filesystem::path& file, unsigned callerCodePage, uint64_t maxBytes, std::string& charset);

}  // namespace vim32
