// Recipient lists: the element classes, the list operations and deletion.
#include "destination/recipient_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/allocation_failures.h"

namespace {

// Builds small lists by hand and checks how they are counted, reversed, cut, copied and deleted,
// and how a recipient is made from a typed name, an address entry or another recipient. MakeEntry,
// MakeList and Names turn plain strings into entries and lists and back. A list is owned through
// its head, so deleting the head deletes the rest, while a removed element belongs to the caller.
// The failure tests run one constructor or copy again and again, with a different allocation
// failing each time.
VIMAddressEntry MakeEntry(const char* entryName, const char* displayName = "") {
    VIMAddressEntry entry{};
    // The entry starts zeroed and the last byte is never written, so even a name cut to the
    // field's length ends in a NUL.
    std::strncpy(entry.entryName, entryName, sizeof entry.entryName - 1);
    std::strncpy(entry.displayName, displayName, sizeof entry.displayName - 1);
    std::strcpy(entry.bookName, "VIM_PUBLIC");
    entry.bookTag = entry.displayTag = 55;
    // Values other than 0 here and in the tags let the comparisons of whole entries notice a part
    // that was not copied.
    for (int i = 0; i < 8; ++i) entry.attribute98[i] = static_cast<uint8_t>(i + 1);
    return entry;
}

// A list of typed-name recipients, one per name, in order.
VIMRecipient* MakeList(const std::vector<std::string>& names) {
    VIMRecipient* head = nullptr;
    for (const auto& name : names) AppendElement(new VIMRecipient(nullptr, VIM_CLASS_TO, name.c_str()), &head);
    return head;
}

std::vector<std::string> Names(const VIMRecipient* head) {
    std::vector<std::string> names;
    // A null name is listed as "<null>", so that a recipient whose name is missing differs from
    // one with an empty name.
    for (; head; head = head->Next()) names.push_back(head->name ? head->name.get() : "<null>");
    return names;
}

// Records how deeply element destructors nest. The tracker is the first base,
// so it is destroyed after ListElement: the depth counts from the start of an
// element's destructor to the end of its ListElement part, in which the rest
// of the chain is deleted.
int depth = 0;
int deepest = 0;
long destroyed = 0;
struct DepthTracker {
    // Runs last for each element, after its ListElement part, and so takes back the step that the
    // element's own destructor body added.
    ~DepthTracker() { --depth; }
};
struct TrackedElement : DepthTracker, ListElement {
    ~TrackedElement() override {
        ++depth;
        ++destroyed;
        if (depth > deepest) deepest = depth;
    }
};

TEST(ListDeletion, AMillionElementsAreDeletedWithoutNesting) {
    // Enough elements that deleting each successor from within its predecessor's destructor would
    // be likely to exhaust the stack.
    constexpr long kCount = 1000000;
    ListElement* head = nullptr;
    // Points at the null pointer that ends the chain, so each new element is linked without
    // walking the list.
    ListElement** tail = &head;
    for (long i = 0; i < kCount; ++i) {
        *tail = new TrackedElement;
        tail = &(*tail)->next;
    }
    // The counters are shared by the tests and still hold the values of earlier deletions, so they
    // are set back just before the delete that is measured.
    depth = deepest = 0;
    destroyed = 0;
    delete head;
    EXPECT_EQ(destroyed, kCount);
    // The head's destructor body raises depth to 1. While its ListElement part runs, each
    // successor raises it to 2 and drops it back to 1 before the next is deleted, so 2 is the
    // highest value for any longer list.
    EXPECT_EQ(deepest, 2) << "the head's destructor may run one successor's at a time, no deeper";
    EXPECT_EQ(depth, 0);
}

TEST(ListDeletion, AnElementWithoutSuccessorIsDeletedAlone) {
    ListElement* head = nullptr;
    for (int i = 0; i < 3; ++i) AppendElement(new TrackedElement, &head);
    // Indexes start at 0, so this takes the second of three. Its next pointer must be cleared on
    // removal, or deleting it would also delete the third, which the list still holds.
    ListElement* middle = RemoveNthElement(1, &head);
    ASSERT_NE(middle, nullptr);
    destroyed = 0;
    delete middle;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CountElements(head), 2u);
    delete head;
    // The counter was not reset in between: 1 for the middle element and 2 for the rest.
    EXPECT_EQ(destroyed, 3);
}

