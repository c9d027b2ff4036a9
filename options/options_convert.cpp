// The four conversions between the ANSI and the wide options record. Each keeps
// the record's form (pointer stays pointer, flat stays flat) and returns a new
// record that the caller frees with UXDFreeDestinationOptions.
//
// Every output is sized by the code-page conversion's own count, so that an
// ANSI code page whose characters take several bytes (UTF-8 may be the ANSI code
// page) gets room for them. A flat result whose sizes would not fit its 16-bit
// fields is refused with 5; so is a malformed flat input, and a wide text that
// the ANSI code page cannot hold.
#include <climits>
#include <cstring>

#include "options/options.h"
#include "platform/win32/win32.h"
#include "base/owned.h"
#include "platform/win32/wipe.h"

namespace {

struct AnsiToWideConversion {
    typedef char In;
    typedef WCHAR Out;
    static int Convert(const In* text, int units, Out* out, int capacity) {
        return MultiByteToWideChar(CP_ACP, 0, text, units, out, capacity);
    }
};

// A text that the ANSI code page cannot hold is refused (0), never changed: a
// best-fit character could turn a name into another person's, a default
// character a password into question marks. So no best fit is made, and a text
// that needed the default character fails. UTF-8 holds every character but a
// lone surrogate, which WC_ERR_INVALID_CHARS refuses; Windows takes neither the
// best-fit flag nor the used-default flag for UTF-8.
struct WideToAnsiConversion {
    typedef WCHAR In;
    typedef char Out;
    static int Convert(const In* text, int units, Out* out, int capacity) {
        if (GetACP() == CP_UTF8)
            return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, out, capacity, nullptr,
                                       nullptr);
        BOOL usedDefault = FALSE;
        int count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, units, out, capacity, nullptr,
                                        &usedDefault);
        return usedDefault ? 0 : count;
    }
};

// The seven texts of an input record, in field order, each with its length in
// units, NUL included. A flat input is read from a private copy, which is
// aligned for wide characters and wiped when it goes (it holds the password).
template <typename In>
class InputTexts {
public:
    InputTexts() = default;
    InputTexts(const InputTexts&) = delete;
    InputTexts& operator=(const InputTexts&) = delete;
    ~InputTexts() {
        if (copy_) SecureZeroMemory(copy_.get(), copySize_);
    }

    // 0; 2 when the private copy cannot be had; 5 for a malformed flat block
    // or a text too long to measure in an int.
    int32_t Load(const void* record) {
        // Only what the record's size covers is read; the rest counts as 0.
        VIMMailOptions header{};
        std::memcpy(&header.structSize, record, sizeof header.structSize);
        std::memcpy(&header, record, header.structSize < sizeof header ? header.structSize : sizeof header);
        flat_ = header.structSize >= sizeof header && header.encodedSize != 0;
        if (flat_) {
            if (header.encodedSize < kFlatStringsOffset) return UXD_INVALID_ARGUMENT;
            copySize_ = header.encodedSize;
            copy_.reset(static_cast<unsigned char*>(AllocateBytes(copySize_)));
            if (!copy_) return UXD_OUT_OF_MEMORY;
            std::memcpy(copy_.get(), record, copySize_);
            FlatStrings strings;
            if (!ReadFlatBlock(copy_.get(), sizeof(In), &strings)) return UXD_INVALID_ARGUMENT;
            for (int f = 0; f < kOptionFieldCount; ++f)
                if (strings.offset[f]) text[f] = reinterpret_cast<const In*>(copy_.get() + strings.offset[f]);
        } else {
            // A record shorter than 60 bytes has only the fields it covers.
            for (int f = 0; f < kOptionFieldCount; ++f)
                if (kFieldOffset[f] + sizeof(uint64_t) <= header.structSize)
                    text[f] = reinterpret_cast<const In*>(
                        static_cast<uintptr_t>(ReadField(&header, OptionField(f))));
        }
        for (int f = 0; f < kOptionFieldCount; ++f) {
            if (!text[f]) continue;
            size_t length = 0;
            while (text[f][length]) ++length;
            if (length >= INT_MAX) return UXD_INVALID_ARGUMENT;
            units[f] = static_cast<int>(length) + 1;
        }
        return UXD_OK;
    }

    bool flat() const { return flat_; }

    const In* text[kOptionFieldCount] = {};
    int units[kOptionFieldCount] = {};

private:
    bool flat_ = false;
    OwnedBytes<unsigned char> copy_;
    size_t copySize_ = 0;
};

