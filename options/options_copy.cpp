// Not built yet: options are accepted without being copied. Replaced by the
// options record code.
#include "options/options.h"

int32_t CopyDestinationOptions(VIMDestination*, const VIMMailOptions*) { return UXD_OK; }