TEST(ListOperations, CountNthAppendReverse) {
    VIMRecipient* empty = nullptr;
    EXPECT_EQ(CountElements(empty), 0u);
    EXPECT_EQ(NthElement(empty, 0), nullptr);
    // Takes the address of the head because reversing changes which element is first; an empty
    // list has to stay null.
    ReverseElements(&empty);
    EXPECT_EQ(empty, nullptr);

    VIMRecipient* one = MakeList({"a"});
    ReverseElements(&one);
    EXPECT_EQ(Names(one), (std::vector<std::string>{"a"}));
    delete one;

    VIMRecipient* list = MakeList({"a", "b", "c"});
    EXPECT_EQ(CountElements(list), 3u);
    EXPECT_STREQ(NthElement(list, 2)->name.get(), "c");
    EXPECT_EQ(NthElement(list, 3), nullptr) << "an index equal to the count";
    ReverseElements(&list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(NthElement(list, 2)->next, nullptr) << "the old head is the tail now";
    // The pointer now leads to "c", the new head, and so this frees all three elements.
    delete list;
}

TEST(ListOperations, RemoveNthElement) {
    // The index is valid below the count. One equal to it, or the largest 16-bit value 65535,
    // removes nothing and leaves the list as it was.
    struct Row {
        std::vector<std::string> list;
        uint16_t index;
        const char* removed;  // null: nothing removed
        std::vector<std::string> left;
    };
    const Row rows[] = {
        {{}, 0, nullptr, {}},
        {{"a"}, 0, "a", {}},
        {{"a"}, 1, nullptr, {"a"}},
        {{"a", "b", "c"}, 0, "a", {"b", "c"}},
        {{"a", "b", "c"}, 1, "b", {"a", "c"}},
        {{"a", "b", "c"}, 2, "c", {"a", "b"}},
        {{"a", "b", "c"}, 3, nullptr, {"a", "b", "c"}},
        {{"a", "b", "c"}, 65535, nullptr, {"a", "b", "c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.list.size() << " elements, index " << row.index);
        VIMRecipient* list = MakeList(row.list);
        // Removing index 0 has to move the caller's head pointer, which is why its address is
        // passed; for {"a"} it becomes null.
        VIMRecipient* removed = RemoveNthElement(row.index, &list);
        if (row.removed) {
            ASSERT_NE(removed, nullptr);
            EXPECT_STREQ(removed->name.get(), row.removed);
            EXPECT_EQ(removed->next, nullptr);
        } else {
            EXPECT_EQ(removed, nullptr);
        }
        EXPECT_EQ(Names(list), row.left);
        // The removed element and the remaining list are separate owners by now, so both are
        // deleted. Either may be null, which delete ignores.
        delete removed;
        delete list;
    }
}

TEST(VIMRecipientConstruction, FromTypedName) {
    VIMRecipient recipient(nullptr, VIM_CLASS_CC, "Mary Ann Smith");
    EXPECT_STREQ(recipient.name.get(), "Mary Ann Smith");
    EXPECT_EQ(recipient.recipientClass, VIM_CLASS_CC);
    EXPECT_EQ(recipient.entry, nullptr);
    EXPECT_EQ(recipient.resolved, 0);
    EXPECT_EQ(recipient.localeId, 1024u);
    EXPECT_FALSE(recipient.AllocationFailed());
}

TEST(VIMRecipientConstruction, FromEntry) {
    // The display name is preferred and the entry name is the fallback. Either one makes the
    // recipient resolved; with both empty the name is "" and resolved stays 0.
    struct Row {
        const char* entryName;
        const char* displayName;
        const char* name;
        int32_t resolved;
    };
    const Row rows[] = {
        {"Smith Mary", "", "Smith Mary", 1},
        {"Smith Mary", "Mary Smith (Sales)", "Mary Smith (Sales)", 1},
        {"", "Shown only", "Shown only", 1},
        {"", "", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.entryName) + " / " + row.displayName);
        const VIMAddressEntry source = MakeEntry(row.entryName, row.displayName);
        VIMRecipient recipient(nullptr, VIM_CLASS_BCC, source);
        EXPECT_STREQ(recipient.name.get(), row.name);
        EXPECT_EQ(recipient.resolved, row.resolved);
        ASSERT_NE(recipient.entry, nullptr) << "the entry is held even when it has no name";
        // The recipient owns a copy, so the caller's entry may change or go away afterwards.
        EXPECT_NE(recipient.entry.get(), &source);
        EXPECT_EQ(std::memcmp(recipient.entry.get(), &source, sizeof source), 0) << "all 2328 bytes copied";
        EXPECT_EQ(recipient.recipientClass, VIM_CLASS_BCC);
    }
}

TEST(VIMRecipientConstruction, CopyIsDeepAndNeverResolvedWithoutEntry) {
    const VIMAddressEntry entry = MakeEntry("Jones Bob");
    VIMRecipient resolved(nullptr, VIM_CLASS_TO, entry);
    VIMRecipient copy(resolved);
    EXPECT_NE(copy.name, resolved.name);
    EXPECT_STREQ(copy.name.get(), "Jones Bob");
    ASSERT_NE(copy.entry, nullptr);
    EXPECT_NE(copy.entry, resolved.entry);
    EXPECT_EQ(std::memcmp(copy.entry.get(), &entry, sizeof entry), 0);
    EXPECT_EQ(copy.resolved, 1);

    // A source that claims to be resolved but holds no entry.
    VIMRecipient typed(nullptr, VIM_CLASS_TO, "Bob");
    // Set by hand to make a state that the typed-name constructor does not produce. The copy goes
    // by whether there is an entry, not by the flag, and so comes out as not resolved.
    typed.resolved = 1;
    VIMRecipient typedCopy(typed);
    EXPECT_EQ(typedCopy.entry, nullptr);
    EXPECT_EQ(typedCopy.resolved, 0);

    VIMRecipient unnamed(nullptr, VIM_CLASS_TO, static_cast<const char*>(nullptr));
    VIMRecipient unnamedCopy(unnamed);
    // AllocationFailed must tell this null, which was null in the source, from a name that could
    // not be copied.
    EXPECT_EQ(unnamedCopy.name, nullptr);
    EXPECT_FALSE(unnamedCopy.AllocationFailed()) << "a null name copies as null";
}

TEST(VIMRecipientName, HoldsAWholeCopy) {
    const VIMAddressEntry entry = MakeEntry("Lee Ann", "Ann Lee");
    VIMRecipientName name(entry);
    EXPECT_EQ(std::memcmp(&name.entry, &entry, sizeof entry), 0);
    EXPECT_STREQ(EntryDisplayText(name.entry), "Ann Lee");
    EXPECT_EQ(name.next, nullptr);
}

TEST(CopyRecipientList, KeepsOrderAndClasses) {
    EXPECT_EQ(CopyRecipientList(nullptr), nullptr);
    VIMRecipient* list = MakeList({"a", "b"});
    // The third element comes from an entry and is resolved, unlike the two typed names, so the
    // copy has to carry over both kinds and two classes.
    AppendElement(new VIMRecipient(nullptr, VIM_CLASS_CC, MakeEntry("c")), &list);
    VIMRecipient* copy = CopyRecipientList(list);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"a", "b", "c"}));
    // Walks both lists in step. Different addresses at each position mean that no element is
    // shared, so deleting both lists below frees each element once.
    for (VIMRecipient *a = list, *b = copy; a; a = a->Next(), b = b->Next()) {
        EXPECT_NE(a, b);
        EXPECT_EQ(a->recipientClass, b->recipientClass);
        EXPECT_EQ(a->resolved, b->resolved);
    }
    delete copy;
    delete list;
}

