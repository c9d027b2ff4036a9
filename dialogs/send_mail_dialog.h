// The Send Mail dialog.
#pragma once
#include <cstdint>

class VIMDestination;

// Opens "VIM_SPOOLER" for the destination: 0 after Send, 6 otherwise.
int32_t ShowSendMailDialog(VIMDestination* destination);
