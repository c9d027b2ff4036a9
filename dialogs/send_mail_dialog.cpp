#include "dialogs/send_mail_dialog.h"

#include "dialogs/address_book_dialog.h"
#include "dialogs/address_controls.h"
#include "dialogs/address_book_state.h"
#include "dialogs/field_text.h"
#include "base/dialog_layout.h"
#include "base/message_box.h"
#include "contracts/options_fields.h"
#include "destination/destination.h"
#include "base/owned.h"
#include "base/module_state.h"
#include "base/wait_cursor.h"
#include "recipients/name_resolution.h"
#include "resources/resource.h"

namespace {

// Each field takes no more than the options record holds of its text, so that
// what the user sees is what is read back, sent and stored: never cut.
struct Field {
    int id;
    OptionField recordField;
};
constexpr Field kSubjectAndMessage[] = {{IDC_SUBJECT, kSubjectField}, {IDC_MESSAGE, kMessageField}};
constexpr Field AddressField(RecipientKind kind) { return {kAddressControls[kind].box, kRecipientKinds[kind].field}; }

void LimitField(HWND dialog, const Field& field) {
    // The limit counts what the edit counts: bytes of the ANSI code page in an
    // ANSI edit on Windows. A text set below is never longer than its limit.
    SendDlgItemMessageA(dialog, field.id, EM_LIMITTEXT, kFieldLimit[field.recordField], 0);
}

// Reads a field into its text of the destination, whole; false when it does
// not fit (the user has been told).
bool ReadField(HWND dialog, VIMDestination* destination, const Field& field) {
    const size_t limit = kFieldLimit[field.recordField];
    return destination->Text(field.recordField).Write([&](char* text, size_t) {
        return ReadFieldText(dialog, field.id, text, limit, destination->localeId) == UXD_OK;
    });
}

bool ReadSubjectAndMessage(HWND dialog, VIMDestination* destination) {
    for (const Field& field : kSubjectAndMessage)
        if (!ReadField(dialog, destination, field)) return false;
    return true;
}

// What is shown when string 1006 is missing from the resource module.
const char kToRequiredFallback[] = "A name must be given in the To box.";

VIMDestination* DestinationOf(HWND dialog) {
    return reinterpret_cast<VIMDestination*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

HINSTANCE ResourceModule(const VIMDestination* destination) {
    return RMGetResDLLInstance(ResourceSession(), static_cast<WORD>(destination->localeId));
}

void ShowAddressTexts(HWND dialog, const VIMDestination* destination) {
    for (const RecipientField& field : destination->recipients)
        SetDlgItemTextA(dialog, kAddressControls[field.kind].box, field.text.Text());
}

void OpenDialog(HWND dialog, VIMDestination* destination) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(destination));
    for (int kind = 0; kind < kRecipientKindCount; ++kind) LimitField(dialog, AddressField(RecipientKind(kind)));
    for (const Field& field : kSubjectAndMessage) LimitField(dialog, field);
    if (destination) {
        SetDlgItemTextA(dialog, IDC_SUBJECT, destination->subject.Text());
        SetDlgItemTextA(dialog, IDC_MESSAGE, destination->message.Text());
        ShowAddressTexts(dialog, destination);
    }
    SetFocus(GetDlgItem(dialog, IDC_TO));
}

void ShowAddressBook(HWND dialog, VIMDestination* destination) {
    // Turn the texts into lists, unresolved, so the Address Book starts from
    // what the user typed.
    CheckRecipientFields(dialog, RecipientCheck::ListsOnly);
    // The state goes with the dialog: the working lists that Done did not
    // take are deleted and the book is closed.
    const Owned<AddressBookState> state = MakeOwned<AddressBookState>(dialog, destination);
    if (!state) return;
    INT_PTR result = DialogBoxParamA(ResourceModule(destination), "ADDRESS_DIALOG", dialog, AddressBookDlgProc,
                                     reinterpret_cast<LPARAM>(state.get()));
    if (result == IDOK) ShowAddressTexts(dialog, destination);
}

