// The Address Book dialog on the real window system (win64 under Wine),
// opened from the Send Mail dialog's Address List as a person opens it: the
// Remove button, the selections that the focus clears, double-clicks, the
// search box and its type-ahead message, scrolling a large book, and a book
// that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/address_book_dialog.h"
#include "tests/common/code_pages.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using Selection = std::vector<int>;

class AddressBookDialog : public DialogTest {
protected:
    // Opens the Address Book from an empty Send Mail dialog, follows `steps`
    // in it, and closes both with Esc.
    void Browse(std::vector<ui::Step> steps) {
        std::vector<ui::Step> all = {ui::Click(kSendMail, IDC_ADDRESS_LIST)};
        all.insert(all.end(), steps.begin(), steps.end());
        all.push_back(ui::PressEscape(kAddressBook));
        all.push_back(ui::Click(kSendMail, IDCANCEL));
        ShowWhile(all);
        ASSERT_TRUE(user->Finished()) << user->Transcript();
    }
    // The Address Book as it was before step `step` of the steps given to
    // Browse (the Address List click comes first).
    const ui::DialogState& Book(size_t step) const { return Before(step + 1); }
};

TEST_F(AddressBookDialog, OpensWithTheWholeSmallBookLastNamesFirstAndRemoveDisabled) {
    Open();
    Browse({ui::Look(kAddressBook)});
    const ui::DialogState& book = Book(0);
    EXPECT_EQ(book.Rows(IDC_ENTRY_LIST), kPeopleRows);
    EXPECT_EQ(book.Selected(IDC_ENTRY_LIST), Selection{0});
    EXPECT_FALSE(book.Enabled(IDC_REMOVE));
    EXPECT_EQ(book.Text(IDC_SEARCH), "");
    ASSERT_NE(book.Control(IDC_ENTRY_LIST), nullptr);
    EXPECT_TRUE(book.Control(IDC_ENTRY_LIST)->focused);
    ASSERT_NE(book.Control(IDC_SCROLL), nullptr);
    EXPECT_EQ(book.Control(IDC_SCROLL)->scrollMax, 79);
}

TEST_F(AddressBookDialog, RemoveIsEnabledExactlyWhileAChosenNameIsSelected) {
    Open();
    Browse({
        ui::DoubleClickRow(kAddressBook, IDC_ENTRY_LIST, 4),  // Mary Ann Smith to To
        ui::Look(kAddressBook),                               // added, nothing selected
        ui::SelectRow(kAddressBook, IDC_TO, 0),
        ui::Look(kAddressBook),
        ui::Click(kAddressBook, IDC_REMOVE),
        ui::Look(kAddressBook),
    });
    EXPECT_EQ(Book(1).Rows(IDC_TO), Rows{"Mary Ann Smith"}) << "as stored, not last name first";
    EXPECT_FALSE(Book(1).Enabled(IDC_REMOVE));
    EXPECT_TRUE(Book(3).Enabled(IDC_REMOVE));
    EXPECT_TRUE(Book(3).Selected(IDC_ENTRY_LIST).empty()) << "the focus in 800 cleared 300";
    EXPECT_TRUE(Book(5).Rows(IDC_TO).empty());
    EXPECT_FALSE(Book(5).Enabled(IDC_REMOVE));
}

TEST_F(AddressBookDialog, TheFocusInOneListClearsTheOthersAndRemoveActsOnIt) {
    Open();
    destination->recipients[kToNames].text.Set("bob");
    destination->recipients[kCcNames].text.Set("mary");
    destination->recipients[kBccNames].text.Set("anna");
    Browse({
        ui::SelectRow(kAddressBook, IDC_TO, 0),
        ui::SelectRow(kAddressBook, IDC_BCC, 0),
        ui::SelectRow(kAddressBook, IDC_CC, 0),
        ui::Look(kAddressBook),
        ui::Click(kAddressBook, IDC_REMOVE),
        ui::Look(kAddressBook),
    });
    const ui::DialogState& focused = Book(3);
    EXPECT_TRUE(focused.Selected(IDC_ENTRY_LIST).empty());
    EXPECT_TRUE(focused.Selected(IDC_TO).empty());
    EXPECT_TRUE(focused.Selected(IDC_BCC).empty());
    EXPECT_EQ(focused.Selected(IDC_CC), Selection{0});
    const ui::DialogState& removed = Book(5);
    EXPECT_EQ(removed.Rows(IDC_TO), Rows{"bob"});
    EXPECT_TRUE(removed.Rows(IDC_CC).empty());
    EXPECT_EQ(removed.Rows(IDC_BCC), Rows{"anna"});
    // Esc: the destination keeps its lists.
    EXPECT_EQ(Names(destination->recipients[kCcNames].list), Rows{"mary"});
}

