// What the options fuzz targets share: arbitrary bytes made into a flat block
// as a host's storage would hand it over (a block that holds as many bytes as
// its encodedSize says), and a check of the blocks the plug-in writes.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "options/options.h"

namespace fuzzing {

// The fuzzer's bytes as a flat block of at least 62 bytes. What a caller must
// get right is made right: the block is as large as its encodedSize says (cut
// to the bytes there are), and it is in the flat form (a structSize below 60
// or an encodedSize of 0 would make its fields addresses). Everything else is
// left as it came.
inline std::vector<unsigned char> FlatBlockFrom(const uint8_t* data, size_t size) {
    std::vector<unsigned char> block(data, data + size);
    if (block.size() < kFlatStringsOffset) block.resize(kFlatStringsOffset, 0);
    if (block.size() > kMaxFlatBlockSize) block.resize(kMaxFlatBlockSize);
    uint16_t structSize;
    std::memcpy(&structSize, &block[0], sizeof structSize);
    if (structSize < sizeof(VIMMailOptions)) structSize = sizeof(VIMMailOptions);
    std::memcpy(&block[0], &structSize, sizeof structSize);
    uint16_t encodedSize;
    std::memcpy(&encodedSize, &block[offsetof(VIMMailOptions, encodedSize)], sizeof encodedSize);
    if (encodedSize == 0 || encodedSize > block.size()) encodedSize = static_cast<uint16_t>(block.size());
    std::memcpy(&block[offsetof(VIMMailOptions, encodedSize)], &encodedSize, sizeof encodedSize);
    // The block is used at exactly its size, so that a read past it is seen.
    block.resize(encodedSize);
    return block;
}

// A block written by the plug-in must pass its own checks and say its size.
inline void CheckWrittenBlock(const void* block, uint16_t reportedSize, size_t unitSize) {
    VIMMailOptions header;
    std::memcpy(&header, block, sizeof header);
    FlatStrings strings;
    if (header.structSize != sizeof(VIMMailOptions) || header.encodedSize != reportedSize ||
        !ReadFlatBlock(block, unitSize, &strings))
        std::abort();
}

}  // namespace fuzzing
