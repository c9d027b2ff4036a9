// Parsing To, Cc and Bcc texts into lists, merging a fresh parse into the
// current list, and joining a list back into a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recipients/name_resolution.h"
#include "tests/common/code_pages.h"
#include "tests/common/allocation_failures.h"

namespace {

std::vector<std::string> Names(const VIMRecipient* head) {
    std::vector<std::string> names;
    for (; head; head = head->Next()) names.push_back(head->name ? head->name.get() : "<null>");
    return names;
}

VIMRecipient* Parse(const char* text, uint64_t recipientClass = VIM_CLASS_TO) {
    VIMRecipient* list = nullptr;
    EXPECT_EQ(ParseRecipients(nullptr, text, &list, recipientClass), 0);
    return list;
}

// An element that stands for a name resolved earlier.
VIMRecipient* Resolved(const char* entryName) {
    VIMAddressEntry entry{};
    std::strcpy(entry.entryName, entryName);
    return new VIMRecipient(nullptr, VIM_CLASS_TO, entry);
}

TEST(TrimTrailingBlanks, RemovesSpacesOnly) {
    struct Row {
        const char* text;
        const char* left;
    };
    const Row rows[] = {{"abc  ", "abc"}, {"   ", ""}, {"", ""}, {"a b", "a b"}, {"a\t ", "a\t"}, {" a", " a"}};
    for (const Row& row : rows) {
        SCOPED_TRACE('"' + std::string(row.text) + '"');
        char text[16];
        std::strcpy(text, row.text);
        EXPECT_EQ(TrimTrailingBlanks(text), std::strlen(row.left)) << '"' << row.text << '"';
        EXPECT_STREQ(text, row.left);
    }
}

TEST(ParseRecipients, SplitsAtSemicolonsOnly) {
    struct Row {
        const char* text;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"  Smith ;; ;Jones  ", {"Smith", "Jones"}},
        {" ; ;;  ", {}},
        {"", {}},
        {"Smith, John", {"Smith, John"}},
        {"\tSmith\t", {"\tSmith\t"}},
        {"a;b;c", {"a", "b", "c"}},
        {";;Mary Ann Smith;", {"Mary Ann Smith"}},
        {"M\xFCller; \xC9lise", {"M\xFCller", "\xC9lise"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        const std::string before = row.text;
        VIMRecipient* list = Parse(row.text, VIM_CLASS_BCC);
        EXPECT_EQ(Names(list), row.names);
        EXPECT_EQ(before, row.text) << "the text itself is not changed";
        for (VIMRecipient* element = list; element; element = element->Next()) {
            EXPECT_EQ(element->recipientClass, VIM_CLASS_BCC);
            EXPECT_EQ(element->resolved, 0);
            EXPECT_EQ(element->entry, nullptr);
        }
        delete list;
    }
}

// Texts in each code page: only a semicolon or a blank that is a character of
// its own splits or is trimmed. A lead byte takes the byte after it, even a
// ';' or a ' ' (as CharNextA steps); the ideographic space (0x81 0x40 in 932)
// is no blank.
struct CodePageParseRow {
    UINT codePage;
    const char* text;
    std::vector<std::string> names;
};

const std::vector<CodePageParseRow> kCodePageParseRows = {
    {932, " \x83\x5c\x83t\x83g ;\x95\x5c ", {"\x83\x5c\x83t\x83g", "\x95\x5c"}},  // ソフト; 表
    {932, "\x81\x40Tanaka\x81\x40", {"\x81\x40Tanaka\x81\x40"}},
    {932, "a\x81;b", {"a\x81;b"}},
    {932, "ab\x81 ;c", {"ab\x81 ", "c"}},
    {936, "\xd6\xd0\xce\xc4 ;; \x81\x5c", {"\xd6\xd0\xce\xc4", "\x81\x5c"}},  // 中文; 乗
    {936, "x\xfe;y", {"x\xfe;y"}},
    {949, "\xc7\xd1 \xb1\xb9;\x81" "A", {"\xc7\xd1 \xb1\xb9", "\x81" "A"}},  // 한 국; 갂
    {949, "\x81 ;", {"\x81 "}},
    {950, "\xb3\x5c\xa5\x5c ; \xa4\xa4", {"\xb3\x5c\xa5\x5c", "\xa4\xa4"}},  // 許功; 中
    {950, "\xa4;\xa4;", {"\xa4;\xa4;"}},
    {1250, "\xa3ukasz Nowak ;\x8cwi\xea", {"\xa3ukasz Nowak", "\x8cwi\xea"}},
    {1251, "\xce\xf2\xf7\xb8\xf2; \xc8\xe2\xe0\xed\xee\xe2 \xa0", {"\xce\xf2\xf7\xb8\xf2", "\xc8\xe2\xe0\xed\xee\xe2 \xa0"}},
    {1252, "M\xfcller \x81; \xc9lise", {"M\xfcller \x81", "\xc9lise"}},
    {CP_UTF8, " \xe8\xa1\xa8 ;\xc5\x81ukasz", {"\xe8\xa1\xa8", "\xc5\x81ukasz"}},
    {CP_UTF8, "\xe3\x80\x80x\xe3\x80\x80;\xe8\xa1", {"\xe3\x80\x80x\xe3\x80\x80", "\xe8\xa1"}},
};

class ParseRecipientsCodePage : public testing_support::CodePageTest<> {};

TEST_P(ParseRecipientsCodePage, SplitsAndTrimsWholeCharactersOnly) {
    for (const CodePageParseRow& row : RowsOfThisCodePage(kCodePageParseRows)) {
        VIMRecipient* list = Parse(row.text);
        EXPECT_EQ(Names(list), row.names) << "\"" << row.text << "\"";
        delete list;
    }
}

INSTANTIATE_CODE_PAGE_TESTS(ParseRecipientsCodePage, testing_support::AllCodePages);

TEST(ParseRecipients, ANullTextIsRefused) {
    VIMRecipient* list = reinterpret_cast<VIMRecipient*>(0x1);  // must be overwritten
    EXPECT_EQ(ParseRecipients(nullptr, nullptr, &list, VIM_CLASS_TO), 2);
    EXPECT_EQ(list, nullptr);
}

TEST(ParseRecipients, AFailedAllocationLeavesAnEmptyList) {
    ForEachFailingAllocation([](long k) {
        VIMRecipient* list = nullptr;
        int32_t code = -99;
        long made = WithFailingAllocation(k, [&] { code = ParseRecipients(nullptr, "a; b ;c", &list, VIM_CLASS_TO); });
        if (k == 0) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
        } else {
            EXPECT_EQ(code, 2);
            EXPECT_EQ(list, nullptr);
        }
        delete list;
        return made;
    });
}

TEST(MergeRecipientLists, KeepsResolvedElementsWhoseNamesStay) {
    VIMRecipient* current = Resolved("Smith Mary");
    AppendElement(Resolved("Jones Bob"), &current);
    AppendElement(Resolved("Lee Ann"), &current);
    VIMRecipient* const mary = current;
    VIMRecipient* const ann = NthElement(current, 2);

    // Bob is gone from the text, a new name comes between the other two, and
    // the names written back earlier come in another case.
    VIMRecipient* fresh = Parse("LEE ANN; Newcomer; smith mary");
    MergeRecipientLists(&current, &fresh);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(Names(current), (std::vector<std::string>{"Lee Ann", "Newcomer", "Smith Mary"}));
    EXPECT_EQ(current, ann);
    EXPECT_EQ(NthElement(current, 2), mary);
    EXPECT_EQ(NthElement(current, 0)->resolved, 1);
    EXPECT_EQ(NthElement(current, 1)->resolved, 0);
    EXPECT_EQ(NthElement(current, 2)->resolved, 1);
    delete current;
}

TEST(MergeRecipientLists, OneOldElementStandsInForTheFirstOccurrenceOnly) {
    VIMRecipient* current = Resolved("Smith Mary");
    VIMRecipient* fresh = Parse("Smith Mary; SMITH MARY");
    MergeRecipientLists(&current, &fresh);
    ASSERT_EQ(CountElements(current), 2u);
    EXPECT_EQ(current->resolved, 1);
    EXPECT_NE(current->entry, nullptr);
    EXPECT_EQ(current->Next()->resolved, 0);
    EXPECT_STREQ(current->Next()->name.get(), "SMITH MARY");
    delete current;
}

TEST(MergeRecipientLists, EmptyListsOnEitherSide) {
    VIMRecipient* current = nullptr;
    VIMRecipient* fresh = Parse("a; b");
    MergeRecipientLists(&current, &fresh);
    EXPECT_EQ(Names(current), (std::vector<std::string>{"a", "b"}));

    VIMRecipient* none = nullptr;
    MergeRecipientLists(&current, &none);
    EXPECT_EQ(current, nullptr) << "an empty text deletes every element";
}

TEST(MergeRecipientLists, NamesMatchAsLstrcmpiAComparesThem) {
    struct Row {
        const char* resolved;
        const char* typed;
        bool kept;
    };
    const Row rows[] = {
        {"M\xFCller J\xFCrgen", "M\xDCLLER J\xDCRGEN", true},  // letters of code page 1252 fold
        {"Chlo\xE9 Dubois", "CHLO\xC9 DUBOIS", true},
        {"Chlo\xE9 Dubois", "Chloe Dubois", false},  // an accent is not case
        {"\xFF\x80\x81", "\x9F\x80\x81", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.resolved) + " / " + row.typed);
        VIMRecipient* current = Resolved(row.resolved);
        VIMRecipient* fresh = Parse(row.typed);
        MergeRecipientLists(&current, &fresh);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->resolved, row.kept ? 1 : 0);
        delete current;
    }
}

