#include "recipients/recipient_list.h"

#include <cstring>

#include "plugin/destination.h"
#include "plugin/memory.h"

namespace {
VIMAddressEntry* CopyEntry(const VIMAddressEntry* entry) {
    if (!entry) return nullptr;
    VIMAddressEntry* copy = NewObject<VIMAddressEntry>();
    if (copy) std::memcpy(copy, entry, sizeof(VIMAddressEntry));
    return copy;
}

bool HasName(const VIMAddressEntry& entry) { return entry.entryName[0] != '\0' || entry.displayName[0] != '\0'; }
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

VIMRecipient::VIMRecipient(VIMDestination* owner_, uint64_t recipientClass_, const char* typedName)
    : owner(owner_), recipientClass(recipientClass_), name(CopyText(typedName)),
      localeId(owner_ ? owner_->localeId : 1024) {}

VIMRecipient::VIMRecipient(VIMDestination* owner_, uint64_t recipientClass_, const VIMAddressEntry& source)
    : owner(owner_), recipientClass(recipientClass_), name(CopyText(EntryDisplayText(source))),
      entry(CopyEntry(&source)), localeId(owner_ ? owner_->localeId : 1024) {
    resolved = entry && HasName(*entry) ? 1 : 0;
}

VIMRecipient::VIMRecipient(const VIMRecipient& source)
    : ListElement(), owner(source.owner), recipientClass(source.recipientClass), name(CopyText(source.name)),
      entry(CopyEntry(source.entry)), resolved(source.resolved), localeId(source.localeId) {
    if (!entry) resolved = 0;
}

VIMRecipient::~VIMRecipient() {
    delete entry;
    FreeBytes(name);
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
    while (current && index > 0) {
        previous = current;
        current = current->next;
        --index;
    }
    if (!current) return nullptr;
    (previous ? previous->next : *head) = current->next;
    current->next = nullptr;
    return current;
}

void ReverseElements(ListElement** head) {
    ListElement* reversed = nullptr;
    for (ListElement* current = *head; current;) {
        ListElement* following = current->next;
        current->next = reversed;
        reversed = current;
        current = following;
    }
    *head = reversed;
}

VIMRecipient* CopyRecipientList(const VIMRecipient* head) {
    VIMRecipient* copy = nullptr;
    VIMRecipient** tail = &copy;
    for (; head; head = head->Next()) {
        VIMRecipient* element = NewObject<VIMRecipient>(*head);
        if (!element) {
            delete copy;
            return nullptr;
        }
        *tail = element;
        tail = reinterpret_cast<VIMRecipient**>(&element->next);
    }
    return copy;
}
