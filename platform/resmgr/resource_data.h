// Readers of resource data as it sits in a file or a mapped module: the
// standard .res file that windres writes (a sequence of resource entries) and
// the blocks of a string table. Both read untrusted bytes, so every offset is
// checked against the end of the data before it is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qolrm {

// A resource type or name: a 16-bit ordinal, or a name (upper case in .res
// files that rc and windres write; compared without regard to ASCII case).
struct ResourceId {
    bool isOrdinal = true;
    uint16_t ordinal = 0;
    std::u16string name;

    bool Matches(uint16_t wanted) const { return isOrdinal && ordinal == wanted; }
    bool Matches(std::u16string_view wanted) const;
};

struct ResEntry {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    std::span<const std::byte> data;  // points into the parsed file's bytes
};

// Parses a whole .res file. Fails (false, `entries` left empty) on anything
// malformed: a truncated header or name, a size that runs past the end, a
// header size smaller than its fields. The spans point into `file`, which must
// outlive them.
bool ParseResFile(std::span<const std::byte> file, std::vector<ResEntry>& entries);

// String `index` (0 to 15) of a string-table block: each block holds 16
// strings, each a 16-bit length followed by that many UTF-16 units. Returns
// false when the block is too short for it; an empty string (length 0) is what
// a block holds for an id that has no string.
bool FindStringInBlock(std::span<const std::byte> block, unsigned index, std::u16string& text);

}  // namespace qolrm