template <typename Direction>
ResultCode ConvertToPointerForm(const InputTexts<typename Direction::In>& in, void** out) {
    typedef typename Direction::Out Out;
    VIMMailOptions* record = static_cast<VIMMailOptions*>(AllocateBytes(sizeof(VIMMailOptions)));
    if (!record) return UXD_OUT_OF_MEMORY;
    record->structSize = sizeof(VIMMailOptions);
    for (int f = 0; f < kOptionFieldCount; ++f) {
        if (!in.text[f]) continue;
        int32_t code = UXD_OK;
        int units = Direction::Convert(in.text[f], in.units[f], nullptr, 0);
        Out* converted = units > 0 ? static_cast<Out*>(AllocateBytes(sizeof(Out) * units)) : nullptr;
        if (units <= 0)
            code = UXD_INVALID_ARGUMENT;
        else if (!converted)
            code = UXD_OUT_OF_MEMORY;
        else if (Direction::Convert(in.text[f], in.units[f], converted, units) != units)
            code = UXD_INVALID_ARGUMENT;
        if (converted) WriteField(record, OptionField(f), reinterpret_cast<uintptr_t>(converted));
        // A text that cannot be converted fails the whole record: a result
        // without it would lose the addressing or the logon silently.
        if (code != UXD_OK) {
            UXDFreeDestinationOptions(0, record);
            return code;
        }
    }
    *out = record;
    return UXD_OK;
}

template <typename Direction>
ResultCode ConvertToFlatForm(const InputTexts<typename Direction::In>& in, void** out, uint16_t* sizeOut) {
    typedef typename Direction::Out Out;
    int units[kOptionFieldCount] = {};
    size_t stringBytes = 0;
    for (int f = 0; f < kOptionFieldCount; ++f) {
        if (!in.text[f]) continue;
        units[f] = Direction::Convert(in.text[f], in.units[f], nullptr, 0);
        if (units[f] <= 0) return UXD_INVALID_ARGUMENT;
        stringBytes += sizeof(Out) * units[f];
    }
    // The block's size and its count are 16-bit: a block they cannot describe
    // is not written.
    size_t blockSize = kFlatStringsOffset + stringBytes;
    if (blockSize > kMaxFlatBlockSize) return UXD_INVALID_ARGUMENT;

    // Wiped and freed here when a string fails to convert; the host's once whole.
    OwnedSecretBytes<unsigned char> block(static_cast<unsigned char*>(AllocateBytes(blockSize)));
    if (!block) return UXD_OUT_OF_MEMORY;
    VIMMailOptions header{};
    size_t next = kFlatStringsOffset;
    for (OptionField f : kFlatStringOrder) {
        if (!in.text[f]) continue;
        // Offsets from 62 by whole characters keep wide strings aligned in the
        // block, which AllocateBytes aligns for any type.
        Out* place = reinterpret_cast<Out*>(block.get() + next);
        if (Direction::Convert(in.text[f], in.units[f], place, units[f]) != units[f]) return UXD_INVALID_ARGUMENT;
        WriteField(&header, f, next);
        next += sizeof(Out) * units[f];
    }
    WriteFlatHeader(block.get(), header, stringBytes);
    *out = block.release();
    if (sizeOut) *sizeOut = static_cast<uint16_t>(blockSize);
    return UXD_OK;
}

template <typename Direction>
ResultCode ConvertRecord(const void* input, void** out, uint16_t* sizeOut) {
    if (out) *out = nullptr;
    if (sizeOut) *sizeOut = 0;
    if (!input) return UXD_OK;
    if (!out) return UXD_INVALID_ARGUMENT;
    InputTexts<typename Direction::In> in;
    int32_t code = in.Load(input);
    if (code != UXD_OK) return code;
    return in.flat() ? ConvertToFlatForm<Direction>(in, out, sizeOut)
                     : ConvertToPointerForm<Direction>(in, out);
}

}  // namespace

extern "C" {

int32_t UXDDestinationOptionsA2W(const VIMMailOptions* in, VIMMailOptionsW** out, uint16_t* sizeOut) {
    return ConvertRecord<AnsiToWideConversion>(in, reinterpret_cast<void**>(out), sizeOut);
}

int32_t UXDA2WDestinationOptions(const VIMMailOptions* in, VIMMailOptionsW** out, uint16_t* sizeOut) {
    return UXDDestinationOptionsA2W(in, out, sizeOut);
}

int32_t UXDDestinationOptionsW2A(const VIMMailOptionsW* in, VIMMailOptions** out, uint16_t* sizeOut) {
    return ConvertRecord<WideToAnsiConversion>(in, reinterpret_cast<void**>(out), sizeOut);
}

int32_t UXDW2ADestinationOptions(const VIMMailOptionsW* in, VIMMailOptions** out, uint16_t* sizeOut) {
    return UXDDestinationOptionsW2A(in, out, sizeOut);
}

}  // extern "C"
