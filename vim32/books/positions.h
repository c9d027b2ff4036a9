// Entry positions and entry identities of vim32's address books.
//
// Entry positions (16 bytes): "V32P", the book's number (32 bits) and the
// entry's index + 1 (64 bits), little-endian. The zero position is "before the
// first entry". Attribute 98 (8 bytes): "V3", the book's number (16 bits) and
// the entry's index (32 bits); VIMSetMessageRecipient finds the entry by it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "contracts/vim_api.h"

namespace vim32 {

void PutLittleEndian(uint8_t* out, uint64_t value, int bytes);
uint64_t GetLittleEndian(const uint8_t* in, int bytes);

VIMPosition EncodePosition(size_t book, uint64_t index);
bool IsZero(const VIMPosition& p);
// The entry index a position designates in the book of `bookSize` entries, -1
// for the zero position; false for a position of another book or one that
// designates no entry.
bool DecodePosition(const VIMPosition& p, size_t book, uint64_t bookSize, int64_t& index);
void EncodeEntryId(uint8_t out[8], size_t book, uint64_t index);
// The book and entry index that an identity names, false for a text that is no
// identity; the caller checks that they name an entry.
bool DecodeEntryId(const uint8_t in[8], size_t& book, uint64_t& index);

}  // namespace vim32
