// The address-book browsing model against the vim32 mail system, on an
// in-memory entry list: whole books and windows, paging at both ends of the
// book, the type-ahead search inside and outside the window, the letter test,
// names shown last word first, the thumb, and the failures of the mail system.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/address_book_state.h"
#include "destination/destination.h"
#include "base/memory.h"
#include "recipients/name_resolution.h"
#include "tests/common/code_pages.h"
#include "tests/common/mail_system.h"
#include "tests/common/memory_list_box.h"

using testing_support::BookEntry;
using testing_support::CountCalls;
using testing_support::GeneratedBook;
using testing_support::ListedBook;
using testing_support::BookSession;

namespace {

// The model on in-memory controls, opened as the dialog opens it.
struct Browser : MemoryBrowser {
    int32_t Open(VIMSession session) {
        int32_t code = state.LoadAddressBook(session);
        if (code == 0) {
            state.FillEntryList();
            state.selectedRow = 0;
        }
        return code;
    }
    void Down(int times = 1) {
        for (int i = 0; i < times; ++i) state.ScrollLineDown();
    }
    void Up(int times = 1) {
        for (int i = 0; i < times; ++i) state.ScrollLineUp();
    }
    std::string Selected() const { return rows.SelectedText(); }
};

// "Person 0000042": the generated book's entry of index 41.
std::string Person(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "Person %07d", index + 1);
    return name;
}

std::string Books(const std::string& publicBook, const std::string& privateBook = "[]") {
    return "{\"VIM_PUBLIC\":" + publicBook + ",\"VIM_PRIVATE\":" + privateBook + "}";
}

std::vector<BookEntry> Named(const std::vector<std::string>& names) {
    std::vector<BookEntry> entries;
    for (const std::string& n : names) entries.push_back({n, ""});
    return entries;
}

// `count` entries "<prefix> 001" and on.
std::vector<BookEntry> Numbered(const std::string& prefix, int count) {
    std::vector<BookEntry> entries;
    for (int i = 1; i <= count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s %03d", prefix.c_str(), i);
        entries.push_back({name, ""});
    }
    return entries;
}

std::vector<BookEntry> Join(std::vector<BookEntry> a, const std::vector<BookEntry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AddressBookLoading, SmallBookIsReadWholeWithThePrivateBookAndClosed) {
    BookSession mail(Books(GeneratedBook(80), ListedBook(Named({"Zed Private"}))));
    ASSERT_TRUE(mail.ok());
    {
        Browser b;
        ASSERT_EQ(b.Open(mail.session()), 0);
        EXPECT_EQ(b.state.wholeBookLoaded, 1u);
        ASSERT_EQ(b.rows.rows.size(), 81u);
        EXPECT_EQ(b.rows.rows[0], Person(0));
        EXPECT_EQ(b.rows.rows[79], Person(79));
        EXPECT_EQ(b.rows.rows[80], "Zed Private");
        EXPECT_EQ(b.state.entryCount, 81u);
        EXPECT_EQ(b.Selected(), Person(0));
        auto calls = mail.CallsSinceMark();
        EXPECT_EQ(CountCalls(calls, "VIMOpenAddressBook"), 2u);
        EXPECT_EQ(CountCalls(calls, "VIMCloseAddressBook"), 2u);
        mail.MarkCalls();
    }
    // The rows outnumber a window now, but both books are closed already: the
    // state must not close a book again when it goes.
    EXPECT_EQ(CountCalls(mail.CallsSinceMark(), "VIMCloseAddressBook"), 0u);
}

