// The options record of a destination: encoding it into a flat block, decoding
// it into a pointer-form record, freeing either, and copying one into a
// destination.
#include <cstring>

#include "options/options.h"
#include "destination/destination.h"
#include "base/memory.h"
#include "recipients/name_resolution.h"

namespace {

// Every text with its NUL fits the 16-bit sizes of the flat form.
constexpr size_t SumOfBufferSizes() {
    size_t sum = 0;
    for (size_t size : kTextBufferSize) sum += size;
    return sum;
}
static_assert(kFlatStringsOffset + SumOfBufferSizes() <= kMaxFlatBlockSize);

// The length of a destination's text, never read past its buffer.
size_t TextLength(const VIMDestination* destination, OptionField field) {
    const TextBuffer& text = destination->Text(field);
    return strnlen(text.Text(), text.Size() - 1);
}

// A record is refused when a recipient list's names do not all fit its text:
// the record would name fewer people than the destination sends to. 0, or 5
// with the words of ReportTooManyNames as the error text.
ResultCode CheckNamesFitTexts(VIMDestination* destination) {
    for (const RecipientField& field : destination->recipients)
        if (FirstNameBeyondJoinedText(field.list)) return ReportTooManyNames(destination, field.list, 0, nullptr);
    return UXD_OK;
}

}  // namespace

extern "C" {

int32_t UXDEncodeDestinationOptions(UXDHandle handle, VIMMailOptions** blockOut, uint16_t* sizeOut) {
    if (blockOut) *blockOut = nullptr;
    if (sizeOut) *sizeOut = 0;
    if (!IsLiveDestination(handle) || !blockOut) return UXD_INVALID_ARGUMENT;
    VIMDestination* destination = static_cast<VIMDestination*>(handle);
    if (const int32_t code = CheckNamesFitTexts(destination)) return code;

    // Byte count of each text with its NUL; an unallocated buffer takes none.
    size_t counts[kOptionFieldCount] = {};
    size_t stringBytes = 0;
    for (int f = 0; f < kOptionFieldCount; ++f) {
        if (!destination->Text(OptionField(f)).Text()) continue;
        counts[f] = TextLength(destination, OptionField(f)) + 1;
        stringBytes += counts[f];
    }
    size_t blockSize = kFlatStringsOffset + stringBytes;
    unsigned char* block = static_cast<unsigned char*>(AllocateBytes(blockSize));
    if (!block) return UXD_OUT_OF_MEMORY;

    VIMMailOptions header{};
    size_t next = kFlatStringsOffset;
    for (OptionField f : kFlatStringOrder) {
        if (counts[f] == 0) continue;
        // The buffer is zero-filled: the NUL after the copied length is there.
        std::memcpy(block + next, destination->Text(f).Text(), counts[f] - 1);
        WriteField(&header, f, next);
        next += counts[f];
    }
    WriteFlatHeader(block, header, stringBytes);

    *blockOut = reinterpret_cast<VIMMailOptions*>(block);
    if (sizeOut) *sizeOut = static_cast<uint16_t>(blockSize);
    return UXD_OK;
}

int32_t UXDDecodeDestinationOptions(UXDHandle handle, VIMMailOptions** recordOut) {
    if (recordOut) *recordOut = nullptr;
    if (!IsLiveDestination(handle) || !recordOut) return UXD_INVALID_ARGUMENT;
    VIMDestination* destination = static_cast<VIMDestination*>(handle);
    if (const int32_t code = CheckNamesFitTexts(destination)) return code;

    VIMMailOptions* record = static_cast<VIMMailOptions*>(AllocateBytes(sizeof(VIMMailOptions)));
    if (!record) return UXD_OUT_OF_MEMORY;
    record->structSize = sizeof(VIMMailOptions);
    for (int f = 0; f < kOptionFieldCount; ++f) {
        const char* text = destination->Text(OptionField(f)).Text();
        if (!text) continue;
        size_t length = TextLength(destination, OptionField(f));
        char* copy = static_cast<char*>(AllocateBytes(length + 1));
        if (!copy) {
            UXDFreeDestinationOptions(0, record);
            return UXD_OUT_OF_MEMORY;
        }
        std::memcpy(copy, text, length);
        WriteField(record, OptionField(f), reinterpret_cast<uintptr_t>(copy));
    }
    *recordOut = record;
    return UXD_OK;
}

// Serves both the ANSI and the wide records: their layouts are the same. What
// held the password (its string, or the whole flat block) is wiped first.
int32_t UXDFreeDestinationOptions(uint32_t, void* record) {
    if (!record) return UXD_OK;
    VIMMailOptions header;
    std::memcpy(&header, record, sizeof header);
    if (header.encodedSize != 0) {
        FreeSecretBytes(record);
        return UXD_OK;
    }
    for (int f = 0; f < kOptionFieldCount; ++f) {
        void* text = reinterpret_cast<void*>(static_cast<uintptr_t>(ReadField(record, OptionField(f))));
        if (f == kPasswordField)
            FreeSecretBytes(text);
        else
            FreeBytes(text);
    }
    FreeBytes(record);
    return UXD_OK;
}

}  // extern "C"

ResultCode CopyDestinationOptions(VIMDestination* destination, const VIMMailOptions* options) {
    if (!destination || !options) return UXD_INVALID_ARGUMENT;
    // Both forms begin with the whole 60-byte record; a shorter one is not read
    // further (the flat form's encodedSize lies at its end).
    if (options->structSize < sizeof(VIMMailOptions)) return UXD_INVALID_ARGUMENT;

    const char* texts[kOptionFieldCount] = {};
    if (options->encodedSize != 0) {
        FlatStrings flat;
        if (!ReadFlatBlock(options, 1, &flat)) return UXD_INVALID_ARGUMENT;
        for (int f = 0; f < kOptionFieldCount; ++f)
            if (flat.offset[f]) texts[f] = reinterpret_cast<const char*>(options) + flat.offset[f];
    } else {
        for (int f = 0; f < kOptionFieldCount; ++f)
            texts[f] = reinterpret_cast<const char*>(static_cast<uintptr_t>(ReadField(options, OptionField(f))));
    }

    // Every text is measured before any is copied, so that a refused record
    // leaves the destination as it was; no text is read further than one byte
    // past its limit.
    size_t lengths[kOptionFieldCount] = {};
    for (int f = 0; f < kOptionFieldCount; ++f) {
        if (!texts[f]) continue;
        lengths[f] = strnlen(texts[f], kFieldLimit[f] + 1);
        if (lengths[f] > kFieldLimit[f]) return UXD_INVALID_ARGUMENT;
        if (!destination->Text(OptionField(f)).Text()) return UXD_INVALID_ARGUMENT;
    }
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (texts[f]) destination->Text(OptionField(f)).Set(texts[f], lengths[f]);
    return UXD_OK;
}
