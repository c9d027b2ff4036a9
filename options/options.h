// The destination options record: the copy of a record into a destination.
// Its fields, the flat form's layout and the reading and writing of both are
// in contracts/ (options_fields.h, options_block.h); the exported functions
// (encode, decode, free, the four conversions) are declared in contracts/uxd.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/result_code.h"
#include "contracts/options_block.h"
#include "contracts/uxd.h"

class VIMDestination;

// Copies an options record (either form) into the destination's seven text
// buffers: 0; or 5 for a record shorter than 60 bytes, a malformed flat block or
// a text longer than its field's limit, in which case no buffer is changed.
ResultCode CopyDestinationOptions(VIMDestination* destination, const VIMMailOptions* options);
