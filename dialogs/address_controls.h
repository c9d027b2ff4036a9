// The To, Cc and Bcc controls of the Send Mail and Address Book dialogs, by
// RecipientKind (destination/recipients.h): the box (an edit of the Send Mail
// dialog, a list box of chosen names in the Address Book: the templates give
// both the same id) and the Address Book's button that adds to it.
#pragma once
#include "destination/recipients.h"
#include "resources/resource.h"

struct AddressControls {
    int box;
    int addButton;
};

inline constexpr AddressControls kAddressControls[kRecipientKindCount] = {
    {IDC_TO, IDC_ADD_TO},
    {IDC_CC, IDC_ADD_CC},
    {IDC_BCC, IDC_ADD_BCC},
};
