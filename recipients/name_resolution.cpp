// Not built yet: option names are accepted unresolved. Replaced by name
// resolution.
#include "recipients/name_resolution.h"

#include "plugin/uxd.h"

int32_t ResolveOptionRecipients(VIMDestination*) { return UXD_OK; }
