// Encodings of an RFC 5322 / MIME mail: header texts (RFC 2047 encoded words),
// parameters (RFC 2231), quoted-printable text and base64 bodies. Texts are
// UTF-8, and encoded words and parameter sections hold whole characters;
// every line ends in CRLF.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "mail/base64_simd.h"
#include "text/base64.h"
#include "system/wiped.h"

namespace vim32::mime {

inline constexpr const char* kCharset = "UTF-8";

// "Name" <address> for an address header, or the address alone when the
// name is empty: a quoted string when the name is printable ASCII, else atoms
// and RFC 2047 encoded words; folded so that its lines stay within 78
// characters when it starts at `column`.
std::string Mailbox(std::string_view name, std::string_view address, size_t column);
// An unstructured header value (Subject) that starts at `column`: as it stands
// when it is printable ASCII that fits the line, else encoded words, so that no
// CR or LF of the text can start a header of its own.
std::string UnstructuredValue(std::string_view text, size_t column);
// `; name="value"` or, where needed, RFC 2231 `; name*=UTF-8''%..`
// (split into numbered sections when long).
std::string Parameter(std::string_view name, std::string_view value);
// Quoted-printable with CRLF line breaks; CRLF in the text is a hard line
// break, a lone CR or LF is encoded as a byte.
std::string QuotedPrintable(std::string_view text);

// A text body in the shorter of the two transfer encodings: quoted-printable
// for mostly ASCII text, base64 for text mostly in other scripts (where
// quoted-printable takes three characters a byte). Either gives the bytes
// back exactly.
struct EncodedText {
    const char* transferEncoding;  // "quoted-printable" or "base64"
    std::string body;
};
EncodedText TextBody(std::string_view text);

// Base64 in lines of 76 characters, fed in pieces: every piece but the last
// must be a multiple of 57 bytes (one line), appended to `out`. Every path
// (base64_simd.h) gives the same text; one the processor cannot run is the
// scalar one. By default the fastest the processor has.
Base64Path FastestBase64Path();
void Base64Lines(const unsigned char* data, size_t size, std::string& out, Base64Path path = FastestBase64Path());
// The characters that Base64Lines appends for `size` bytes, and the same
// written into `out`, which has room for them; returns their number.
size_t Base64LinesSize(size_t size);
size_t Base64LinesInto(const unsigned char* data, size_t size, char* out, Base64Path path = FastestBase64Path());

}  // namespace vim32::mime
