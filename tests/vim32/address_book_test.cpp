// Address books: matches that move on from match to match in book order, the
// enumeration's skips and its delivered flag at both ends of a book, and the
// attributes as the descriptors ask for them.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/vim32/vim32_test_support.h"

namespace {

struct EntryRead {
    VIMSTATUS status = 0xFFFF;
    uint16_t delivered = 0xEE;
    uint64_t index = 0xDEAD;
    std::string name;
};

EntryRead Enumerate(Vim32Session& s, VIMAddressBook book, VIMPosition& position, int64_t skip) {
    EntryRead r;
    char name[1024] = "sentinel";
    uint64_t index = 0xDEAD;
    VIMAttributeDescriptor d[2] = {{VIM_ATTR_ENTRY_NAME, sizeof name, name}, {VIM_ATTR_ENTRY_INDEX, 8, &index}};
    uint16_t more = 1;
    r.delivered = 1;
    r.status = s.vim.VIMEnumerateAddressBookEntries(book, ZeroPosition(), 0, &position, skip, 2, d, &r.delivered, 58,
                                                    0, &more);
    r.index = index;
    r.name = name;
    return r;
}

// All matches of a text, following the position from one call to the next as
// name resolution does; the index of each through attribute 268.
std::vector<uint64_t> AllMatches(Vim32Session& s, VIMAddressBook book, uint16_t attribute, const char* text,
                                 uint16_t mode, VIMSTATUS* last = nullptr) {
    std::vector<uint64_t> found;
    VIMPosition position = ZeroPosition();
    for (int guard = 0; guard < 5000; ++guard) {
        VIMSTATUS status = s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, attribute, text, mode, &position, nullptr);
        if (status != VIM_STATUS_SUCCESS) {
            if (last) *last = status;
            break;
        }
        uint64_t index = 0;
        VIMAttributeDescriptor d = {VIM_ATTR_ENTRY_INDEX, 8, &index};
        EXPECT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 1, &d), VIM_STATUS_SUCCESS);
        found.push_back(index);
    }
    return found;
}

TEST(Vim32AddressBook, MatchesComeInBookOrderAndEndWithStatus19) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    struct Row {
        uint16_t attribute;
        const char* text;  // in code page 1252, the tests' own
        uint16_t mode;
        std::vector<uint64_t> expected;
    } rows[] = {
        {73, "a", 67, {1, 2}},                       // alan brown, Anna Baker
        {73, "SMITH", 67, {6}},                      // names, not sort keys: Smithers Waylon only
        {73, "", 67, {0, 1, 2, 3, 4, 5, 6}},         // the empty beginning matches all
        {73, "john smith", 36, {4}},                 // whole name, any case
        {73, "John", 36, {}},                        // not a whole name
        {73, "J\xDCRGEN M\xFCLLER", 36, {3}},        // case folding of windows-1252 letters
        {73, "Zoe Adams ", 36, {}},
        {53, "s", 67, {4, 5, 6}},                    // first letter of the sort key
        {53, "A", 36, {0, 1, 2}},
        {53, "q", 67, {}},
    };
    for (const Row& row : rows) {
        VIMSTATUS last = 0;
        EXPECT_EQ(AllMatches(s, book, row.attribute, row.text, row.mode, &last), row.expected)
            << row.attribute << " \"" << row.text << "\" mode " << row.mode;
        EXPECT_EQ(last, VIM_STATUS_NO_MATCH) << row.text;
    }
}

TEST(Vim32AddressBook, GeneratedBookMatchesAndNamesItsEntries) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PRIVATE");
    EXPECT_EQ(AllMatches(s, book, 73, "person 000010", 67),
              (std::vector<uint64_t>{99, 100, 101, 102, 103, 104, 105, 106, 107, 108}));
    EXPECT_EQ(AllMatches(s, book, 73, "Person 0001000", 36), (std::vector<uint64_t>{999}));
    EXPECT_EQ(AllMatches(s, book, 73, "Person 0001001", 36), (std::vector<uint64_t>{}));
    EXPECT_EQ(AllMatches(s, book, 53, "p", 67).size(), 1000u);

    VIMPosition position = ZeroPosition();
    EntryRead last = Enumerate(s, book, position, 1000);
    EXPECT_EQ(last.delivered, 1);
    EXPECT_EQ(last.index, 999u);
    EXPECT_EQ(last.name, "Person 0001000");
}

