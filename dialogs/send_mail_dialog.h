// The Send Mail dialog ("VIM_SPOOLER"): the user addresses the message, checks
// the names, picks some in the Address Book, and sends. It works directly on
// the destination, whose address it keeps in its DWLP_USER slot.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"
#include "base/result_code.h"

class VIMDestination;
class VIMRecipient;
struct RecipientField;

// Opens "VIM_SPOOLER" for the destination: 0 after Send, 6 otherwise.
ResultCode ShowSendMailDialog(VIMDestination* destination);

INT_PTR CALLBACK SendMailDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// How far the recipient fields are checked.
enum class RecipientCheck {
    ListsOnly,              // turned into lists, unresolved (the Address Book starts from them)
    ResolveNames,           // the names resolved (Check Names)
    ResolveNamesAndNeedTo,  // resolved, and a To name is required (Send)
};

// Reads the three fields into the destination and checks them as `check`
// says; TRUE when they are in order.
BOOL CheckRecipientFields(HWND dialog, RecipientCheck check);

// Parses one field's text into its list, keeping what was resolved before,
// resolves it when `resolve` says so, and writes the list back into the text. A code of
// the UXD table; `count` receives the names of the text. A list whose names do
// not fit the text is kept whole, the text stays as typed, the user is told,
// and the code is 5 (unless resolution failed first).
ResultCode CheckRecipientField(VIMDestination* destination, RecipientField& field, bool resolve, HWND dialog,
                               uint32_t* count);
