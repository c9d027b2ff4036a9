// The destination options record in its pointer and flat forms.
#pragma once
#include <cstdint>

#include "plugin/uxd.h"

class VIMDestination;

// Copies an options record (either form) into the destination's buffers: 0, or
// 5 for a text longer than its buffer or a malformed record.
int32_t CopyDestinationOptions(VIMDestination* destination, const VIMMailOptions* options);