TEST(CopyRecipientList, AFailedAllocationLeavesNothing) {
    VIMRecipient* list = MakeList({"a", "b"});
    AppendElement(new VIMRecipient(nullptr, VIM_CLASS_CC, MakeEntry("c")), &list);
    // The run with k 0 has no failure and must give the whole list. In the others a copy that
    // stops halfway has to delete the elements it already made and return null.
    ForEachFailingAllocation([&](long k) {
        VIMRecipient* copy = nullptr;
        // Only the copying runs under the failure, so allocations of the test's own strings and
        // checks are not the ones that fail.
        long made = WithFailingAllocation(k, [&] { copy = CopyRecipientList(list); });
        if (k == 0) {
            EXPECT_EQ(Names(copy), (std::vector<std::string>{"a", "b", "c"}));
        } else {
            EXPECT_EQ(copy, nullptr);  // and LeakSanitizer sees nothing left
        }
        delete copy;
        return made;
    });
    // The failed copies must not have touched the source, which is still whole after all runs.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
    delete list;
}

TEST(VIMRecipientConstruction, FailedCopiesAreReported) {
    const VIMAddressEntry entry = MakeEntry("Jones Bob");
    ForEachFailingAllocation([&](long k) {
        VIMRecipient* fromEntry = nullptr;
        long made = WithFailingAllocation(k, [&] { fromEntry = new VIMRecipient(nullptr, VIM_CLASS_TO, entry); });
        // The object exists in every run, also after a failure: the constructor reports a failed
        // copy through AllocationFailed and leaves the name or the entry null, so callers have to
        // ask before using either.
        EXPECT_EQ(fromEntry->AllocationFailed(), k != 0);
        if (k != 0) {
            EXPECT_TRUE(fromEntry->name == nullptr || fromEntry->entry == nullptr);
        }
        delete fromEntry;
        return made;
    });
    VIMRecipient* typed = nullptr;
    // For a typed name the first allocation counted is the copy of the name, so failing it leaves
    // a recipient without one.
    WithFailingAllocation(1, [&] { typed = new VIMRecipient(nullptr, VIM_CLASS_TO, "Bob"); });
    EXPECT_TRUE(typed->AllocationFailed());
    EXPECT_EQ(typed->name, nullptr);
    delete typed;
}

}  // namespace
