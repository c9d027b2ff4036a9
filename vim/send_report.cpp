// Not built yet: sending succeeds without a message. Replaced by message
// building and sending.
#include "vim/send_report.h"

#include "plugin/destination.h"

int32_t VIMDestination::AddRecipients(VIMMessage, VIMRecipient*) { return UXD_OK; }
char* VIMDestination::JoinStrings(uint16_t, const char* const*, const char*) { return nullptr; }

int32_t SendReport(VIMDestination*, const ExportFileList*) { return UXD_OK; }
