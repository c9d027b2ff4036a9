#include "dialogs/address_book_dialog.h"

#include <cstring>

#include "dialogs/address_book_state.h"
#include "dialogs/address_controls.h"
#include "dialogs/field_text.h"
#include "base/dialog_layout.h"
#include "base/message_box.h"
#include "base/ansi_text.h"
#include "destination/destination.h"
#include "base/owned.h"
#include "recipients/name_resolution.h"
#include "resources/resource.h"

namespace {

// What is shown when string 1010 is missing from the resource module.
const char kNoAddressBookFallback[] = "Cannot get the address book";

int Selection(HWND listBox) { return static_cast<int>(SendMessageA(listBox, LB_GETCURSEL, 0, 0)); }
void ClearSelection(HWND listBox) { SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(-1), 0); }

INT_PTR OpenDialog(HWND dialog, AddressBookState* state) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    if (!state || !state->destination) {
        EndDialog(dialog, -1);
        return TRUE;
    }
    VIMDestination* destination = state->destination;
    // The model works on the dialog's own entry list and scroll bar.
    state->entryListControl.window = GetDlgItem(dialog, IDC_ENTRY_LIST);
    state->scrollBarControl.window = GetDlgItem(dialog, IDC_SCROLL);
    state->entryRows = &state->entryListControl;
    state->thumb = &state->scrollBarControl;
    if (state->LoadAddressBook(destination->vim.Session()) != UXD_OK) {
        ShowLocalizedMessage(Message::NoAddressBook, dialog, destination->localeId, IDS_NO_ADDRESS_BOOK,
                             kNoAddressBookFallback);
        EndDialog(dialog, -1);
        return TRUE;
    }
    state->dialogWindow = dialog;
    state->removeButton = GetDlgItem(dialog, IDC_REMOVE);
    state->entryList = state->entryListControl.window;
    for (int kind = 0; kind < kRecipientKindCount; ++kind)
        state->chosenListBoxes[kind] = GetDlgItem(dialog, kAddressControls[kind].box);
    state->searchEdit = GetDlgItem(dialog, IDC_SEARCH);
    state->scrollBar = state->scrollBarControl.window;

    state->FillEntryList();
    SetFocus(state->entryList);
    SetDlgItemTextA(dialog, IDC_SEARCH, "");
    state->scrollMax = AddressPageSize - 1;
    SetScrollRange(state->scrollBar, SB_CTL, 0, state->scrollMax, TRUE);
    SetScrollPos(state->scrollBar, SB_CTL, 0, TRUE);
    state->selectedRow = 0;

    // Without whole copies Done would hand back fewer names than the user
    // had: the dialog ends as if cancelled.
    if (!state->CopyDestinationLists()) {
        EndDialog(dialog, -1);
        return TRUE;
    }
    for (int kind = 0; kind < kRecipientKindCount; ++kind) {
        HWND listBox = state->chosenListBoxes[kind];
        for (VIMRecipient* r = state->working[kind].Get(); r; r = r->Next()) {
            // A nameless element still gets its (empty) row, so that row r
            // stays element r for Remove.
            SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->name ? r->name.get() : ""));
        }
    }
    UpdateRemoveButton(state);
    return FALSE;
}

// Done needs every chosen list to fit its text, or the Send Mail field would
// show, and read back, fewer names than were chosen. Otherwise the user is
// told and the dialog stays open with every name.
bool ChosenNamesFit(HWND dialog, AddressBookState* state) {
    for (const OwnedList<VIMRecipient>& list : state->working) {
        if (!FirstNameBeyondJoinedText(list.Get())) continue;
        (void)ReportTooManyNames(state->destination, list.Get(), 1, dialog);  // the user has been told
        return false;
    }
    return true;
}

// Done: the working lists replace the destination's lists and texts.
void HandOver(AddressBookState* state) {
    for (RecipientField& field : state->destination->recipients) {
        field.ReplaceList(state->working[field.kind].Release());
        JoinRecipientNames(field.list, field.text);
    }
}

