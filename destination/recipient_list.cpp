/*
 * Builds recipients and address-book entries as list elements, and edits the singly linked lists
 * they form. The recipient constructors make private copies of names and entries and record a
 * failed copy, which CopyRecipientList checks before it links each element. Functions that may
 * change the first element take the address of the head pointer, so the caller's head stays right.
 * Deleting an element also deletes its successors, so one that goes alone must be unlinked first.
 */
#include "destination/recipient_list.h"

#include <cstring>

#include "destination/destination.h"
#include "base/owned.h"
#include "base/module_state.h"

namespace {
// Recipients of a destination speak its language; without one, the default.

uint32_t LocaleOf(const VIMDestination* owner) { return owner ? owner->localeId : kDefaultLocaleId; }
}  // namespace

ListElement::~ListElement() {
    // Unlink each successor before deleting it, so its own destructor finds
    // nothing to follow: the chain is deleted iteratively, never recursively.
    while (next) {
        ListElement* successor = next;
        next = successor->next;
        successor->next = nullptr;
        delete successor;
    }
}

const char* EntryDisplayText(const VIMAddressEntry& entry) {
    return entry.displayName[0] ? entry.displayName : entry.entryName;
}

bool EntryHasName(const VIMAddressEntry& entry) { return entry.entryName[0] != '\0' || entry.displayName[0] != '\0'; }

Owned<VIMAddressEntry> CopyAddressEntry(const VIMAddressEntry& entry) {
    Owned<VIMAddressEntry> copy = MakeOwned<VIMAddressEntry>();
    if (copy) std::memcpy(copy.get(), &entry, sizeof(VIMAddressEntry));
    return copy;
}

VIMRecipient::VIMRecipient(VIMDestination* owner_, uint64_t recipientClass_, const char* typedName)
    : owner(owner_), recipientClass(recipientClass_), name(CopyOwnedText(typedName)), localeId(LocaleOf(owner_)) {
    // A null `typedName` gives a nameless element, which is no failure.
    allocationFailed_ = typedName && !name;
}

VIMRecipient::VIMRecipient(VIMDestination* owner_, uint64_t recipientClass_, const VIMAddressEntry& source)
    : owner(owner_), recipientClass(recipientClass_), name(CopyOwnedText(EntryDisplayText(source))),
      entry(CopyAddressEntry(source)), localeId(LocaleOf(owner_)) {
    resolved = entry && EntryHasName(*entry) ? 1 : 0;
    // EntryDisplayText never returns null, so a null name here means that the copy failed.
    allocationFailed_ = !name || !entry;
}

// The base starts with a null `next`, so the copy is not linked to the source's successors.
VIMRecipient::VIMRecipient(const VIMRecipient& source)
    : ListElement(), owner(source.owner), recipientClass(source.recipientClass), name(CopyOwnedText(source.name.get())),
      entry(source.entry ? CopyAddressEntry(*source.entry) : nullptr), resolved(source.resolved),
      localeId(source.localeId) {
    if (!entry) resolved = 0;
    allocationFailed_ = (source.name && !name) || (source.entry && !entry);
}

VIMRecipientName::VIMRecipientName(const VIMAddressEntry& source) { std::memcpy(&entry, &source, sizeof entry); }

uint32_t CountElements(const ListElement* head) {
    uint32_t count = 0;
    for (; head; head = head->next) ++count;
    return count;
}

ListElement* NthElement(ListElement* head, uint32_t index) {
    for (; head && index > 0; --index) head = head->next;
    return head;
}

void AppendElement(ListElement* element, ListElement** head) {
    ListElement** link = head;
    while (*link) link = &(*link)->next;
    *link = element;
}

ListElement* RemoveNthElement(uint16_t index, ListElement** head) {
    ListElement* previous = nullptr;
    ListElement* current = *head;
    // In A, B, C with index 1, one step leaves `previous` at A and `current` at B, so A is then
    // linked to C. With index 0 `previous` stays null and the head itself moves on.
    while (current && index > 0) {
        previous = current;
        current = current->next;
        --index;
    }
    if (!current) return nullptr;  // empty list, or index not below the count
    (previous ? previous->next : *head) = current->next;
    // Without this, deleting the returned element would also delete the rest of the list.
    current->next = nullptr;
    return current;
}

void ReverseElements(ListElement** head) {
    ListElement* reversed = nullptr;
    // `following` is saved before the link is turned round: A, B, C becomes A, then B, A, then C,
    // B, A.
    for (ListElement* current = *head; current;) {
        ListElement* following = current->next;
        current->next = reversed;
        reversed = current;
        current = following;
    }
    *head = reversed;
}

VIMRecipient* CopyRecipientList(const VIMRecipient* head) {
    OwnedList<ListElement> copy;  // what was copied goes when an element fails
    ListElement** tail = copy.Head();  // kept, so that copying stays linear in the length
    for (; head; head = head->Next()) {
        Owned<VIMRecipient> element = MakeOwned<VIMRecipient>(*head);
        // Not linked yet, so `element` itself frees the failed copy.
        if (!element || element->AllocationFailed()) return nullptr;
        *tail = element.release();
        tail = &(*tail)->next;
    }
    return static_cast<VIMRecipient*>(copy.Release());
}
