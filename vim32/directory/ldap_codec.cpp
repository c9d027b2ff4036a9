#include "directory/ldap_codec.h"

namespace vim32 {

namespace {

// BER's definite length: short form below 128, else the count of bytes and
// the bytes, most significant first.
void AppendLength(std::string& out, size_t length) {
    if (length < 128) {
        out += static_cast<char>(length);
        return;
    }
    char bytes[8];
    int n = 0;
    for (size_t l = length; l; l >>= 8) bytes[n++] = static_cast<char>(l & 0xFF);
    out += static_cast<char>(0x80 | n);
    while (n) out += bytes[--n];
}

std::string Tagged(unsigned char tag, std::string_view content) {
    std::string out(1, static_cast<char>(tag));
    AppendLength(out, content.size());
    out.append(content);
    return out;
}

// A non-negative INTEGER in the fewest bytes, with a leading zero byte where
// the top bit would make it negative.
std::string Integer(uint32_t value, unsigned char tag = 0x02) {
    std::string content;
    do {
        content.insert(content.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value);
    if (static_cast<unsigned char>(content[0]) & 0x80) content.insert(content.begin(), '\0');
    return Tagged(tag, content);
}

// Reads one element: its tag and content, and moves past it.
bool ReadElement(std::string_view& in, unsigned char& tag, std::string_view& content) {
    if (in.size() < 2) return false;
    tag = static_cast<unsigned char>(in[0]);
    size_t length = static_cast<unsigned char>(in[1]);
    size_t header = 2;
    if (length & 0x80) {
        const size_t n = length & 0x7F;
        if (n == 0 || n > 4 || in.size() < 2 + n) return false;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = (length << 8) | static_cast<unsigned char>(in[2 + i]);
        header += n;
    }
    if (in.size() - header < length) return false;
    content = in.substr(header, length);
    in.remove_prefix(header + length);
    return true;
}

// A non-negative INTEGER or ENUMERATED of at most `most`.
bool ReadNumber(std::string_view& in, unsigned char wantedTag, uint32_t& value, uint32_t most = UINT32_MAX) {
    unsigned char tag;
    std::string_view content;
    if (!ReadElement(in, tag, content) || tag != wantedTag || content.empty() || content.size() > 5) return false;
    if (static_cast<unsigned char>(content[0]) & 0x80) return false;  // negative
    uint64_t v = 0;
    for (char c : content) v = (v << 8) | static_cast<unsigned char>(c);
    if (v > most) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

std::string EncodeSortRequest(std::string_view attribute, std::string_view orderingRule) {
    std::string key = Tagged(0x04, attribute);
    if (!orderingRule.empty()) key += Tagged(0x80, orderingRule);  // orderingRule [0]
    return Tagged(0x30, Tagged(0x30, key));
}

// The request's numbers are INTEGER (0..maxInt): larger ones are sent as maxInt.
uint32_t UpToMaxInt(uint32_t n) { return n > 0x7FFFFFFFu ? 0x7FFFFFFFu : n; }

std::string EncodeVlvRequest(const VlvRequest& r) {
    std::string body = Integer(UpToMaxInt(r.before)) + Integer(UpToMaxInt(r.after));
    if (r.byValue) body += Tagged(0x81, r.value);  // greaterThanOrEqual [1]
    else body += Tagged(0xA0, Integer(UpToMaxInt(r.offset)) + Integer(UpToMaxInt(r.contentCount)));  // byOffset [0]
    if (!r.contextId.empty()) body += Tagged(0x04, r.contextId);
    return Tagged(0x30, body);
}

// The response's positions are INTEGER (0..maxInt), as the request's are.
constexpr uint32_t kMaxInt = 0x7FFFFFFF;

bool DecodeVlvResponse(std::string_view bytes, VlvResponse& out) {
    unsigned char tag;
    std::string_view body;
    if (!ReadElement(bytes, tag, body) || tag != 0x30 || !bytes.empty()) return false;
    if (!ReadNumber(body, 0x02, out.targetPosition, kMaxInt) || !ReadNumber(body, 0x02, out.contentCount, kMaxInt) ||
        !ReadNumber(body, 0x0A, out.result))
        return false;
    out.contextId.clear();
    if (!body.empty()) {
        std::string_view context;
        if (!ReadElement(body, tag, context) || tag != 0x04) return false;
        out.contextId.assign(context);
    }
    return body.empty();  // nothing after the context
}

bool DecodeSortResponse(std::string_view bytes, uint32_t& result) {
    unsigned char tag;
    std::string_view body;
    if (!ReadElement(bytes, tag, body) || tag != 0x30 || !bytes.empty() || !ReadNumber(body, 0x0A, result)) return false;
    std::string_view attribute;
    if (!body.empty() && (!ReadElement(body, tag, attribute) || tag != 0x80)) return false;  // attributeType [0]
    return body.empty();
}

std::string EscapeFilterValue(std::string_view value) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '*' || c == '(' || c == ')' || c == '\\' || u < 0x20 || u >= 0x7F) {
            out += '\\';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vim32
