// The destination options record: reading and writing its fields, the checks
// that make a flat block safe to read, and the copy of a record into a
// destination. Its fields and the flat form's layout are in
// contracts/options_fields.h; the exported functions (encode, decode, free, the
// four conversions) are declared in contracts/uxd.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/result_code.h"
#include "contracts/options_fields.h"
#include "contracts/uxd.h"

class VIMDestination;

// The 64-bit value of a field of a record in either form, read byte-wise (the
// record is packed and may lie anywhere).
uint64_t ReadField(const void* record, OptionField field);
void WriteField(void* record, OptionField field, uint64_t value);

// Writes the fixed part of a flat block whose strings take `stringBytes` from
// offset 62: `header` (its string offsets already set) with structSize and
// encodedSize filled in, and the 16-bit count of the string bytes at offset 60.
void WriteFlatHeader(void* block, VIMMailOptions header, size_t stringBytes);

// Where the strings of a well-formed flat block lie: the byte offset of each
// field's string, 0 when the text is absent.
struct FlatStrings {
    uint32_t offset[kOptionFieldCount];
};

// Checks a flat block that comes from outside before anything in it is used:
// encodedSize covers the record and the count at offset 60; every offset that
// is not 0 lies inside the string area (from offset 62, count bytes long) and,
// for wide strings (unitSize 2), on a character boundary; every string ends with
// its NUL inside that area. Reads nothing beyond encodedSize bytes. A block
// written by this plug-in always passes.
bool ReadFlatBlock(const void* block, size_t unitSize, FlatStrings* strings);

// Copies an options record (either form) into the destination's seven text
// buffers: 0; or 5 for a record shorter than 60 bytes, a malformed flat block or
// a text longer than its field's limit, in which case no buffer is changed.
ResultCode CopyDestinationOptions(VIMDestination* destination, const VIMMailOptions* options);
