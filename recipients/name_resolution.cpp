// Resolving recipients' names against the address books of the VIM session.
#include "recipients/name_resolution.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "platform/resmgr/resmgr.h"
#include "destination/destination.h"
#include "base/owned.h"
#include "base/message_box.h"
#include "base/module_state.h"
#include "recipients/choose_name_dialog.h"
#include "recipients/name_text.h"
#include "resources/resource.h"
#include "base/vim_entry_points.h"

namespace {
// A text made with a name, as wsprintfA would make it: at most 1024 bytes
// with the NUL, however long the name.
constexpr size_t kNameTextSize = 1024;


// The last element of a list, or null, and the list's length; appending after
// it keeps the search linear in the number of candidates.
VIMRecipientName* LastOf(VIMRecipientName* list, uint32_t* count) {
    *count = list ? 1 : 0;
    while (list && list->next) {
        list = list->Next();
        ++*count;
    }
    return list;
}

// A name put into a localized text: "No match could be found for <%s>.".
void FormatNameText(uint32_t localeId, UINT id, const char* name, char (&text)[kNameTextSize]) {
    char format[kLoadedStringSize];
    LoadLocalizedString(localeId, id, format);
    FormatWithName(text, sizeof text, format, name);
}

ResultCode ReportNoMatch(VIMRecipient* recipient, const char* name, int32_t interactive, HWND parent) {
    char text[kNameTextSize];
    FormatNameText(recipient->localeId, IDS_NO_MATCH, name, text);
    if (interactive) ShowMessage(Message::NoMatch, parent, recipient->localeId, text);
    recipient->entry.reset();
    return recipient->owner->SetError(UXD_DESCRIBED_ERROR, text);
}

// Settles several candidates: not interactive they stay unsettled (6); else
// the user chooses one, which is left as the only element of `candidates`
// (none is left when the user chooses none). When `more` names match than were
// read, the user is told first that a longer name narrows them.
ResultCode ChooseCandidate(VIMRecipient* recipient, const char* name, int32_t interactive, HWND parent,
                           OwnedList<VIMRecipientName>& candidates, bool more) {
    if (!interactive) return UXD_NOT_COMPLETED;
    if (more) {
        char text[kNameTextSize];
        FormatNameText(recipient->localeId, IDS_MORE_NAMES_MATCH, name, text);
        ShowMessage(Message::MoreNamesMatch, parent, recipient->localeId, text);
    }
    int16_t selection = -1;
    const INT_PTR result = ShowChooseNameDialog(parent, name, candidates.Get(), recipient->localeId, &selection);
    VIMRecipientName* chosen = nullptr;
    if (result != IDCANCEL && selection >= 0)
        chosen = RemoveNthElement(static_cast<uint16_t>(selection), candidates.Head());
    candidates.Reset(chosen);  // the others go
    return chosen ? UXD_OK : UXD_NOT_COMPLETED;  // cancelled, nothing selected, or no dialog
}

// The matches of `name` in one book, after those already in `candidates`;
// whatever failure ends the search, the caller drops the list.
ResultCode AppendMatches(VIMDestination* owner, const char* bookName, VIMAddressBook book, const char* name,
                         int32_t interactive, OwnedList<VIMRecipientName>& candidates, bool* more) {
    const VIMPosition zero{};
    const uint16_t mode = interactive ? VIM_MATCH_BEGINNING : VIM_MATCH_WHOLE_NAME;
    uint32_t count = 0;
    VIMRecipientName* last = LastOf(candidates.Get(), &count);
    VIMPosition position{};
    for (;;) {
        const VIMPosition before = position;
        VIMSTATUS status = Vim.VIMMatchAddressBook(book, zero, 0, VIM_ATTR_ENTRY_NAME, name, mode, &position, nullptr);
        if (status == VIM_STATUS_NO_MATCH) return UXD_OK;
        if (status != VIM_STATUS_SUCCESS) return owner->ReportVimError(interactive, status, "VIMMatchAddressBook");
        // The search relies on every match moving the position on: one that
        // stays put has nothing more to give.
        if (std::memcmp(&before, &position, sizeof position) == 0) return UXD_OK;
        // A match beyond what the user is offered is only counted as there.
        if (count == kMostCandidates) {
            *more = true;
            return UXD_OK;
        }

        VIMAddressEntry entry{};
        entry.bookTag = VIM_ENTRY_TAG;
        entry.displayTag = VIM_ENTRY_TAG;
        lstrcpynA(entry.bookName, bookName, sizeof entry.bookName);
        VIMAttributeDescriptor attributes[2] = {
            {VIM_ATTR_ENTRY_ID, sizeof entry.attribute98, entry.attribute98},
            {VIM_ATTR_ENTRY_NAME, sizeof entry.entryName, entry.entryName},
        };
        status = Vim.VIMGetABEntryAttributes(book, position, 0, 2, attributes);
        if (status != VIM_STATUS_SUCCESS) return owner->ReportVimError(interactive, status, "VIMGetABEntryAttributes");
        // The name is read back as a text later on: never trust the library
        // to have terminated a name that filled the buffer.
        entry.entryName[sizeof entry.entryName - 1] = '\0';

        VIMRecipientName* candidate = NewObject<VIMRecipientName>(entry);
        if (!candidate) return UXD_OUT_OF_MEMORY;
        if (last)
            last->next = candidate;
        else
            candidates.Reset(candidate);
        last = candidate;
        ++count;
    }
}
}  // namespace

