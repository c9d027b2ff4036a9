/*
 * Turns entry indexes into the fixed-size byte strings that callers keep, and back again. The
 * numbers in them go through PutLittleEndian and GetLittleEndian, so the layout does not depend on
 * the processor. Both decoders check the marker before they read a number.
 */
#include "books/positions.h"

#include <cstring>

namespace vim32 {

void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    // Starts at the highest byte: 34 12 (hex) gives 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

VIMPosition EncodePosition(size_t book, uint64_t index) {
    VIMPosition p{};
    std::memcpy(p.bytes, "V32P", 4);
    PutLittleEndian(p.bytes + 4, book, 4);
    PutLittleEndian(p.bytes + 8, index + 1, 8);
    return p;
}

bool IsZero(const VIMPosition& p) {
    for (uint8_t b : p.bytes)
        if (b) return false;
    return true;
}

// The entry index a position designates in the book, -1 for the zero position;
// false for a position of another book or one that designates no entry.
bool DecodePosition(const VIMPosition& p, size_t book, uint64_t bookSize, int64_t& index) {
    if (IsZero(p)) {
        index = -1;
        return true;
    }
    if (std::memcmp(p.bytes, "V32P", 4) != 0 || GetLittleEndian(p.bytes + 4, 4) != book) return false;
    uint64_t oneBased = GetLittleEndian(p.bytes + 8, 8);
    // Index 0 is stored as 1, so a stored 0 names no entry. With three entries, 3 gives index 2
    // and 4 is refused; an empty book accepts only the zero position.
    if (oneBased == 0 || oneBased > bookSize) return false;
    index = static_cast<int64_t>(oneBased - 1);
    return true;
}

void EncodeEntryId(uint8_t out[8], size_t book, uint64_t index) {
    out[0] = 'V';
    out[1] = '3';
    PutLittleEndian(out + 2, book, 2);
    PutLittleEndian(out + 4, index, 4);
}

bool DecodeEntryId(const uint8_t in[8], size_t& book, uint64_t& index) {
    if (in[0] != 'V' || in[1] != '3') return false;
    book = GetLittleEndian(in + 2, 2);
    index = GetLittleEndian(in + 4, 4);
    return true;
}

}  // namespace vim32
