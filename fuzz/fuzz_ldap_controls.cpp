// A directory's answers are outside input: whatever bytes a server puts into
// its Virtual List View or sort response control, vim32 reads them without a
// crash and takes only what has the shape of an answer. The same bytes as a typed name, escaped, can only be a
// value of a filter: no '*', '(', ')', '\' or NUL stays, and undoing the
// escapes gives the name back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "directory/ldap_codec.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

int Hex(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vim32::VlvResponse response;
    if (vim32::DecodeVlvResponse(bytes, response)) {
        Check(size >= 11 && static_cast<unsigned char>(bytes[0]) == 0x30);  // the shortest SEQUENCE of three numbers
        Check(response.contextId.size() < size);
    }
    uint32_t result = 0;
    if (vim32::DecodeSortResponse(bytes, result)) Check(size >= 5);

    const std::string escaped = vim32::EscapeFilterValue(bytes);
    std::string undone;
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        Check(c != '*' && c != '(' && c != ')' && c != '\0');
        if (c == '\\') {
            Check(i + 2 < escaped.size());  // two hex digits follow every backslash
            undone += static_cast<char>(Hex(escaped[i + 1]) * 16 + Hex(escaped[i + 2]));
            i += 2;
        } else {
            undone += c;
        }
    }
    Check(undone == bytes);
    return 0;
}