bool OpenAddressBook(VIMSession session, const char* bookName, VIMAddressBook* book) {
    return Vim.VIMOpenAddressBook(session, bookName, book) == VIM_STATUS_SUCCESS;
}

ResultCode MatchAddressBookEntries(VIMDestination* owner, const char* bookName, VIMAddressBook book, const char* name,
                                   int32_t interactive, VIMRecipientName** candidates, bool* more) {
    OwnedList<VIMRecipientName> list(*candidates);
    *candidates = nullptr;
    const ResultCode code = AppendMatches(owner, bookName, book, name, interactive, list, more);
    if (code == UXD_OK) *candidates = list.Release();
    return code;  // on a failure no candidates are left: the list goes here
}

ResultCode SearchAddressBooks(VIMDestination* owner, VIMSession session, const char* name, int32_t interactive,
                           VIMRecipientName** candidates, bool* more) {
    *candidates = nullptr;
    *more = false;
    for (const char* bookName : AddressBookOrder()) {
        VIMAddressBook book = 0;
        if (!OpenAddressBook(session, bookName, &book)) continue;  // a book that does not open is skipped
        const int32_t code = MatchAddressBookEntries(owner, bookName, book, name, interactive, candidates, more);
        Vim.VIMCloseAddressBook(book);
        if (code != UXD_OK) return code;
        if (*more) break;  // the offer is full: no further book is read
    }
    return UXD_OK;
}

ResultCode ResolveRecipient(VIMRecipient* recipient, VIMSession session, int32_t interactive, HWND parent) {
    if (recipient->resolved) return UXD_OK;  // never searched again
    const char* name = recipient->name ? recipient->name.get() : "";

    OwnedList<VIMRecipientName> candidates;
    bool more = false;
    int32_t code = SearchAddressBooks(recipient->owner, session, name, interactive, candidates.Head(), &more);
    if (code != UXD_OK) return code;

    const uint32_t count = CountElements(candidates.Get());
    if (count == 0) return ReportNoMatch(recipient, name, interactive, parent);
    if (count > 1) {
        code = ChooseCandidate(recipient, name, interactive, parent, candidates, more);
        if (code != UXD_OK) return code;
    }

    recipient->entry = CopyAddressEntry(candidates.Get()->entry);
    if (!recipient->entry) return UXD_OUT_OF_MEMORY;

    OwnedText entryName = CopyOwnedText(recipient->entry->entryName);
    if (!entryName) {
        // Without its name the element cannot be written back: leave it
        // unresolved and without an entry, so that it is dropped.
        recipient->entry.reset();
        return UXD_OUT_OF_MEMORY;
    }
    recipient->name = std::move(entryName);
    // An entry without any name stays held but unresolved.
    recipient->resolved = EntryHasName(*recipient->entry) ? 1 : 0;
    return UXD_OK;
}

ResultCode ResolveRecipientList(VIMDestination* destination, VIMRecipient** list, int32_t interactive, HWND parent) {
    // Every name is tried, also after one failed.
    int32_t result = UXD_OK;
    for (VIMRecipient* element = *list; element; element = element->Next()) {
        const int32_t code = ResolveRecipient(element, destination->vim.Session(), interactive, parent);
        if (code != UXD_OK) result = code;
    }
    // Then the elements left without an entry go.
    VIMRecipient* previous = nullptr;
    for (VIMRecipient* element = *list; element;) {
        VIMRecipient* following = element->Next();
        if (element->entry) {
            previous = element;
        } else {
            if (previous)
                previous->next = following;
            else
                *list = following;
            element->next = nullptr;
            delete element;
        }
        element = following;
    }
    return result;
}

ResultCode ReportTooManyNames(VIMDestination* owner, const VIMRecipient* list, int32_t interactive, HWND parent) {
    const VIMRecipient* first = FirstNameBeyondJoinedText(list);
    char text[kNameTextSize];
    FormatNameText(owner->localeId, IDS_TOO_MANY_NAMES, first && first->name ? first->name.get() : "", text);
    if (interactive) ShowMessage(Message::TooManyNames, parent, owner->localeId, text);
    // Only code -1 carries words: the words are kept, the code is 5.
    (void)owner->SetError(UXD_DESCRIBED_ERROR, text);
    return UXD_INVALID_ARGUMENT;
}

ResultCode ResolveOptionRecipients(VIMDestination* destination) {
    for (RecipientField& field : destination->recipients) {
        field.ReplaceList(nullptr);  // empty at opening; never left to leak
        int32_t code = ParseRecipients(destination, field.text.Text(), &field.list, field.recipientClass);
        if (code != UXD_OK) return code;
        code = ResolveRecipientList(destination, &field.list, 0, nullptr);
        if (code != UXD_OK) return code;
    }
    // A list whose names do not fit its text keeps the text it came from,
    // which names the same people: the message still goes to everyone, and
    // storing the options is refused (UXDEncodeDestinationOptions).
    for (RecipientField& field : destination->recipients) JoinRecipientNames(field.list, field.text);
    return UXD_OK;
}
