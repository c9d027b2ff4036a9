#include "dialogs/send_mail_dialog.h"

#include <iterator>

#include "dialogs/address_book_dialog.h"
#include "dialogs/address_book_state.h"
#include "dialogs/field_text.h"
#include "base/dialog_layout.h"
#include "base/message_box.h"
#include "contracts/options_fields.h"
#include "destination/destination.h"
#include "base/memory.h"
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
constexpr Field kAddressFields[] = {{IDC_TO, kToField}, {IDC_CC, kCcField}, {IDC_BCC, kBccField}};
constexpr Field kSubjectAndMessage[] = {{IDC_SUBJECT, kSubjectField}, {IDC_MESSAGE, kMessageField}};
void LimitFields(HWND dialog, const Field* fields, size_t count) {
    // The limit counts what the edit counts: bytes of the ANSI code page in an
    // ANSI edit on Windows. A text set below is never longer than its limit.
    for (size_t i = 0; i < count; ++i)
        SendDlgItemMessageA(dialog, fields[i].id, EM_LIMITTEXT, kFieldLimit[fields[i].recordField], 0);
}

// Reads the fields into the destination's buffers, each whole; false at the
// first one whose text does not fit (the user has been told).
bool ReadFields(HWND dialog, VIMDestination* destination, const Field* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Field& field = fields[i];
        if (ReadFieldText(dialog, field.id, destination->TextBuffer(field.recordField), kFieldLimit[field.recordField],
                          destination->localeId) != UXD_OK)
            return false;
    }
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
    SetDlgItemTextA(dialog, IDC_TO, destination->recipients.toText);
    SetDlgItemTextA(dialog, IDC_CC, destination->recipients.ccText);
    SetDlgItemTextA(dialog, IDC_BCC, destination->recipients.bccText);
}

void OpenDialog(HWND dialog, VIMDestination* destination) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(destination));
    LimitFields(dialog, kAddressFields, std::size(kAddressFields));
    LimitFields(dialog, kSubjectAndMessage, std::size(kSubjectAndMessage));
    if (destination) {
        SetDlgItemTextA(dialog, IDC_SUBJECT, destination->subjectText);
        SetDlgItemTextA(dialog, IDC_MESSAGE, destination->messageText);
        ShowAddressTexts(dialog, destination);
    }
    SetFocus(GetDlgItem(dialog, IDC_TO));
}

void ShowAddressBook(HWND dialog, VIMDestination* destination) {
    // Turn the texts into lists, unresolved, so the Address Book starts from
    // what the user typed.
    CheckRecipientFields(dialog, RecipientCheck::ListsOnly);
    AddressBookState* state = NewObject<AddressBookState>(dialog, destination);
    if (!state) return;
    INT_PTR result = DialogBoxParamA(ResourceModule(destination), "ADDRESS_DIALOG", dialog, AddressBookDlgProc,
                                     reinterpret_cast<LPARAM>(state));
    if (result == IDOK) ShowAddressTexts(dialog, destination);
    // Deletes the working lists that Done did not take and closes the book.
    delete state;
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
            ReadFields(dialog, destination, kSubjectAndMessage, std::size(kSubjectAndMessage)))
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
    if (!ReadFields(dialog, destination, kAddressFields, std::size(kAddressFields))) return FALSE;

    // To, Cc and Bcc in turn; a cancelled choice ends the check there.
    const auto lists = destination->recipients.Fields();
    int32_t codes[std::size(lists)] = {};
    uint32_t counts[std::size(lists)] = {};
    {
        WaitCursor wait;
        for (size_t i = 0; i < std::size(lists); ++i) {
            codes[i] = CheckRecipientField(destination, lists[i].text, resolve, dialog, lists[i].list,
                                           lists[i].recipientClass, &counts[i]);
            if (codes[i] == UXD_NOT_COMPLETED) break;
        }
    }

    // A cancelled choice leaves the fields showing what the user typed.
    for (int32_t code : codes)
        if (code == UXD_NOT_COMPLETED) return FALSE;
    ShowAddressTexts(dialog, destination);
    if (codes[0] != UXD_OK) return FALSE;  // resolution has told the user already
    if (counts[0] == 0 && check == RecipientCheck::ResolveNamesAndNeedTo) {
        ShowLocalizedMessage(Message::ToRequired, dialog, destination->localeId, IDS_TO_REQUIRED, kToRequiredFallback);
        return FALSE;
    }
    return codes[1] == UXD_OK && codes[2] == UXD_OK;
}

ResultCode CheckRecipientField(VIMDestination* destination, char* text, bool resolve, HWND dialog,
                            VIMRecipient** list, uint64_t recipientClass, uint32_t* count) {
    VIMRecipient* fresh = nullptr;
    int32_t code = ParseRecipients(destination, text, &fresh, recipientClass);
    if (code != UXD_OK) return code;
    MergeRecipientLists(list, &fresh);
    *count = CountElements(*list);
    code = resolve ? ResolveRecipientList(destination, list, 1, dialog) : UXD_OK;
    // Names that do not fit the field leave it showing what the user typed,
    // which names the same people: a shortened text, read back at the next
    // check, would take the names left out away from the list.
    if (!JoinRecipientNames(*list, text)) {
        const int32_t refused = ReportTooManyNames(destination, *list, 1, dialog);
        if (code == UXD_OK) code = refused;
    }
    return code;
}