void Command(HWND dialog, AddressBookState* state, int control, UINT notification) {
    if (!state || !state->destination) {
        EndDialog(dialog, -1);
        return;
    }
    switch (control) {
    case IDOK:
        if (!ChosenNamesFit(dialog, state)) return;
        HandOver(state);
        EndDialog(dialog, IDOK);
        return;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return;
    case IDC_ADD_TO:
    case IDC_ADD_CC:
    case IDC_ADD_BCC:
        for (int kind = 0; kind < kRecipientKindCount; ++kind)
            if (kAddressControls[kind].addButton == control) AddSelectedEntry(state, RecipientKind(kind));
        return;
    case IDC_REMOVE:
        if (notification == BN_CLICKED) RemoveSelectedName(state);
        return;
    case IDC_SEARCH:
        SearchEditNotify(state, notification);
        return;
    case IDC_ENTRY_LIST:
        if (notification == LBN_SETFOCUS) {
            for (HWND listBox : state->chosenListBoxes) ClearSelection(listBox);
        } else if (notification == LBN_DBLCLK) {
            AddSelectedEntry(state, kToNames);
        }
        UpdateRemoveButton(state);
        return;
    case IDC_TO:
    case IDC_CC:
    case IDC_BCC:
        if (notification == LBN_SETFOCUS) {
            // At most the list box that last got the focus shows a selection.
            ClearSelection(state->entryList);
            for (int kind = 0; kind < kRecipientKindCount; ++kind)
                if (kAddressControls[kind].box != control) ClearSelection(state->chosenListBoxes[kind]);
        }
        UpdateRemoveButton(state);
        return;
    default:
        return;
    }
}

void Scroll(AddressBookState* state, WPARAM request) {
    switch (request) {
    case SB_LINEUP: state->ScrollLineUp(); break;
    case SB_LINEDOWN: state->ScrollLineDown(); break;
    case SB_PAGEUP: state->ScrollPageUp(); break;
    case SB_PAGEDOWN: state->ScrollPageDown(); break;
    default: break;  // dragging the thumb does nothing: it only indicates
    }
}

void TypeAhead(AddressBookState* state, WPARAM character) {
    // Folded to lower case as the code page folds it, when the byte is a
    // character by itself; a lead byte alone stays as it is.
    char text[2] = {static_cast<char>(character), '\0'};
    if (IsWholeCharacter(text[0])) CharLowerBuffA(text, 1);
    SetWindowTextA(state->searchEdit, "");
    SendMessageA(state->searchEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    SetFocus(state->searchEdit);
}

}  // namespace

INT_PTR CALLBACK AddressBookDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The lists take their whole rows before the book fills them.
        SettleDialogLayout(dialog);
        return OpenDialog(dialog, reinterpret_cast<AddressBookState*>(lParam));
    }
    auto* state = reinterpret_cast<AddressBookState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_COMMAND:
        Command(dialog, state, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_VSCROLL:
        if (!state || !state->entryRows) return FALSE;
        Scroll(state, wParam);
        return TRUE;
    case kTypeAheadMessage:
        if (!state || !state->searchEdit) return FALSE;
        TypeAhead(state, wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

void AddSelectedEntry(AddressBookState* state, RecipientKind kind) {
    int16_t row = static_cast<int16_t>(Selection(state->entryList));
    if (row < 0) return;
    VIMRecipientName* element = NthElement(state->page.Get(), static_cast<uint32_t>(row));
    if (!element) return;  // the page could not be read
    Owned<VIMRecipient> recipient =
        MakeOwned<VIMRecipient>(state->destination, kRecipientKinds[kind].recipientClass, element->entry);
    if (!recipient || !recipient->entry || !recipient->name) return;  // it, or its copies, could not be had
    const VIMAddressEntry& entry = *recipient->entry;
    AppendElement(recipient.release(), state->working[kind].Head());
    WindowListBox chosen(state->chosenListBoxes[kind]);
    state->AddEntryLine(&chosen, entry);
}

void RemoveSelectedName(AddressBookState* state) {
    for (int kind = 0; kind < kRecipientKindCount; ++kind) {
        HWND listBox = state->chosenListBoxes[kind];
        int selection = Selection(listBox);
        if (selection < 0) continue;
        uint16_t row = static_cast<uint16_t>(selection);
        delete RemoveNthElement(row, state->working[kind].Head());
        SendMessageA(listBox, LB_DELETESTRING, row, 0);
        UpdateRemoveButton(state);
        return;
    }
}

void UpdateRemoveButton(AddressBookState* state) {
    bool any = false;
    for (HWND listBox : state->chosenListBoxes) any = any || Selection(listBox) >= 0;
    EnableWindow(state->removeButton, any);
}

void SearchEditNotify(AddressBookState* state, UINT notification) {
    HWND edit = state->searchEdit;
    if (notification == EN_KILLFOCUS) {
        SetWindowTextA(edit, "");
        state->searchText[0] = '\0';
        return;
    }
    // One change of the text raises several notifications: handle it once.
    if (!SendMessageA(edit, EM_GETMODIFY, 0, 0)) return;
    // The search text is the beginning of a name: a longer text is cut between
    // two characters, never inside one.
    char text[kSearchTextSize];
    if (!ReadFieldPrefix(edit, text, sizeof text - 1)) return;
    if (!text[0]) {
        SetFocus(state->entryList);
        return;
    }
    state->ApplySearchText(text);
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
}