TEST(AddressBookLoading, BookOfEightyOneIsBrowsedInWindows) {
    BookSession mail(Books(GeneratedBook(81), ListedBook(Named({"Zed Private"}))));
    ASSERT_TRUE(mail.ok());
    {
        Browser b;
        ASSERT_EQ(b.Open(mail.session()), 0);
        EXPECT_EQ(b.state.wholeBookLoaded, 0u);
        ASSERT_EQ(b.rows.rows.size(), 81u);  // the first window holds all 81
        EXPECT_EQ(b.rows.rows[80], Person(80));
        auto calls = mail.CallsSinceMark();
        EXPECT_EQ(CountCalls(calls, "VIMOpenAddressBook"), 1u);  // no private book
        EXPECT_EQ(CountCalls(calls, "VIMCloseAddressBook"), 0u);

        // Down to the last row inside the window, then one step past it.
        b.Down(80);
        EXPECT_EQ(b.Selected(), Person(80));
        b.Down();
        ASSERT_EQ(b.rows.rows, std::vector<std::string>{Person(80)});
        EXPECT_EQ(b.Selected(), Person(80));
        EXPECT_EQ(b.state.atEnd, 1u);
        mail.MarkCalls();
        b.Down();  // at the end: nothing more is read
        EXPECT_TRUE(mail.CallsSinceMark().empty());
        EXPECT_EQ(b.Selected(), Person(80));
    }
    EXPECT_EQ(CountCalls(mail.CallsSinceMark(), "VIMCloseAddressBook"), 1u);
}