TEST(JoinRecipientNames, SeparatesWithSemicolonAndSpace) {
    char text[kNamesBufferSize];
    std::memset(text, 'x', sizeof text);
    JoinRecipientNames(nullptr, text);
    EXPECT_STREQ(text, "");

    VIMRecipient* list = Parse("Smith Mary;Jones Bob ; Lee");
    JoinRecipientNames(list, text);
    EXPECT_STREQ(text, "Smith Mary; Jones Bob; Lee");

    // An element without a name is skipped, not written as an empty name.
    list->Next()->name.reset();
    JoinRecipientNames(list, text);
    EXPECT_STREQ(text, "Smith Mary; Lee");
    delete list;
}

// A joined text is at most 1023 characters: the longest that the options
// record accepts when the host stores and reopens the destination, and that
// the Send Mail fields read back. A list that does not fit is never written
// shortened: the text stays as it was and the list keeps every element.
TEST(JoinRecipientNames, AListThatDoesNotFitLeavesTheTextAsItWas) {
    const std::string first(1019, 'a');
    struct Row {
        std::vector<std::string> names;
        bool fits;
        int firstBeyond;  // index of the first name that does not fit, -1 for none
    };
    const Row rows[] = {
        {{first, "bb"}, true, -1},            // 1019 + "; " + 2 = 1023 characters
        {{first, "ccc", "dd"}, false, 1},     // 1019 + "; " + 3 = 1024
        {{std::string(1023, 'z')}, true, -1},
        {{"short", std::string(1024, 'z'), "x"}, false, 1},
        {{std::string(1024, 'z')}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names.size());
        VIMRecipient* list = nullptr;
        for (const auto& name : row.names) AppendElement(new VIMRecipient(nullptr, VIM_CLASS_TO, name.c_str()), &list);
        char text[kNamesBufferSize + 8];
        std::memset(text, '#', sizeof text);
        std::strcpy(text, "as typed");
        EXPECT_EQ(JoinRecipientNames(list, text), row.fits);
        std::string joined;
        for (const auto& name : row.names) joined += (joined.empty() ? "" : "; ") + name;
        EXPECT_EQ(std::string(text), row.fits ? joined : "as typed");
        EXPECT_EQ(text[kNamesBufferSize], '#') << "nothing written past the buffer";
        EXPECT_EQ(FirstNameBeyondJoinedText(list),
                  row.firstBeyond < 0 ? nullptr : NthElement(list, static_cast<uint32_t>(row.firstBeyond)));
        EXPECT_EQ(CountElements(list), row.names.size()) << "the list stays whole";
        delete list;
    }
}

}  // namespace
