#include "platform/resmgr/resource_data.h"

#include <algorithm>

namespace qolrm {
namespace {

// Reads little-endian fields from a byte range, refusing to go past its end.
class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    size_t offset() const { return offset_; }
    size_t left() const { return bytes_.size() - offset_; }

    bool U16(uint16_t& value) {
        if (left() < 2) return false;
        value = static_cast<uint16_t>(Byte(0) | Byte(1) << 8);
        offset_ += 2;
        return true;
    }
    bool U32(uint32_t& value) {
        if (left() < 4) return false;
        value = static_cast<uint32_t>(Byte(0)) | static_cast<uint32_t>(Byte(1)) << 8 |
                static_cast<uint32_t>(Byte(2)) << 16 | static_cast<uint32_t>(Byte(3)) << 24;
        offset_ += 4;
        return true;
    }
    bool Skip(size_t count) {
        if (left() < count) return false;
        offset_ += count;
        return true;
    }
    // Moves on to the next multiple of 4 from the start of the range; a range
    // that ends before it is fine only at its very end.
    void AlignTo4() { offset_ = std::min(bytes_.size(), (offset_ + 3) & ~static_cast<size_t>(3)); }

    // An ordinal (0xFFFF, then the number) or a NUL-terminated UTF-16 name.
    bool Id(ResourceId& id) {
        uint16_t first;
        if (!U16(first)) return false;
        if (first == 0xFFFF) {
            id.isOrdinal = true;
            id.name.clear();
            return U16(id.ordinal);
        }
        id.isOrdinal = false;
        id.ordinal = 0;
        id.name.clear();
        for (uint16_t unit = first; unit != 0;) {
            id.name.push_back(static_cast<char16_t>(unit));
            if (!U16(unit)) return false;
        }
        return true;
    }

private:
    unsigned Byte(size_t at) const { return std::to_integer<unsigned>(bytes_[offset_ + at]); }

    std::span<const std::byte> bytes_;
    size_t offset_ = 0;
};

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

bool ResourceId::Matches(std::u16string_view wanted) const {
    if (isOrdinal || name.size() != wanted.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (AsciiUpper(name[i]) != AsciiUpper(wanted[i])) return false;
    return true;
}

// Each entry: DataSize and HeaderSize (32-bit), then within the header the type
// and the name, padding to 4, DataVersion (32), MemoryFlags (16), LanguageId
// (16), Version (32), Characteristics (32); then DataSize bytes of data, padded
// to 4. The first entry of a file is an empty one (type and name 0).
bool ParseResFile(std::span<const std::byte> file, std::vector<ResEntry>& entries) {
    entries.clear();
    size_t at = 0;
    while (at < file.size()) {
        const size_t left = file.size() - at;
        Reader header(file.subspan(at));
        uint32_t dataSize, headerSize;
        if (!header.U32(dataSize) || !header.U32(headerSize)) break;
        // The smallest header (two ordinals) is 32 bytes; header and data must
        // both lie within the file.
        if (headerSize < 32 || headerSize > left || dataSize > left - headerSize) break;
        header = Reader(file.subspan(at, headerSize));
        header.Skip(8);
        ResEntry parsed;
        uint16_t memoryFlags, language;
        uint32_t dataVersion;
        if (!header.Id(parsed.type) || !header.Id(parsed.name)) break;
        header.AlignTo4();
        if (!header.U32(dataVersion) || !header.U16(memoryFlags) || !header.U16(language)) break;
        // Version and Characteristics follow; their room is checked, their
        // values are not used.
        if (!header.Skip(8)) break;
        parsed.language = language;
        parsed.data = file.subspan(at + headerSize, dataSize);

        bool placeholder = parsed.type.Matches(uint16_t{0}) && parsed.name.Matches(uint16_t{0}) && dataSize == 0;
        if (!placeholder) entries.push_back(std::move(parsed));

        at = (at + headerSize + dataSize + 3) & ~static_cast<size_t>(3);
    }
    if (at < file.size()) {
        entries.clear();
        return false;
    }
    return true;
}

bool FindStringInBlock(std::span<const std::byte> block, unsigned index, std::u16string& text) {
    text.clear();
    if (index > 15) return false;
    Reader reader(block);
    for (unsigned i = 0;; ++i) {
        uint16_t length;
        if (!reader.U16(length)) return false;
        if (i == index) {
            if (reader.left() / 2 < length) return false;
            text.reserve(length);
            for (uint16_t k = 0; k < length; ++k) {
                uint16_t unit = 0;
                reader.U16(unit);  // room checked above
                text.push_back(static_cast<char16_t>(unit));
            }
            return true;
        }
        if (!reader.Skip(size_t{length} * 2)) return false;
    }
}

}  // namespace qolrm