// Opening a large book costs the same calls whatever its size.
TEST(AddressBookLoading, OpeningALargeBookReadsTheIndexTheCountAndOneWindow) {
    std::vector<BookEntry> entries;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        entries = Join(entries, Numbered(std::string(1, letter) + "name", 400));
    BookSession mail(Books(ListedBook(entries)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    auto calls = mail.CallsSinceMark();
    EXPECT_EQ(CountCalls(calls, "VIMMatchAddressBook"), 26u);
    EXPECT_EQ(CountCalls(calls, "VIMEnumerateAddressBookEntries"), 26u + 1u + 81u);
    EXPECT_EQ(b.state.entryCount, 26u * 400u);
    for (int slot = 0; slot < 26; ++slot) EXPECT_EQ(b.state.letterIndex[slot], slot * 400) << slot;
}

TEST(AddressBookPaging, StepsPastEitherEndOfTheWindowReadTheNeighbour) {
    BookSession mail(Books(GeneratedBook(500)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    mail.MarkCalls();
    b.Down(80);  // inside the window: no call
    EXPECT_TRUE(mail.CallsSinceMark().empty());
    EXPECT_EQ(b.Selected(), Person(80));

    b.Down();  // reads the window 80 to 160 and selects index 81, its second row
    ASSERT_EQ(b.rows.rows.size(), 81u);
    EXPECT_EQ(b.rows.rows.front(), Person(80));
    EXPECT_EQ(b.rows.rows.back(), Person(160));
    EXPECT_EQ(b.rows.selection, 1);
    EXPECT_EQ(b.state.selectedIndex, 81);
    EXPECT_EQ(CountCalls(mail.CallsSinceMark(), "VIMEnumerateAddressBookEntries"), 81u);

    b.Up(2);  // to its first row, then past it: the window 0 to 80, index 79
    EXPECT_EQ(b.rows.rows.front(), Person(0));
    EXPECT_EQ(b.rows.rows.back(), Person(80));
    EXPECT_EQ(b.Selected(), Person(79));
    EXPECT_EQ(b.state.selectedIndex, 79);
}

TEST(AddressBookPaging, PageStepsMoveTenRowsAndReadAcrossTheWindow) {
    BookSession mail(Books(GeneratedBook(500)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    EXPECT_EQ(AddressPageStep, 10);
    for (int i = 0; i < 8; ++i) b.state.ScrollPageDown();
    EXPECT_EQ(b.Selected(), Person(80));
    b.state.ScrollPageDown();
    EXPECT_EQ(b.Selected(), Person(90));
    EXPECT_EQ(b.rows.rows.front(), Person(80));
    b.state.ScrollPageUp();
    b.state.ScrollPageUp();
    EXPECT_EQ(b.Selected(), Person(70));
    EXPECT_EQ(b.rows.rows.front(), Person(0));
}

TEST(AddressBookPaging, NearTheEndTheWindowIsAnchoredAndItsFirstEntrySelected) {
    BookSession mail(Books(GeneratedBook(200)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    b.Down(81);  // window 80 to 160
    b.Down(80);  // past its last row: the window 160 to 199 reaches the end
    EXPECT_EQ(b.rows.rows.front(), Person(160));
    EXPECT_EQ(b.rows.rows.back(), Person(199));
    EXPECT_EQ(b.Selected(), Person(160));
    EXPECT_EQ(b.state.atEnd, 1u);
    b.state.ScrollPageDown();
    b.state.ScrollPageDown();
    b.state.ScrollPageDown();
    b.state.ScrollPageDown();
    b.state.ScrollPageDown();
    EXPECT_EQ(b.Selected(), Person(199));  // stops at the last row
}

TEST(AddressBookPaging, AStepUpAtTheBeginningRereadsOnceThenDoesNothing) {
    BookSession mail(Books(GeneratedBook(500)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    mail.MarkCalls();
    b.Up();
    EXPECT_EQ(CountCalls(mail.CallsSinceMark(), "VIMEnumerateAddressBookEntries"), 81u);
    EXPECT_EQ(b.state.atBeginning, 1u);
    EXPECT_EQ(b.rows.rows.front(), Person(0));
    EXPECT_EQ(b.rows.selection, 0);
    mail.MarkCalls();
    b.Up();
    EXPECT_TRUE(mail.CallsSinceMark().empty());
    EXPECT_EQ(b.rows.selection, 0);
    EXPECT_EQ(b.rows.rows.front(), Person(0));
}

// A book where "Abel" entries lie outside the first window: 50 "Aaron", 50
// "Abel", 100 "Baker".
std::string AaronAbelBaker() {
    return Books(ListedBook(Join(Join(Numbered("Aaron", 50), Numbered("Abel", 50)), Numbered("Baker", 100))));
}

TEST(AddressBookSearch, NewWindowSearchStartsTheWindowAtTheMatch) {
    struct Case {
        const char* text;
        const char* match;
        bool stepUpReads;  // a text beginning with "a" marks the book's beginning
    };
    const Case cases[] = {{"Abel 04", "Abel 040", false}, {"aBEL 04", "Abel 040", false}, {"Baker 05", "Baker 050", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BookSession mail(AaronAbelBaker());
        ASSERT_TRUE(mail.ok());
        Browser b;
        ASSERT_EQ(b.Open(mail.session()), 0);
        mail.MarkCalls();
        b.state.ApplySearchText(c.text);
        EXPECT_EQ(b.rows.rows.front(), c.match);
        EXPECT_EQ(b.Selected(), c.match);
        EXPECT_EQ(CountCalls(mail.CallsSinceMark(), "VIMMatchAddressBook"), 1u);

        std::string front = b.rows.rows.front();
        mail.MarkCalls();
        b.Up();
        EXPECT_EQ(!mail.CallsSinceMark().empty(), c.stepUpReads);
        EXPECT_EQ(b.rows.rows.front() != front, c.stepUpReads);
    }
}

TEST(AddressBookSearch, ALetterWithoutEntriesChangesNothing) {
    BookSession mail(AaronAbelBaker());
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    b.Down(3);
    std::vector<std::string> before = b.rows.rows;
    for (const char* text : {"q", "Quinn", "z"}) {
        SCOPED_TRACE(text);
        mail.MarkCalls();
        EXPECT_FALSE(b.state.SearchEntries(text));
        EXPECT_TRUE(mail.CallsSinceMark().empty());
        EXPECT_EQ(b.rows.rows, before);
        EXPECT_EQ(b.Selected(), "Aaron 004");
    }
}

TEST(AddressBookSearch, TypingInsideTheWindowMovesTheSelectionWithoutAnyCall) {
    // A window of 81 entries from "Baker 001"; the letters typed one at a time
    // as the search box reports them.
    std::vector<BookEntry> entries = Join(Numbered("Aaron", 100), Named({"Bach", "Bacon", "Baker", "Ball", "Banks"}));
    entries = Join(entries, Numbered("Barton", 150));
    BookSession mail(Books(ListedBook(entries)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    b.state.ApplySearchText("b");  // outside the first window: reads one
    EXPECT_EQ(b.rows.rows.front(), "Bach");
    struct Step {
        const char* text;
        const char* selected;
    };
    const Step steps[] = {
        {"ba", "Bach"}, {"bak", "Baker"}, {"BAKE", "Baker"}, {"bakex", "Baker"},  // no row has it: stays
        {"bal", "Ball"},                                                           // a new text, not longer
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        mail.MarkCalls();
        b.state.ApplySearchText(s.text);
        EXPECT_TRUE(mail.CallsSinceMark().empty());
        EXPECT_EQ(b.Selected(), s.selected);
        EXPECT_EQ(b.rows.rows.front(), "Bach");
    }
}

TEST(AddressBookSearch, TheWindowSearchExaminesRowsZeroToSeventyNine) {
    BookSession mail(Books(GeneratedBook(500)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    mail.MarkCalls();
    // Row 80 would agree in every character; rows 0 to 79 hold the best
    // agreement at row 79.
    EXPECT_FALSE(b.state.SearchEntries(Person(80).c_str()));
    EXPECT_TRUE(mail.CallsSinceMark().empty());
    EXPECT_EQ(b.rows.selection, 79);
    EXPECT_EQ(b.state.selectedIndex, 79);
}

TEST(AddressBookSearch, ThePrivateBookIsNotSearchedByTypingInASmallBook) {
    BookSession mail(Books(ListedBook(Named({"Adams", "Baker", "Clark"})), ListedBook(Named({"Carter"}))));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    ASSERT_EQ(b.rows.rows, (std::vector<std::string>{"Adams", "Baker", "Clark", "Carter"}));
    mail.MarkCalls();
    b.state.ApplySearchText("Cart");
    EXPECT_EQ(b.Selected(), "Clark");
    EXPECT_TRUE(mail.CallsSinceMark().empty());
}

TEST(AddressBookSearch, ATextBeginningWithADigitIsSearchedWithoutTheLetterTest) {
    std::vector<BookEntry> entries = Join(Named({"3M Sales"}), Numbered("Person", 199));
    BookSession mail(Books(ListedBook(entries)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    b.state.ApplySearchText("Person 150");
    ASSERT_EQ(b.Selected(), "Person 150");
    b.state.ApplySearchText("3M");  // before the window: a new one, at the match
    EXPECT_EQ(b.rows.rows.front(), "3M Sales");
    EXPECT_EQ(b.Selected(), "3M Sales");
    std::vector<std::string> before = b.rows.rows;
    b.state.ApplySearchText("#none");  // matches nothing: the window stays
    EXPECT_EQ(b.rows.rows, before);
    EXPECT_EQ(b.Selected(), "3M Sales");
}

TEST(AddressBookNames, ABookSortedByLastNameIsShownLastWordFirst) {
    struct Case {
        std::vector<BookEntry> entries;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {{{"John Baker", "Baker John"}, {"Cher", ""}, {"Mary Ann Smith", "Smith Mary Ann"}},
         {"Baker, John", "Cher", "Smith, Mary Ann"}},
        {{{"Cher", ""}, {"John Baker", ""}, {"Mary Ann Smith", ""}}, {"Cher", "John Baker", "Mary Ann Smith"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0] + " ...");
        BookSession mail(Books(ListedBook(c.entries)));
        ASSERT_TRUE(mail.ok());
        Browser b;
        ASSERT_EQ(b.Open(mail.session()), 0);
        EXPECT_EQ(b.rows.rows, c.rows);
        // Every other list box shows the entry as stored.
        MemoryListBox chosen;
        for (VIMRecipientName* e = b.state.page.Get(); e; e = e->Next()) b.state.AddEntryLine(&chosen, e->entry);
        EXPECT_EQ(chosen.rows.back(), "Mary Ann Smith");
    }
}

TEST(AddressBookNames, LastNameFirstFormsTheWholeTextOfTheLongestName) {
    struct Case {
        std::string text;
        std::string shown;
    };
    std::string first(511, 'f');
    std::string last(511, 'l');
    const Case cases[] = {
        {"Mary Ann Smith", "Smith, Mary Ann"},
        {"Cher", "Cher"},
        {"Ends with blank ", ", Ends with blank"},
        {" Leading", "Leading, "},
        {"", ""},
        {first + " " + last, last + ", " + first},  // the longest name, 1023 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        char out[kShownNameSize];
        std::memset(out, 'x', sizeof out);
        LastNameFirst(c.text.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.shown);
    }
    char small[6];
    LastNameFirst("Mary Ann Smith", small, sizeof small);
    EXPECT_STREQ(small, "Smith");  // cut to the buffer, never past it
}

TEST(AddressBookNames, CommonPrefixFoldsCaseAndHighBytes) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t n;
    };
    const Case cases[] = {{"Baker", "bAKEr", 5}, {"Bak", "Baker", 3}, {"", "x", 0},
                          {"\xC9t\xE9", "\xC9t\xE9 x", 3}, {"abc", "abd", 2}};
    for (const Case& c : cases) EXPECT_EQ(CommonPrefixLength(c.a, c.b), c.n) << c.a << " / " << c.b;
}

// The type-ahead search, the names shown last word first and the common prefix
// in each code page: a character of two bytes is compared, cut and scanned as
// one, and case is folded as the code page folds it.
struct CodePageSearchRow {
    UINT codePage;
    std::vector<std::string> book;  // UTF-8, as the mail system's configuration holds it
    const char* typed;              // in the code page
    std::string selected;           // UTF-8
};

const std::vector<CodePageSearchRow> kCodePageSearchRows = {
    // 表 and 評 share their lead byte 0x95: typing 表 must not select 評価.
    {932, {"Adams", "\u8a55\u4fa1", "Zed"}, "\x95\x5c", "Adams"},
    {932, {"Adams", "\u8a55\u4fa1", "Zed"}, "\x95]", "\u8a55\u4fa1"},
    {936, {"Adams", "\u76c5", "Zed"}, "\xd6\xd0", "Adams"},          // 中 and 盅
    {949, {"Adams", "\ud560", "Zed"}, "\xc7\xd1", "Adams"},          // 한 and 할
    {950, {"Adams", "\u8a2d", "Zed"}, "\xb3\x5c", "Adams"},          // 許 and 設
    {1250, {"Adams", "\u0141ukasz", "Zed"}, "\xb3", "\u0141ukasz"},  // ł finds Ł
    {1251, {"Adams", "\u0418\u0432\u0430\u043d", "Zed"}, "\xe8", "\u0418\u0432\u0430\u043d"},  // и finds И
    {1252, {"Adams", "\u00c4rger", "Zed"}, "\xe4", "\u00c4rger"},    // ä finds Ä
    {CP_UTF8, {"Adams", "\u8868", "Zed"}, "\xe8\xa1\xa9", "Adams"},  // 表 and 衩 share two bytes
    {CP_UTF8, {"Adams", "\u00c4rger", "Zed"}, "\xc3\xa4", "\u00c4rger"},
};

// A UTF-8 text in the ANSI code page.
std::string InCodePage(const std::string& utf8) {
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> wide(units);
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), units);
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(bytes, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, ansi.data(), bytes, nullptr, nullptr);
    ansi.resize(bytes - 1);
    return ansi;
}

class AddressBookCodePage : public testing_support::CodePageTest<> {};

TEST_P(AddressBookCodePage, TypingSelectsOnlyARowThatSharesWholeCharacters) {
    for (const CodePageSearchRow& row : RowsOfThisCodePage(kCodePageSearchRows)) {
        SCOPED_TRACE(row.typed);
        BookSession mail(Books(ListedBook(Named(row.book))));
        ASSERT_TRUE(mail.ok());
        Browser b;
        ASSERT_EQ(b.Open(mail.session()), 0);
        ASSERT_EQ(b.Selected(), "Adams");
        b.state.ApplySearchText(row.typed);
        EXPECT_EQ(b.Selected(), InCodePage(row.selected));
    }
}

struct CodePageShownRow {
    UINT codePage;
    const char* text;
    size_t outSize;
    const char* shown;
};

const std::vector<CodePageShownRow> kCodePageShownRows = {
    {932, "Tanaka \x95\x5c", kShownNameSize, "\x95\x5c, Tanaka"},
    {932, "a\x81 b", kShownNameSize, "a\x81 b"},  // a lead byte takes the blank after it
    {932, "\x95\x5c \x95\x5c", 6, "\x95\x5c, "},  // the cut falls before the last 表
    {936, "\xd6\xd0\xce\xc4 Li", 5, "Li, "},
    {936, "Li \xd6\xd0\xce\xc4", 4, "\xd6\xd0"},
    {949, "Kim \xc7\xd1\xb1\xb9", 4, "\xc7\xd1"},
    {950, "Chen \xb3\x5c\xa5\x5c", 4, "\xb3\x5c"},
    {1250, "Jan \xa3ukasz", 3, "\xa3u"},
    {1251, "\xc8\xe2\xe0\xed \xce\xf2", kShownNameSize, "\xce\xf2, \xc8\xe2\xe0\xed"},
    {1252, "J\xfcrgen M\xfcller", kShownNameSize, "M\xfcller, J\xfcrgen"},
    {CP_UTF8, "Jan \xc5\x81ukasz", 2, ""},
    {CP_UTF8, "Jan \xe8\xa1\xa8\xe8\xa1\xa8", 5, "\xe8\xa1\xa8"},
};

TEST_P(AddressBookCodePage, NamesAreTurnedAndCutByWholeCharacters) {
    for (const CodePageShownRow& row : RowsOfThisCodePage(kCodePageShownRows)) {
        char out[kShownNameSize + 1];
        std::memset(out, '#', sizeof out);
        LastNameFirst(row.text, out, row.outSize);
        EXPECT_STREQ(out, row.shown) << row.text << " into " << row.outSize << " bytes";
        EXPECT_EQ(out[row.outSize], '#') << "nothing written past the buffer";
    }
}

struct CodePagePrefixRow {
    UINT codePage;
    const char* a;
    const char* b;
    uint32_t length;
};

const std::vector<CodePagePrefixRow> kCodePagePrefixRows = {
    {932, "\x95\x5c", "\x95]", 0},                 // 表 and 評: the same lead byte only
    {932, "Ab\x95\x5c", "aB\x95\x5cx", 4},
    {932, "\x82`", "\x82\x81", 2},                 // full-width A and a
    {936, "\xd6\xd0", "\xd6\xd1", 0},
    {936, "\xa3\xc1", "\xa3\xe1", 2},
    {949, "\xc7\xd1", "\xc7\xd2", 0},
    {949, "\xa3\xc1x", "\xa3\xe1X", 3},
    {950, "\xb3\x5c", "\xb3]", 0},
    {950, "\xa2\xcf", "\xa2\xe9", 2},
    {1250, "\xa3\xf3" "d\x9f", "\xb3\xd3" "D\x8f", 4},  // Łódź and łÓDŹ
    {1251, "\xc8\xe2\xe0\xed", "\xe8\xc2\xc0\xcd", 4},  // Иван and иВАН
    {1252, "\xc4rger", "\xe4RGERLICH", 5},
    {CP_UTF8, "\xc3\x84x", "\xc3\xa4X", 3},
    {CP_UTF8, "\xe8\xa1\xa8", "\xe8\xa1\xa9", 0},
    {CP_UTF8, "\xd0\x98\x80", "\xd0\xb8\x81", 2},  // И and и, then two stray bytes
};

TEST_P(AddressBookCodePage, TheCommonPrefixIsMadeOfWholeCharacters) {
    for (const CodePagePrefixRow& row : RowsOfThisCodePage(kCodePagePrefixRows))
        EXPECT_EQ(CommonPrefixLength(row.a, row.b), row.length) << row.a << " / " << row.b;
}

INSTANTIATE_CODE_PAGE_TESTS(AddressBookCodePage, testing_support::AllCodePages);

TEST(AddressBookThumb, TheThumbShowsWhereTheSelectionLiesInTheBook) {
    struct Case {
        uint32_t entries;
        int32_t selectedIndex;
        int thumb;
    };
    const Case cases[] = {{1000, 0, 0},  {1000, 999, 79}, {1000, 500, 40}, {1000, 1, 1},
                          {1000, 998, 79}, {81, 40, 40},   {81, 80, 79},    {81, 41, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + "/" + std::to_string(c.selectedIndex));
        Browser b;
        b.state.entryCount = c.entries;
        b.state.selectedIndex = c.selectedIndex;
        b.state.UpdateThumb();
        EXPECT_EQ(b.bar.position, c.thumb);
        EXPECT_EQ(b.state.thumbPosition, c.thumb);
    }
    Browser empty;
    empty.state.UpdateThumb();  // an empty book leaves the thumb alone
    EXPECT_EQ(empty.bar.position, -1);
}

TEST(AddressBookThumb, TheThumbFollowsTheSelectionAcrossWindows) {
    BookSession mail(Books(GeneratedBook(1000)));
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    b.Down();
    EXPECT_EQ(b.bar.position, 1);
    b.state.ApplySearchText(Person(999).c_str());
    EXPECT_EQ(b.Selected(), Person(999));
    EXPECT_EQ(b.bar.position, 79);
}

// Failures of the mail system, each in its own process since vim32 counts
// calls over the process.
struct Failure {
    const char* name;
    const char* failures;
    int32_t code;
    size_t rows;
    size_t closedByLoading;  // the book is closed at once when the index fails
    size_t closedInAll;      // every book opened is closed once the state goes
};

void PrintTo(const Failure& f, std::ostream* out) { *out << f.name; }

class AddressBookFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(AddressBookFailure, LoadingReportsTheCodeAndKeepsNothingOpen) {
    const Failure& f = GetParam();
    BookSession mail(Books(GeneratedBook(500)), "NOTES", f.failures);
    ASSERT_TRUE(mail.ok());
    {
        Browser b;
        EXPECT_EQ(b.Open(mail.session()), f.code);
        EXPECT_EQ(b.rows.rows.size(), f.rows);
        EXPECT_EQ(CountCalls(mail.CallsSinceMark(), "VIMCloseAddressBook"), f.closedByLoading);
    }
    EXPECT_EQ(CountCalls(mail.CallsSinceMark(), "VIMCloseAddressBook"), f.closedInAll);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AddressBookFailure,
    ::testing::Values(
        // The book cannot be opened: an empty list and no message.
        Failure{"Open", R"([{"function":"VIMOpenAddressBook","call":1,"status":16}])", 0, 0, 0, 0},
        // A letter's match fails with a status other than 19.
        Failure{"Match", R"([{"function":"VIMMatchAddressBook","call":3,"status":16}])", UXD_VIM_FAILURE, 0, 1,
                1},
        // The read of the matched entry fails.
        Failure{"LetterRead", R"([{"function":"VIMEnumerateAddressBookEntries","call":1,"status":16}])",
                UXD_VIM_FAILURE, 0, 1, 1},
        // The count fails (the one letter 'p' read, then the count).
        Failure{"Count", R"([{"function":"VIMEnumerateAddressBookEntries","call":2,"status":16}])",
                UXD_VIM_FAILURE, 0, 1, 1},
        // The first window's fifth read fails.
        Failure{"FirstWindow", R"([{"function":"VIMEnumerateAddressBookEntries","call":7,"status":16}])",
                UXD_VIM_FAILURE, 0, 0, 1}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(AddressBookFailures, AFailedReadWhileScrollingKeepsTheOldRows) {
    // Loading reads 1 letter entry, the count and 81 entries: call 84 is the
    // first read of the next window.
    BookSession mail(Books(GeneratedBook(500)), "NOTES",
                    R"([{"function":"VIMEnumerateAddressBookEntries","call":84,"status":16}])");
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    b.Down(81);
    EXPECT_EQ(b.state.page.Get(), nullptr);
    EXPECT_EQ(b.rows.rows.size(), 81u);
    EXPECT_EQ(b.rows.rows.front(), Person(0));
    b.Down();  // a later read succeeds
    EXPECT_EQ(b.rows.rows.front(), Person(80));
}

// Loading allocates one element per entry read, then the copies of the first
// and last shown names. An element that cannot be had fails the load with 2
// and leaves no page; a name that cannot be copied only counts as empty.
// LeakSanitizer checks that nothing stays behind.
TEST(AddressBookFailures, EachFailedAllocationWhileLoadingGivesCode2AndLeaksNothing) {
    struct Case {
        const char* name;
        std::string books;
        long entriesRead;
    };
    const Case cases[] = {
        {"windowed", Books(GeneratedBook(100)), 81},
        {"whole, with the private book", Books(GeneratedBook(10), ListedBook(Named({"Ann Private", "Bo Private"}))),
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookSession mail(c.books);
        ASSERT_TRUE(mail.ok());
        for (long k = 1;; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            Browser b;
            FailAllocationAt(k);
            int32_t code = b.Open(mail.session());
            long made = AllocationsCounted();
            FailAllocationAt(0);
            if (made < k) {  // nothing failed any more
                EXPECT_EQ(code, 0);
                EXPECT_GT(k, c.entriesRead);
                break;
            }
            EXPECT_EQ(code, k <= c.entriesRead ? 2 : 0);
            if (code == 2) {
                EXPECT_EQ(b.state.page.Get(), nullptr);
            }
        }
    }
}

// The dialog works on copies of the destination's lists; a copy that cannot
// be had must not leave a working list that Done would hand back short.
TEST(AddressBookFailures, ACopyOfTheListsIsWholeOrNone) {
    ExportJobInfo job{};
    job.structSize = sizeof job;
    VIMDestination destination(nullptr, &job);
    ASSERT_EQ(ParseRecipients(&destination, "Ann; Bob", &destination.recipients[kToNames].list, VIM_CLASS_TO), 0);
    ASSERT_EQ(ParseRecipients(&destination, "Cid", &destination.recipients[kBccNames].list, VIM_CLASS_BCC), 0);
    auto names = [](const VIMRecipient* list) {
        std::vector<std::string> out;
        for (; list; list = list->Next()) out.push_back(list->name.get());
        return out;
    };
    for (long k = 1;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        AddressBookState state(nullptr, &destination);
        FailAllocationAt(k);
        bool copied = state.CopyDestinationLists();
        long made = AllocationsCounted();
        FailAllocationAt(0);
        if (copied) {
            EXPECT_LT(made, k);  // only a whole copy counts as copied
            EXPECT_EQ(names(state.working[kToNames].Get()), (std::vector<std::string>{"Ann", "Bob"}));
            EXPECT_EQ(state.working[kCcNames].Get(), nullptr);
            EXPECT_EQ(names(state.working[kBccNames].Get()), std::vector<std::string>{"Cid"});
            break;
        }
        EXPECT_EQ(state.working[kToNames].Get(), nullptr);
        EXPECT_EQ(state.working[kCcNames].Get(), nullptr);
        EXPECT_EQ(state.working[kBccNames].Get(), nullptr);
        EXPECT_EQ(names(destination.recipients[kToNames].list), (std::vector<std::string>{"Ann", "Bob"}));
    }
}

TEST(AddressBookFailures, ABookThatCannotBeOpenedIgnoresScrollingAndSearching) {
    BookSession mail(Books(GeneratedBook(500)), "NOTES", R"([{"function":"VIMOpenAddressBook","call":1,"status":16}])");
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    mail.MarkCalls();
    b.Down(3);
    b.Up(3);
    b.state.ScrollPageDown();
    b.state.ApplySearchText("Person");
    EXPECT_TRUE(mail.CallsSinceMark().empty());
    EXPECT_TRUE(b.rows.rows.empty());
}

TEST(AddressBookLoading, OnCcMailTheMainBookIsTheUnnamedOneAndThePublicBookFollows) {
    std::string books = "{\"\":" + ListedBook(Named({"Main Person"})) + ",\"VIM_PRIVATE\":" +
                        ListedBook(Named({"Private Person"})) + ",\"VIM_PUBLIC\":" +
                        ListedBook(Named({"Public Person"})) + "}";
    BookSession mail(books, "CCMAIL");
    ASSERT_TRUE(mail.ok());
    Browser b;
    ASSERT_EQ(b.Open(mail.session()), 0);
    EXPECT_EQ(b.rows.rows, (std::vector<std::string>{"Main Person", "Private Person", "Public Person"}));
}

}  // namespace
