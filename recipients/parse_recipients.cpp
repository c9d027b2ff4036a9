// Turning a To, Cc or Bcc text into a recipient list and back.
#include <algorithm>
#include <cstring>

#include "base/ansi_text.h"
#include "destination/destination.h"
#include "base/owned.h"
#include "recipients/name_resolution.h"

size_t TrimTrailingBlanks(char* text) {
    // The end of the last character that is not a blank, found from the front:
    // a text in a double-byte code page cannot be read backwards.
    char* end = text;
    for (char* p = text; *p; p = NextCharacter(p))
        if (!IsCharacter(p, ' ')) end = NextCharacter(p);
    *end = '\0';
    return static_cast<size_t>(end - text);
}

ResultCode ParseRecipients(VIMDestination* owner, const char* text, VIMRecipient** list, uint64_t recipientClass) {
    *list = nullptr;
    if (!text) return UXD_OUT_OF_MEMORY;
    const OwnedText copy = CopyOwnedText(text);  // the caller's text is never changed
    if (!copy) return UXD_OUT_OF_MEMORY;

    // Only the semicolon separates names, and runs of them give no empty names
    // (as strtok splits). Elements go to the front, then the list is reversed.
    // The text is read by characters: a semicolon or a blank is one only where
    // it is a character of its own.
    OwnedList<VIMRecipient> parsed;
    char* cursor = copy.get();
    while (*cursor) {
        char* token = cursor;
        char* end = token;
        while (*end && !IsCharacter(end, ';')) end = NextCharacter(end);
        cursor = *end ? end + 1 : end;
        *end = '\0';
        while (IsCharacter(token, ' ')) ++token;
        if (TrimTrailingBlanks(token) == 0) continue;

        Owned<VIMRecipient> element = MakeOwned<VIMRecipient>(owner, recipientClass, token);
        if (!element || element->AllocationFailed()) return UXD_OUT_OF_MEMORY;  // the names parsed go
        element->next = parsed.Release();
        parsed.Reset(element.release());
    }
    ReverseElements(parsed.Head());
    *list = parsed.Release();
    return UXD_OK;
}

namespace {
bool SameName(const char* a, const char* b) { return a && b && lstrcmpiA(a, b) == 0; }

// Unlinks and returns the first element of `*list` named `name`, or null.
VIMRecipient* TakeByName(VIMRecipient** list, const char* name) {
    VIMRecipient* previous = nullptr;
    for (VIMRecipient* element = *list; element; previous = element, element = element->Next()) {
        if (!SameName(element->name.get(), name)) continue;
        if (previous)
            previous->next = element->next;
        else
            *list = element->Next();
        element->next = nullptr;
        return element;
    }
    return nullptr;
}
}  // namespace

void MergeRecipientLists(VIMRecipient** current, VIMRecipient** fresh) {
    // What is left of the old list at the end are the names that are no
    // longer in the text: they go with it.
    OwnedList<VIMRecipient> old(*current);
    *current = nullptr;
    while (*fresh) {
        Owned<VIMRecipient> typed(*fresh);
        *fresh = typed->Next();
        typed->next = nullptr;
        // An old element of the same name stands in for the typed one (which
        // then goes), so a name that was resolved before is not searched again.
        VIMRecipient* kept = TakeByName(old.Head(), typed->name.get());
        if (!kept) kept = typed.release();
        kept->next = *current;
        *current = kept;
    }
    ReverseElements(current);
}

namespace {
constexpr char kSeparator[] = "; ";
constexpr size_t kSeparatorLength = sizeof kSeparator - 1;

// The first element whose name, after the names before it and their
// separators, would carry the joined text past `capacity` characters.
const VIMRecipient* FirstNameBeyond(const VIMRecipient* list, size_t capacity) {
    size_t length = 0;
    for (; list; list = list->Next()) {
        if (!list->name) continue;
        const size_t needed = (length ? kSeparatorLength : 0) + std::strlen(list->name.get());
        if (needed > capacity - length) return list;
        length += needed;
    }
    return nullptr;
}
}  // namespace

const VIMRecipient* FirstNameBeyondJoinedText(const VIMRecipient* list) {
    return FirstNameBeyond(list, kLongestJoinedText);
}

bool JoinRecipientNames(const VIMRecipient* list, char* text, size_t textSize) {
    if (!text || textSize == 0) return false;
    // Whole lists or nothing: a shortened text would be stored, or read back
    // by the Send Mail dialog, as if the names left out had been removed.
    if (FirstNameBeyond(list, std::min(textSize - 1, kLongestJoinedText))) return false;
    size_t length = 0;
    for (; list; list = list->Next()) {
        if (!list->name) continue;
        if (length) {
            std::memcpy(text + length, kSeparator, kSeparatorLength);
            length += kSeparatorLength;
        }
        const size_t nameLength = std::strlen(list->name.get());
        std::memcpy(text + length, list->name.get(), nameLength);
        length += nameLength;
    }
    text[length] = '\0';
    return true;
}

bool JoinRecipientNames(const VIMRecipient* list, TextBuffer& text) {
    return text.Write([list](char* buffer, size_t size) { return JoinRecipientNames(list, buffer, size); });
}