TEST_F(AddressBookDialog, ADoubleClickAddsToToWhicheverListHadTheFocus) {
    Open();
    destination->recipients[kCcNames].text.Set("mary");
    Browse({
        ui::SelectRow(kAddressBook, IDC_CC, 0),
        ui::DoubleClickRow(kAddressBook, IDC_ENTRY_LIST, 2),
        ui::Look(kAddressBook),
    });
    EXPECT_EQ(Book(2).Rows(IDC_TO), Rows{"Bob Jones"});
    EXPECT_EQ(Book(2).Rows(IDC_CC), Rows{"mary"});
}

// What the search box holds is only seen while the box keeps the focus, and
// another program on the display that opens a window takes it for a moment:
// the box then empties itself, as it must. So these tests check what survives
// that (the selection, an empty box after leaving it) and record the text that
// the dialog itself puts into the box.
std::vector<std::string> replacedTexts;
HHOOK replaceHook = nullptr;
LRESULT CALLBACK WatchSearchBox(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == EM_REPLACESEL && GetDlgCtrlID(message->hwnd) == IDC_SEARCH)
        replacedTexts.push_back(reinterpret_cast<const char*>(message->lParam));
    return CallNextHookEx(replaceHook, code, wParam, lParam);
}

TEST_F(AddressBookDialog, TypingSelectsTheBestRowAndLeavingTheBoxEmptiesIt) {
    Open();
    Browse({
        ui::Focus(kAddressBook, IDC_SEARCH),
        ui::SetText(kAddressBook, IDC_SEARCH, "jo"),
        ui::Look(kAddressBook),
        ui::Focus(kAddressBook, IDC_ENTRY_LIST),
        ui::Look(kAddressBook),
        ui::Focus(kAddressBook, IDC_SEARCH),
        ui::SetText(kAddressBook, IDC_SEARCH, "l"),  // a new search, not one extending "jo"
        ui::Look(kAddressBook),
    });
    EXPECT_EQ(Book(2).Selected(IDC_ENTRY_LIST), Selection{2});  // Jones, Bob
    EXPECT_EQ(Book(4).Text(IDC_SEARCH), "");
    EXPECT_EQ(Book(4).Selected(IDC_ENTRY_LIST), Selection{2});
    EXPECT_EQ(Book(7).Selected(IDC_ENTRY_LIST), Selection{3});  // Lind, Carl
}

TEST_F(AddressBookDialog, TheTypeAheadMessagePutsOneLowerCaseLetterInTheSearchBox) {
    Open();
    replacedTexts.clear();
    replaceHook = SetWindowsHookExA(WH_CALLWNDPROC, WatchSearchBox, nullptr, GetCurrentThreadId());
    Browse({
        ui::PostMessageTo(kAddressBook, ui::kDialogItself, kTypeAheadMessage, 'S', 0),
        ui::Look(kAddressBook),
    });
    UnhookWindowsHookEx(replaceHook);
    EXPECT_EQ(replacedTexts, Rows{"s"});
    const ui::DialogState& book = Book(1);
    EXPECT_EQ(book.Selected(IDC_ENTRY_LIST), Selection{4});  // Smith, Mary Ann
    ASSERT_NE(book.Control(IDC_SEARCH), nullptr);
    EXPECT_TRUE(book.Control(IDC_SEARCH)->focused);
}

// The type-ahead byte is folded as the code page folds it when it is a
// character by itself; a lead byte, which is no character alone, stays as it is.
struct CodePageTypeAheadRow {
    UINT codePage;
    unsigned char typed;
    const char* put;
};

const std::vector<CodePageTypeAheadRow> kCodePageTypeAheadRows = {
    {932, 'S', "s"},     {932, 0x95, "\x95"},  {932, 0xB1, "\xb1"},  // a lead byte; half-width katakana
    {936, 'Q', "q"},     {936, 0xD6, "\xd6"},  {949, 'K', "k"},       {949, 0xC7, "\xc7"},
    {950, 'C', "c"},     {950, 0xB3, "\xb3"},  {1250, 0xA3, "\xb3"},  // Ł
    {1251, 0xC8, "\xe8"}, {1252, 0xC4, "\xe4"}, {1252, 'S', "s"},      // И, Ä
};