void Command(HWND dialog, int control) {
    VIMDestination* destination = DestinationOf(dialog);
    if (!destination) {
        EndDialog(dialog, -1);
        return;
    }
    switch (control) {
    case IDOK:
        if (CheckRecipientFields(dialog, RecipientCheck::ResolveNamesAndNeedTo) &&
            ReadSubjectAndMessage(dialog, destination))
            EndDialog(dialog, IDOK);
        return;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return;
    case IDC_CHECK_NAMES:
        CheckRecipientFields(dialog, RecipientCheck::ResolveNames);
        return;
    case IDC_ADDRESS_LIST:
        ShowAddressBook(dialog, destination);
        return;
    default:
        return;
    }
}

}  // namespace

ResultCode ShowSendMailDialog(VIMDestination* destination) {
    INT_PTR result = DialogBoxParamA(ResourceModule(destination), "VIM_SPOOLER", destination->parentWindow,
                                     SendMailDlgProc, reinterpret_cast<LPARAM>(destination));
    return result == IDOK ? UXD_OK : UXD_NOT_COMPLETED;
}

INT_PTR CALLBACK SendMailDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SettleDialogLayout(dialog);
        OpenDialog(dialog, reinterpret_cast<VIMDestination*>(lParam));
        return FALSE;  // the focus has been set
    case WM_COMMAND:
        Command(dialog, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CheckRecipientFields(HWND dialog, RecipientCheck check) {
    VIMDestination* destination = DestinationOf(dialog);
    const bool resolve = check != RecipientCheck::ListsOnly;
    if (!destination) return FALSE;
    // A field whose text does not fit is left to the user to shorten; nothing
    // is checked until then.
    for (int kind = 0; kind < kRecipientKindCount; ++kind)
        if (!ReadField(dialog, destination, AddressField(RecipientKind(kind)))) return FALSE;

    // To, Cc and Bcc in turn; a cancelled choice ends the check there.
    int32_t codes[kRecipientKindCount] = {};
    uint32_t counts[kRecipientKindCount] = {};
    {
        WaitCursor wait;
        for (RecipientField& field : destination->recipients) {
            codes[field.kind] = CheckRecipientField(destination, field, resolve, dialog, &counts[field.kind]);
            if (codes[field.kind] == UXD_NOT_COMPLETED) break;
        }
    }

    // A cancelled choice leaves the fields showing what the user typed.
    for (int32_t code : codes)
        if (code == UXD_NOT_COMPLETED) return FALSE;
    ShowAddressTexts(dialog, destination);
    if (codes[kToNames] != UXD_OK) return FALSE;  // resolution has told the user already
    if (counts[kToNames] == 0 && check == RecipientCheck::ResolveNamesAndNeedTo) {
        ShowLocalizedMessage(Message::ToRequired, dialog, destination->localeId, IDS_TO_REQUIRED, kToRequiredFallback);
        return FALSE;
    }
    return codes[kCcNames] == UXD_OK && codes[kBccNames] == UXD_OK;
}

ResultCode CheckRecipientField(VIMDestination* destination, RecipientField& field, bool resolve, HWND dialog,
                               uint32_t* count) {
    VIMRecipient* fresh = nullptr;
    int32_t code = ParseRecipients(destination, field.text.Text(), &fresh, field.recipientClass);
    if (code != UXD_OK) return code;
    MergeRecipientLists(&field.list, &fresh);
    *count = CountElements(field.list);
    code = resolve ? ResolveRecipientList(destination, &field.list, 1, dialog) : UXD_OK;
    // Names that do not fit the field leave it showing what the user typed,
    // which names the same people: a shortened text, read back at the next
    // check, would take the names left out away from the list.
    if (!JoinRecipientNames(field.list, field.text)) {
        const int32_t refused = ReportTooManyNames(destination, field.list, 1, dialog);
        if (code == UXD_OK) code = refused;
    }
    return code;
}
