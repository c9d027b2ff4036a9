// Not built yet: the dialog step succeeds without a dialog. Replaced by the
// Send Mail dialog.
#include "dialogs/send_mail_dialog.h"

#include "plugin/uxd.h"

int32_t ShowSendMailDialog(VIMDestination*) { return UXD_OK; }