TEST(Vim32AddressBook, SeventhAndEighthArgumentsReceiveTheMatch) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    // As the Address Book dialog calls it: a scratch zero value as the seventh,
    // the enumeration's position as the eighth; skip 0 then reads the match.
    VIMPosition scratch = ZeroPosition(), position = ZeroPosition();
    ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, "Smithers", 67, &scratch, &position), 0);
    EXPECT_TRUE(SamePosition(scratch, position));
    EntryRead r = Enumerate(s, book, position, 0);
    EXPECT_EQ(r.index, 6u);
    EXPECT_EQ(r.name, "Smithers Waylon");

    // Only the eighth: every call starts at the beginning.
    VIMPosition first = ZeroPosition(), again = ZeroPosition();
    ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 53, "a", 67, nullptr, &first), 0);
    ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 53, "a", 67, nullptr, &again), 0);
    EXPECT_TRUE(SamePosition(first, again));
    EXPECT_EQ(Enumerate(s, book, first, 0).index, 0u);

    // A failed match leaves both untouched.
    VIMPosition untouched = position;
    EXPECT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, "Nobody", 67, &scratch, &untouched), 19);
    EXPECT_TRUE(SamePosition(untouched, position));
}

TEST(Vim32AddressBook, SkipsMoveThePositionAndTheEndsDeliverNothing) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    VIMPosition position = ZeroPosition();
    struct Step {
        int64_t skip;
        uint16_t delivered;
        uint64_t index;  // the entry read; where nothing is delivered, the entry that skip 0 reads afterwards
    } steps[] = {
        {0, 0, 0xDEAD},  // the zero position lies before the first entry
        {1, 1, 0},       {2, 1, 2},  {-1, 1, 1}, {0, 1, 1},
        {-2, 0, 1},      // before the beginning: the position stays
        {5, 1, 6},       // the last entry
        {1, 0, 6},       // past the end: the position stays
        {INT64_MAX, 0, 6}, {INT64_MIN, 0, 6},
        {-6, 1, 0},      {-1, 0, 0},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& step = steps[i];
        VIMPosition before = position;
        EntryRead r = Enumerate(s, book, position, step.skip);
        ASSERT_EQ(r.status, VIM_STATUS_SUCCESS) << "step " << i;
        EXPECT_EQ(r.delivered, step.delivered) << "step " << i;
        if (step.delivered) {
            EXPECT_EQ(r.index, step.index) << "step " << i;
        } else {
            EXPECT_EQ(r.name, "sentinel") << "step " << i << ": nothing is written";
            EXPECT_TRUE(SamePosition(before, position)) << "step " << i;
            if (step.index != 0xDEAD) {
                VIMPosition copy = position;
                EXPECT_EQ(Enumerate(s, book, copy, 0).index, step.index) << "step " << i;
            }
        }
    }
}

TEST(Vim32AddressBook, AttributesAreWrittenAsTheDescriptorsAsk) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    VIMPosition position = ZeroPosition();
    ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, "Mary Ann Smith", 36, &position, nullptr), 0);

    unsigned char index4[8], index8[8], count[8];
    std::memset(index4, 0xEE, sizeof index4);
    std::memset(index8, 0xEE, sizeof index8);
    std::memset(count, 0xEE, sizeof count);
    char shortName[8], letter[4], id[8];
    std::memset(shortName, 'x', sizeof shortName);
    VIMAttributeDescriptor d[] = {
        {268, 4, index4}, {268, 8, index8}, {269, 8, count}, {73, 5, shortName}, {53, sizeof letter, letter},
        {98, 8, id},
    };
    ASSERT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 6, d), VIM_STATUS_SUCCESS);
    const unsigned char want4[8] = {5, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    const unsigned char want8[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char wantCount[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(index4, want4, 8), 0) << "4 bytes asked, 4 written";
    EXPECT_EQ(std::memcmp(index8, want8, 8), 0);
    EXPECT_EQ(std::memcmp(count, wantCount, 8), 0);
    EXPECT_STREQ(shortName, "Mary") << "cut to the buffer and NUL-terminated";
    EXPECT_EQ(shortName[5], 'x');
    EXPECT_STREQ(letter, "S") << "first letter of the sort key Smith Mary Ann";

    // 98 names the entry: reading the same entry again gives the same 8 bytes,
    // another entry other bytes.
    char id2[8];
    VIMAttributeDescriptor again = {98, 8, id2};
    ASSERT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 1, &again), 0);
    EXPECT_EQ(std::memcmp(id, id2, 8), 0);
    VIMPosition next = position;
    uint16_t delivered = 1, more = 1;
    ASSERT_EQ(s.vim.VIMEnumerateAddressBookEntries(book, ZeroPosition(), 0, &next, 1, 1, &again, &delivered, 58, 0, &more), 0);
    EXPECT_NE(std::memcmp(id, id2, 8), 0);
    EXPECT_EQ(more, 0) << "Smithers Waylon is the last entry";
}

