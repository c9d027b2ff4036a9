// Parsing the To, Cc and Bcc texts and resolving names against the address books.
#pragma once
#include <cstdint>

class VIMDestination;

// The non-interactive road of an opening with options: parse and resolve To,
// Cc and Bcc, then write the resolved names back into the texts.
int32_t ResolveOptionRecipients(VIMDestination* destination);
