// UXDDestinationOptionsW2A on wide flat blocks of arbitrary bytes: odd offsets,
// lone surrogates, characters 1252 does not have, strings shared by several
// fields. What converts must be a well-formed block with the same texts
// present, and convert to wide again unless that outgrows the 16-bit sizes.
#include "fuzz/fuzz_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> block = fuzzing::FlatBlockFrom(data, size);
    const VIMMailOptionsW* input = reinterpret_cast<const VIMMailOptionsW*>(block.data());
    VIMMailOptions* ansi = nullptr;
    uint16_t ansiSize = 0;
    if (UXDDestinationOptionsW2A(input, &ansi, &ansiSize) != UXD_OK) {
        if (ansi || ansiSize) std::abort();
        return 0;
    }
    fuzzing::CheckWrittenBlock(ansi, ansiSize, 1);
    for (int f = 0; f < kOptionFieldCount; ++f)
        if ((ReadField(ansi, OptionField(f)) == 0) != (uint32_t(ReadField(input, OptionField(f))) == 0))
            std::abort();
    // Back to wide: refused only when twice the ANSI strings outgrow the block.
    size_t wideNeeded = kFlatStringsOffset + 2 * (ansiSize - kFlatStringsOffset);
    VIMMailOptionsW* wide = nullptr;
    uint16_t wideSize = 0;
    int32_t code = UXDDestinationOptionsA2W(ansi, &wide, &wideSize);
    if (code != (wideNeeded > kMaxFlatBlockSize ? UXD_INVALID_ARGUMENT : UXD_OK)) std::abort();
    if (code == UXD_OK) fuzzing::CheckWrittenBlock(wide, wideSize, 2);
    UXDFreeDestinationOptions(0, ansi);
    UXDFreeDestinationOptions(0, wide);
    return 0;
}
