// Reading and writing an options record's fields and its flat block, the form
// a host stores between runs. The plug-in writes and checks blocks with these;
// a host reads the ones it stored with them. They live with the record's
// layout (options_fields.h), since both sides of the boundary need the same
// reading of a block that comes from outside.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "contracts/options_fields.h"

// The 64-bit value of a field of a record in either form, read byte-wise (the
// record is packed and may lie anywhere).
inline uint64_t ReadField(const void* record, OptionField field) {
    uint64_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + kFieldOffset[field], sizeof value);
    return value;
}

inline void WriteField(void* record, OptionField field, uint64_t value) {
    std::memcpy(static_cast<unsigned char*>(record) + kFieldOffset[field], &value, sizeof value);
}

// The 16-bit values of a flat block: its encodedSize, and the count of its
// string bytes at offset 60.
inline uint16_t FlatEncodedSize(const void* block) {
    uint16_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(block) + offsetof(VIMMailOptions, encodedSize), sizeof value);
    return value;
}

inline uint16_t FlatStringCount(const void* block) {
    uint16_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(block) + kFlatCountOffset, sizeof value);
    return value;
}

// Writes the fixed part of a flat block whose strings take `stringBytes` from
// offset 62: `header` (its string offsets already set) with structSize and
// encodedSize filled in, and the 16-bit count of the string bytes at offset 60.
inline void WriteFlatHeader(void* block, VIMMailOptions header, size_t stringBytes) {
    unsigned char* bytes = static_cast<unsigned char*>(block);
    header.structSize = sizeof(VIMMailOptions);
    header.encodedSize = static_cast<uint16_t>(kFlatStringsOffset + stringBytes);
    std::memcpy(bytes, &header, sizeof header);
    const uint16_t count = static_cast<uint16_t>(stringBytes);
    std::memcpy(bytes + kFlatCountOffset, &count, sizeof count);
}

// The length in characters of units of `unitSize` bytes (1 ANSI, 2 wide) of
// the string at `offset` of a flat block of at least 62 bytes whose
// encodedSize is `blockSize`: the string area (from 62, its count long) must lie
// inside the block, the offset inside the area on a character boundary, and
// the string end with its NUL there. False otherwise. Reads nothing beyond the
// area, and copies nothing: the string may be the password.
inline bool FlatStringLength(const void* block, size_t blockSize, uint32_t offset, size_t unitSize,
                             size_t* length) {
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    const size_t areaEnd = kFlatStringsOffset + FlatStringCount(block);
    if (areaEnd > blockSize) return false;
    if (offset < kFlatStringsOffset || offset >= areaEnd) return false;
    if ((offset - kFlatStringsOffset) % unitSize != 0) return false;
    for (size_t at = offset; at + unitSize <= areaEnd; at += unitSize) {
        bool nul = true;
        for (size_t i = 0; i < unitSize; ++i) nul = nul && bytes[at + i] == 0;
        if (!nul) continue;
        *length = (at - offset) / unitSize;
        return true;
    }
    return false;
}

// Where the strings of a well-formed flat block lie: the byte offset of each
// field's string, 0 when the text is absent.
struct FlatStrings {
    uint32_t offset[kOptionFieldCount];
};

// Checks a flat block that comes from outside before anything in it is used:
// encodedSize covers the record, the count at offset 60 and the string area,
// and every offset that is not 0 is a string as FlatStringLength takes it. Reads nothing beyond
// encodedSize bytes. A block written by the plug-in always passes.
inline bool ReadFlatBlock(const void* block, size_t unitSize, FlatStrings* strings) {
    const size_t blockSize = FlatEncodedSize(block);
    if (blockSize < kFlatStringsOffset) return false;
    if (kFlatStringsOffset + FlatStringCount(block) > blockSize) return false;
    for (int f = 0; f < kOptionFieldCount; ++f) {
        // Only the low 32 bits of an offset field are read.
        const uint32_t offset = static_cast<uint32_t>(ReadField(block, OptionField(f)));
        strings->offset[f] = offset;
        size_t length;
        if (offset != 0 && !FlatStringLength(block, blockSize, offset, unitSize, &length)) return false;
    }
    return true;
}
