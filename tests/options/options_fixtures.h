// Fixtures for the options tests: a destination with its seven buffers, and a
// builder of flat blocks that writes the layout byte by byte, independently of
// the plug-in's encoder, so that tests can also make malformed ones.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "options/options.h"
#include "destination/destination.h"

namespace options_test {

typedef std::basic_string<WCHAR> WideText;

// The seven texts in field order (To, Cc, Bcc, Subject, Message, login name,
// password); a null entry is an absent text.
struct Texts {
    const char* field[kOptionFieldCount] = {};
};

inline std::unique_ptr<VIMDestination> MakeDestination() {
    static ExportJobInfo jobInfo = [] {
        ExportJobInfo info{};
        info.structSize = sizeof info;
        return info;
    }();
    auto destination = std::make_unique<VIMDestination>(nullptr, &jobInfo);
    if (destination->AllocateTextBuffers() != UXD_OK) return nullptr;
    return destination;
}

inline const char* Buffer(const VIMDestination& d, OptionField f) { return d.Text(f).Text(); }

inline void Fill(VIMDestination& d, const std::string (&texts)[kOptionFieldCount]) {
    for (int f = 0; f < kOptionFieldCount; ++f) d.Text(OptionField(f)).Set(texts[f].c_str());
}

// A flat block of `unit`-byte characters: the record, the count, then the
// strings in the flat order. Fields can be overwritten afterwards to make a
// malformed block.
class FlatBlock {
public:
    // `strings` are the raw bytes of each field's string without its NUL; a
    // field that is not present keeps offset 0.
    FlatBlock(const std::vector<std::string>& strings, const std::vector<bool>& present, size_t unit) {
        bytes_.assign(kFlatStringsOffset, 0);
        uint64_t offsets[kOptionFieldCount] = {};
        for (OptionField f : kFlatStringOrder) {
            if (!present[f]) continue;
            offsets[f] = bytes_.size();
            bytes_.insert(bytes_.end(), strings[f].begin(), strings[f].end());
            bytes_.insert(bytes_.end(), unit, 0);
        }
        for (int f = 0; f < kOptionFieldCount; ++f) WriteField(bytes_.data(), OptionField(f), offsets[f]);
        SetUint16(0, 60);
        SetUint16(offsetof(VIMMailOptions, encodedSize), uint16_t(bytes_.size()));
        SetUint16(kFlatCountOffset, uint16_t(bytes_.size() - kFlatStringsOffset));
    }

    void SetUint16(size_t offset, uint16_t value) { std::memcpy(&bytes_[offset], &value, sizeof value); }
    uint16_t Uint16(size_t offset) const {
        uint16_t value;
        std::memcpy(&value, &bytes_[offset], sizeof value);
        return value;
    }
    void SetField(OptionField f, uint64_t value) { WriteField(bytes_.data(), f, value); }
    std::vector<unsigned char>& bytes() { return bytes_; }
    const VIMMailOptions* ansi() const { return reinterpret_cast<const VIMMailOptions*>(bytes_.data()); }
    const VIMMailOptionsW* wide() const { return reinterpret_cast<const VIMMailOptionsW*>(bytes_.data()); }

private:
    std::vector<unsigned char> bytes_;
};

// The raw bytes of a wide text (without its NUL), for FlatBlock.
inline std::string WideBytes(const WideText& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(WCHAR));
}

inline WideText Widen(const std::string& ascii) { return WideText(ascii.begin(), ascii.end()); }

// The string of a field of a plug-in-made record, in either form.
template <typename Char>
const Char* FieldText(const void* record, OptionField f) {
    VIMMailOptions header;
    std::memcpy(&header, record, sizeof header);
    uint64_t value = ReadField(record, f);
    if (value == 0) return nullptr;
    if (header.encodedSize != 0)
        return reinterpret_cast<const Char*>(static_cast<const unsigned char*>(record) + uint32_t(value));
    return reinterpret_cast<const Char*>(static_cast<uintptr_t>(value));
}

// One class of malformed flat block, for either width: how to spoil a good block of seven texts.
struct MalformedRow {
    const char* what;
    void (*spoil)(FlatBlock&);
};

inline const MalformedRow kMalformedRows[] = {
    {"encodedSize below the record and count", [](FlatBlock& b) { b.SetUint16(58, 61); }},
    {"encodedSize of the record alone", [](FlatBlock& b) { b.SetUint16(58, 60); }},
    {"encodedSize below 62 plus the count", [](FlatBlock& b) { b.SetUint16(58, uint16_t(b.Uint16(58) - 1)); }},
    {"count beyond the block", [](FlatBlock& b) { b.SetUint16(60, uint16_t(b.Uint16(60) + 1)); }},
    {"offset inside the record", [](FlatBlock& b) { b.SetField(kCcField, 10); }},
    {"offset on the count", [](FlatBlock& b) { b.SetField(kSubjectField, 61); }},
    {"offset at the end of the string area", [](FlatBlock& b) { b.SetField(kBccField, b.Uint16(58)); }},
    {"offset far outside", [](FlatBlock& b) { b.SetField(kMessageField, 0x7FFFFFF0); }},
    {"low 32 bits outside, high bits set", [](FlatBlock& b) { b.SetField(kToField, 0x100000000ull | 70000); }},
    {"last string without its NUL",
     [](FlatBlock& b) { b.bytes().back() = 'x'; }},
    {"string area cut before a NUL", [](FlatBlock& b) {
         b.SetUint16(58, uint16_t(b.Uint16(58) - 1));
         b.SetUint16(60, uint16_t(b.Uint16(60) - 1));
     }},
};

// A well-formed flat block of seven short texts, ANSI (unit 1) or wide (unit 2).
inline FlatBlock GoodBlock(size_t unit) {
    std::vector<std::string> strings;
    for (const char* s : {"to", "cc", "bcc", "subj", "msg", "user", "pw"}) {
        std::string text(s);
        if (unit == 2) text = WideBytes(Widen(text));
        strings.push_back(text);
    }
    return FlatBlock(strings, std::vector<bool>(kOptionFieldCount, true), unit);
}

}  // namespace options_test