TEST(Vim32AddressBook, BadArgumentsAreRefusedWithStatus5) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    VIMAddressBook other = s.Book("VIM_PRIVATE");
    VIMPosition position = ZeroPosition(), foreign = ZeroPosition();
    ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, "Anna Baker", 36, &position, nullptr), 0);
    ASSERT_EQ(s.vim.VIMMatchAddressBook(other, ZeroPosition(), 0, 73, "Person 0000001", 36, &foreign, nullptr), 0);

    char name[64];
    uint64_t value;
    struct Row {
        const char* what;
        VIMAttributeDescriptor descriptor;
        VIMPosition position;
    } rows[] = {
        {"268 in 2 bytes", {268, 2, &value}, position},
        {"269 in 16 bytes", {269, 16, &value}, position},
        {"98 in 4 bytes", {98, 4, &value}, position},
        {"73 in no bytes", {73, 0, name}, position},
        {"no buffer", {73, 64, nullptr}, position},
        {"unknown attribute", {74, 64, name}, position},
        {"zero position", {73, 64, name}, ZeroPosition()},
        {"another book's position", {73, 64, name}, foreign},
    };
    for (const Row& row : rows) {
        VIMAttributeDescriptor d = row.descriptor;
        EXPECT_EQ(s.vim.VIMGetABEntryAttributes(book, row.position, 0, 1, &d), VIM_STATUS_INVALID_ARGUMENT) << row.what;
    }
    uint16_t delivered = 1;
    VIMAttributeDescriptor bad = {268, 2, &value};
    VIMPosition kept = position;
    EXPECT_EQ(s.vim.VIMEnumerateAddressBookEntries(book, ZeroPosition(), 0, &kept, 1, 1, &bad, &delivered, 58, 0, nullptr),
              VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(SamePosition(kept, position)) << "a refused read does not move";
    EXPECT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 53, "ab", 67, &kept, nullptr), VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, "a", 12, &kept, nullptr), VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, "a", 67, &foreign, nullptr), VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(s.vim.VIMMatchAddressBook(book + 99, ZeroPosition(), 0, 73, "a", 67, &kept, nullptr),
              VIM_STATUS_INVALID_ARGUMENT);

    VIMAddressBook none = 0;
    EXPECT_NE(s.vim.VIMOpenAddressBook(s.session, "VIM_NOWHERE", &none), VIM_STATUS_SUCCESS);
    EXPECT_NE(s.vim.VIMOpenAddressBook(s.session + 1, "VIM_PUBLIC", &none), VIM_STATUS_SUCCESS);
}

TEST(Vim32AddressBook, MillionEntryBookReadsAnyEntry) {
    Vim32Session s(R"({"addressBooks": {"": {"generate": 1000000, "prefix": "Big"}}})");
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("");
    VIMPosition position = ZeroPosition();
    ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, "big 0765432", 36, &position, nullptr), 0);
    EntryRead r = Enumerate(s, book, position, 1);
    EXPECT_EQ(r.index, 765432u);
    EXPECT_EQ(r.name, "Big 0765433");
    uint64_t count = 0;
    VIMAttributeDescriptor d = {269, 8, &count};
    ASSERT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 1, &d), 0);
    EXPECT_EQ(count, 1000000u);
}

}  // namespace
