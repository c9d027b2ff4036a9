// Recipient lists: singly linked lists of heap elements sharing ListElement.
// A list is a pointer to its first element; deleting the head deletes the list.
#pragma once
#include <cstdint>

#include "base/owned.h"
#include "base/result_code.h"
#include "contracts/vim_api.h"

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
//
// The constructors cannot report a failed allocation by themselves: after
// building an element, check AllocationFailed() (true when a copy of the name
// or of the entry that should exist could not be made) and delete it.
class VIMRecipient : public ListElement {
public:
    // From a typed name; never resolved.
    VIMRecipient(VIMDestination* owner, uint64_t recipientClass, const char* typedName);
    // From an address-book entry: named by its display text, resolved when the
    // entry has a name.
    VIMRecipient(VIMDestination* owner, uint64_t recipientClass, const VIMAddressEntry& entry);
    // Copy of another recipient; never resolved without an entry.
    explicit VIMRecipient(const VIMRecipient& source);

    VIMRecipient* Next() const { return static_cast<VIMRecipient*>(next); }
    bool AllocationFailed() const { return allocationFailed_; }

    VIMDestination* owner;
    uint64_t recipientClass;
    OwnedText name;                  // null for a nameless element
    Owned<VIMAddressEntry> entry;    // null until resolved
    int32_t resolved = 0;
    uint32_t localeId;

private:
    bool allocationFailed_ = false;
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
// True when the entry has a name to address it by (entryName or displayName).
bool EntryHasName(const VIMAddressEntry& entry);
// A heap copy of all 2328 bytes of an entry; null when it cannot be allocated.
Owned<VIMAddressEntry> CopyAddressEntry(const VIMAddressEntry& entry);

// Owns a list while a function builds it and may give up part-way: the head,
// and so the whole list, goes with the owner unless Release hands it on. The
// list functions reach the head through Head().
template <typename T>
class OwnedList {
public:
    OwnedList() = default;
    explicit OwnedList(T* head) : head_(head) {}
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() { delete head_; }

    T* Get() const { return head_; }
    T** Head() { return &head_; }
    // The list becomes `head`; the one held before goes.
    void Reset(T* head = nullptr) {
        delete head_;
        head_ = head;
    }
    // The list, no longer owned here.
    T* Release() {
        T* head = head_;
        head_ = nullptr;
        return head;
    }

private:
    T* head_ = nullptr;
};

uint32_t CountElements(const ListElement* head);
ListElement* NthElement(ListElement* head, uint32_t index);
void AppendElement(ListElement* element, ListElement** head);
ListElement* RemoveNthElement(uint16_t index, ListElement** head);
void ReverseElements(ListElement** head);
// A copy in the same order, or null for the empty list and when any part of
// the copy cannot be allocated (nothing of the copy is then left behind).
VIMRecipient* CopyRecipientList(const VIMRecipient* head);

// Typed forms of the operations that change a head, for lists of one element
// class. The head is passed through a ListElement* of its own rather than
// reinterpreted, so no object is ever read through a pointer of the wrong type.
template <typename T>
void AppendElement(T* element, T** head) {
    ListElement* generic = *head;
    AppendElement(static_cast<ListElement*>(element), &generic);
    *head = static_cast<T*>(generic);
}

template <typename T>
T* RemoveNthElement(uint16_t index, T** head) {
    ListElement* generic = *head;
    ListElement* removed = RemoveNthElement(index, &generic);
    *head = static_cast<T*>(generic);
    return static_cast<T*>(removed);
}

template <typename T>
void ReverseElements(T** head) {
    ListElement* generic = *head;
    ReverseElements(&generic);
    *head = static_cast<T*>(generic);
}

template <typename T>
T* NthElement(T* head, uint32_t index) {
    return static_cast<T*>(NthElement(static_cast<ListElement*>(head), index));
}
