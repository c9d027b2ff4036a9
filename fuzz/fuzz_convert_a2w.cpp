// UXDDestinationOptionsA2W on flat blocks of arbitrary bytes, and on pointer
// records made of the bytes' NUL-separated pieces. Code page 1252 gives every
// byte a character, so what converts must convert back to the same texts.
#include <string>

#include "fuzz/fuzz_block.h"

namespace {
// The seven strings of a plug-in-made record of either width, as raw bytes.
template <typename Char>
std::vector<std::basic_string<Char>> Texts(const void* record) {
    VIMMailOptions header;
    std::memcpy(&header, record, sizeof header);
    std::vector<std::basic_string<Char>> texts;
    for (int f = 0; f < kOptionFieldCount; ++f) {
        uint64_t value = ReadField(record, OptionField(f));
        const Char* text = nullptr;
        // A flat block's offsets are their low 32 bits.
        if (header.encodedSize && uint32_t(value))
            text = reinterpret_cast<const Char*>(static_cast<const unsigned char*>(record) + uint32_t(value));
        else if (!header.encodedSize && value)
            text = reinterpret_cast<const Char*>(static_cast<uintptr_t>(value));
        texts.push_back(text ? std::basic_string<Char>(text) : std::basic_string<Char>(1, Char('\x01')));
    }
    return texts;
}

void RoundTrip(const VIMMailOptions* input, bool flat) {
    VIMMailOptionsW* wide = nullptr;
    uint16_t wideSize = 0;
    int32_t code = UXDDestinationOptionsA2W(input, &wide, &wideSize);
    if (code != UXD_OK) {
        if (wide || wideSize) std::abort();
        return;
    }
    if (flat) fuzzing::CheckWrittenBlock(wide, wideSize, 2);
    VIMMailOptions* back = nullptr;
    uint16_t backSize = 0;
    if (UXDDestinationOptionsW2A(wide, &back, &backSize) != UXD_OK) std::abort();
    if (flat) fuzzing::CheckWrittenBlock(back, backSize, 1);
    if (Texts<char>(back) != Texts<char>(input)) std::abort();
    UXDFreeDestinationOptions(0, wide);
    UXDFreeDestinationOptions(0, back);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        std::vector<unsigned char> block = fuzzing::FlatBlockFrom(data + 1, size - 1);
        RoundTrip(reinterpret_cast<const VIMMailOptions*>(block.data()), true);
        return 0;
    }
    // A pointer record: the second byte says which fields are present, the rest
    // are their texts, one after the other at the NULs.
    std::vector<std::string> pieces(kOptionFieldCount);
    uint8_t presence = size > 1 ? data[1] : 0;
    size_t piece = 0;
    for (size_t i = 2; i < size && piece < pieces.size(); ++i) {
        if (data[i] == 0)
            ++piece;
        else
            pieces[piece] += char(data[i]);
    }
    VIMMailOptions record{};
    record.structSize = sizeof record;
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (presence & (1 << f)) WriteField(&record, OptionField(f), reinterpret_cast<uintptr_t>(pieces[f].c_str()));
    RoundTrip(&record, false);
    return 0;
}
