// The Address Book dialog ("ADDRESS_DIALOG"): browse the address book, pick
// entries into working copies of the To, Cc and Bcc lists, and hand them to the
// destination with Done. Its data is an AddressBookState, given as the
// dialog's parameter and kept in its DWLP_USER slot.
#pragma once
#include <cstdint>

#include "destination/recipients.h"
#include "platform/win32/win32.h"

class AddressBookState;

// The message that types one character into the search box, from outside.
constexpr UINT kTypeAheadMessage = WM_USER + 33;

INT_PTR CALLBACK AddressBookDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The handlers, on a state whose window handles are set.
// Adds the entry list's selected entry to the chosen names of `kind`.
void AddSelectedEntry(AddressBookState* state, RecipientKind kind);
void RemoveSelectedName(AddressBookState* state);
void UpdateRemoveButton(AddressBookState* state);
void SearchEditNotify(AddressBookState* state, UINT notification);