class AddressBookDialogCodePage : public testing_support::CodePageTest<AddressBookDialog> {};

TEST_P(AddressBookDialogCodePage, TheTypeAheadCharacterIsFoldedAsTheCodePageFoldsIt) {
    const std::vector<CodePageTypeAheadRow> rows = RowsOfThisCodePage(kCodePageTypeAheadRows);
    std::vector<ui::Step> steps;
    Rows expected;
    for (const CodePageTypeAheadRow& row : rows) {
        steps.push_back(ui::PostMessageTo(kAddressBook, ui::kDialogItself, kTypeAheadMessage, row.typed, 0));
        steps.push_back(ui::Look(kAddressBook));
        expected.push_back(row.put);
    }
    Open();
    replacedTexts.clear();
    replaceHook = SetWindowsHookExA(WH_CALLWNDPROC, WatchSearchBox, nullptr, GetCurrentThreadId());
    Browse(steps);
    UnhookWindowsHookEx(replaceHook);
    EXPECT_EQ(replacedTexts, expected);
}

INSTANTIATE_CODE_PAGE_TESTS(AddressBookDialogCodePage, testing_support::AllCodePages);

TEST_F(AddressBookDialog, ScrollingALargeBookReadsTheNextWindowAndMovesTheThumb) {
    Open("{\"VIM_PUBLIC\":" + testing_support::GeneratedBook(500) + "}");
    std::vector<ui::Step> steps;
    for (int i = 0; i < 8; ++i) steps.push_back(ui::Scroll(kAddressBook, IDC_SCROLL, SB_PAGEDOWN));
    steps.push_back(ui::Look(kAddressBook));                               // 8: row 80
    steps.push_back(ui::Scroll(kAddressBook, IDC_SCROLL, SB_LINEDOWN));    // 9
    steps.push_back(ui::Look(kAddressBook));                               // 10: next window
    steps.push_back(ui::Scroll(kAddressBook, IDC_SCROLL, SB_THUMBTRACK, 70));
    steps.push_back(ui::Look(kAddressBook));                               // 12: dragging does nothing
    Browse(steps);
    EXPECT_EQ(Book(8).Rows(IDC_ENTRY_LIST).size(), 81u);
    EXPECT_EQ(Book(8).Selected(IDC_ENTRY_LIST), Selection{80});
    const ui::DialogState& next = Book(10);
    ASSERT_EQ(next.Rows(IDC_ENTRY_LIST).size(), 81u);
    EXPECT_EQ(next.Rows(IDC_ENTRY_LIST).front(), "Person 0000081");
    EXPECT_EQ(next.Selected(IDC_ENTRY_LIST), Selection{1});
    ASSERT_NE(next.Control(IDC_SCROLL), nullptr);
    int thumb = next.Control(IDC_SCROLL)->scrollPos;
    EXPECT_EQ(thumb, 40 - static_cast<int>((250 - 81) * 80.0 / 500));
    EXPECT_EQ(Book(12).Rows(IDC_ENTRY_LIST), next.Rows(IDC_ENTRY_LIST));
    EXPECT_EQ(Book(12).Selected(IDC_ENTRY_LIST), Selection{1});
}

TEST_F(AddressBookDialog, ABookThatCannotBeReadIsReportedAndTheFieldsStay) {
    Open(PeopleBooks(), R"([{"function":"VIMMatchAddressBook","call":1,"status":16}])");
    ShowWhile({
        ui::SetText(kSendMail, IDC_TO, "bob"),
        ui::Click(kSendMail, IDC_ADDRESS_LIST),
        ui::AnswerMessageBox(IDOK),
        ui::Look(kSendMail),
        ui::Click(kSendMail, IDCANCEL),
    });
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].messageText, "Cannot get the address book");
    EXPECT_EQ(boxes[0].messageBoxIcon, 0u);
    EXPECT_EQ(Before(3).Text(IDC_TO), "bob");
    EXPECT_EQ(Names(destination->recipients[kToNames].list), Rows{"bob"});
}

}  // namespace
