// The fields of the options record and the checks on a flat block.
#include <cstring>

#include "options/options.h"

uint64_t ReadField(const void* record, OptionField field) {
    uint64_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + kFieldOffset[field], sizeof value);
    return value;
}

void WriteField(void* record, OptionField field, uint64_t value) {
    std::memcpy(static_cast<unsigned char*>(record) + kFieldOffset[field], &value, sizeof value);
}

void WriteFlatHeader(void* block, VIMMailOptions header, size_t stringBytes) {
    unsigned char* bytes = static_cast<unsigned char*>(block);
    header.structSize = sizeof(VIMMailOptions);
    header.encodedSize = static_cast<uint16_t>(kFlatStringsOffset + stringBytes);
    std::memcpy(bytes, &header, sizeof header);
    uint16_t count = static_cast<uint16_t>(stringBytes);
    std::memcpy(bytes + kFlatCountOffset, &count, sizeof count);
}

namespace {
uint16_t ReadUint16(const unsigned char* bytes, size_t offset) {
    uint16_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// True when a NUL of unitSize bytes starts at or after `start` and ends at or
// before `end`, stepping by whole units from `start`.
bool EndsWithNul(const unsigned char* bytes, size_t start, size_t end, size_t unitSize) {
    for (size_t at = start; at + unitSize <= end; at += unitSize) {
        bool nul = true;
        for (size_t i = 0; i < unitSize; ++i) nul = nul && bytes[at + i] == 0;
        if (nul) return true;
    }
    return false;
}
}  // namespace

bool ReadFlatBlock(const void* block, size_t unitSize, FlatStrings* strings) {
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    size_t blockSize = ReadUint16(bytes, offsetof(VIMMailOptions, encodedSize));
    if (blockSize < kFlatStringsOffset) return false;
    size_t areaEnd = kFlatStringsOffset + ReadUint16(bytes, kFlatCountOffset);
    if (areaEnd > blockSize) return false;
    for (int f = 0; f < kOptionFieldCount; ++f) {
        // Only the low 32 bits of an offset field are read.
        uint32_t offset = static_cast<uint32_t>(ReadField(bytes, OptionField(f)));
        strings->offset[f] = offset;
        if (offset == 0) continue;
        if (offset < kFlatStringsOffset || offset >= areaEnd) return false;
        if ((offset - kFlatStringsOffset) % unitSize != 0) return false;
        if (!EndsWithNul(bytes, offset, areaEnd, unitSize)) return false;
    }
    return true;
}
