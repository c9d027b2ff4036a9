// Recipient lists: singly linked lists of heap elements sharing ListElement.
// A list is a pointer to its first element; deleting the head deletes the list.
#pragma once
#include <cstdint>

#include "vim/vim_api.h"

class VIMDestination;

class ListElement {
public:
    ListElement() = default;
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;
    // Deletes every element that follows this one, one at a time, never nesting
    // one destructor inside another more than one level deep.
    virtual ~ListElement();

    ListElement* next = nullptr;
};

// One recipient of the message: the name as typed, its class and, once
// resolved, a private copy of its address-book entry.
class VIMRecipient : public ListElement {
public:
    // From a typed name. name stays null when the copy cannot be allocated.
    VIMRecipient(VIMDestination* owner, uint64_t recipientClass, const char* typedName);
    // From an address-book entry.
    VIMRecipient(VIMDestination* owner, uint64_t recipientClass, const VIMAddressEntry& entry);
    // Copy of another recipient; never resolved without an entry.
    explicit VIMRecipient(const VIMRecipient& source);
    ~VIMRecipient() override;

    VIMRecipient* Next() const { return static_cast<VIMRecipient*>(next); }

    VIMDestination* owner;
    uint64_t recipientClass;
    char* name = nullptr;
    VIMAddressEntry* entry = nullptr;
    int32_t resolved = 0;
    uint32_t localeId;
};

// One entry read from an address book, held by value.
class VIMRecipientName : public ListElement {
public:
    explicit VIMRecipientName(const VIMAddressEntry& source);
    VIMRecipientName* Next() const { return static_cast<VIMRecipientName*>(next); }

    VIMAddressEntry entry;
};

// The text shown for an entry: displayName when it is not empty, else entryName.
const char* EntryDisplayText(const VIMAddressEntry& entry);

uint32_t CountElements(const ListElement* head);
ListElement* NthElement(ListElement* head, uint32_t index);
void AppendElement(ListElement* element, ListElement** head);
ListElement* RemoveNthElement(uint16_t index, ListElement** head);
void ReverseElements(ListElement** head);
VIMRecipient* CopyRecipientList(const VIMRecipient* head);

// Typed helpers over the generic operations, for the two element classes.
template <typename T>
void AppendElement(T* element, T** head) {
    AppendElement(static_cast<ListElement*>(element), reinterpret_cast<ListElement**>(head));
}
