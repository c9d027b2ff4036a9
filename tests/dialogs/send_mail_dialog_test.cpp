// The Send Mail dialog on the real window system (win64 under Wine), used as
// a person uses it through the scripted user: typing and checking names, the
// "No match" message, the Choose Name dialog, the Address Book with Done and
// with Esc, Send and Cancel.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/dialogs/dialog_fixture.h"

namespace {

class SendMailDialog : public DialogTest {};

TEST_F(SendMailDialog, CheckNamesResolvesTheTypedNamesAndTidiesTheField) {
    Open();
    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, "  mary ;; bob ; ;"),
                  ui::Click(kSendMail, IDC_CHECK_NAMES),
                  ui::Look(kSendMail),
                  ui::Click(kSendMail, IDCANCEL),
              }),
              UXD_NOT_COMPLETED);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    EXPECT_EQ(Before(2).Text(IDC_TO), "Mary Ann Smith; Bob Jones");
    EXPECT_TRUE(user->MessageBoxes().empty());
    // Cancel ends the dialog, but the lists stay resolved.
    EXPECT_EQ(Names(destination->toList), (Rows{"Mary Ann Smith", "Bob Jones"}));
    EXPECT_EQ(destination->toList->resolved, 1);
}

TEST_F(SendMailDialog, TheDialogOpensWithTheDestinationsTextsAndTheFocusInTo) {
    Open();
    lstrcpyA(destination->toText, "Bob Jones");
    lstrcpyA(destination->subjectText, "Quarterly figures");
    lstrcpyA(destination->messageText, "Please find the report attached.");
    ShowWhile({ui::Click(kSendMail, IDCANCEL)});
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const ui::DialogState shown = user->Appeared().at(0);
    EXPECT_EQ(shown.Text(IDC_TO), "Bob Jones");
    EXPECT_EQ(shown.Text(IDC_SUBJECT), "Quarterly figures");
    EXPECT_EQ(shown.Text(IDC_MESSAGE), "Please find the report attached.");
    ASSERT_NE(shown.Control(IDC_TO), nullptr);
    EXPECT_TRUE(shown.Control(IDC_TO)->focused);
}

TEST_F(SendMailDialog, AnEmptyToFieldIsRefusedOnlyBySend) {
    Open();
    EXPECT_EQ(ShowWhile({
                  ui::Click(kSendMail, IDC_CHECK_NAMES),  // no message
                  ui::Click(kSendMail, IDOK),
                  ui::AnswerMessageBox(IDOK),
                  ui::Look(kSendMail),                    // still open
                  ui::Click(kSendMail, IDCANCEL),
              }),
              UXD_NOT_COMPLETED);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].messageText, "A name must be given in the To box.");
    EXPECT_EQ(boxes[0].messageBoxIcon, static_cast<UINT>(MB_ICONHAND));
}

TEST_F(SendMailDialog, ANameWithoutMatchIsReportedAndRemovedAndTheSecondSendSearchesNothingAgain) {
    Open();
    lstrcpyA(destination->subjectText, "Figures");
    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, "mary"),
                  ui::SetText(kSendMail, IDC_CC, "nobody; bob"),
                  ui::Click(kSendMail, IDOK),
                  ui::AnswerMessageBox(IDOK),
                  ui::Look(kSendMail),
                  ui::Click(kSendMail, IDOK),
              }),
              UXD_OK);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].messageText, "No match could be found for <nobody>.");
    const ui::DialogState& after = Before(4);
    EXPECT_EQ(after.Text(IDC_TO), "Mary Ann Smith");
    EXPECT_EQ(after.Text(IDC_CC), "Bob Jones");
    EXPECT_EQ(Names(destination->toList), Rows{"Mary Ann Smith"});
    EXPECT_EQ(Names(destination->ccList), Rows{"Bob Jones"});
    EXPECT_STREQ(destination->subjectText, "Figures");
    // The second Send found every name resolved: no name that the first one
    // wrote back was searched.
    size_t matchesOfMary = 0;
    for (const std::string& line : mail->CallLinesSinceMark()) {
        if (line.rfind("VIMMatchAddressBook", 0) != 0) continue;
        EXPECT_EQ(line.find("Mary Ann Smith"), std::string::npos) << line;
        EXPECT_EQ(line.find("Bob Jones"), std::string::npos) << line;
        matchesOfMary += line.find("\"mary\"") != std::string::npos;
    }
    EXPECT_GT(matchesOfMary, 0u);
}

TEST_F(SendMailDialog, CancellingChooseNameLeavesTheFieldsAsTypedAndTheLaterFieldsUnchecked) {
    Open();
    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, "john"),
                  ui::SetText(kSendMail, IDC_CC, "nobody"),
                  ui::SetText(kSendMail, IDC_BCC, " bob "),
                  ui::Click(kSendMail, IDC_CHECK_NAMES),
                  ui::Click("Check name:  john", IDCANCEL),
                  ui::Look(kSendMail),
                  ui::Click(kSendMail, IDCANCEL),
              }),
              UXD_NOT_COMPLETED);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const ui::DialogState& after = Before(5);
    EXPECT_EQ(after.Text(IDC_TO), "john");
    EXPECT_EQ(after.Text(IDC_CC), "nobody");
    EXPECT_EQ(after.Text(IDC_BCC), " bob ");
    EXPECT_TRUE(user->MessageBoxes().empty()) << "Cc was not checked";
    EXPECT_EQ(destination->toList, nullptr);
}

TEST_F(SendMailDialog, ChoosingTheSecondCandidateTakesItsEntry) {
    Open();
    ShowWhile({
        ui::SetText(kSendMail, IDC_TO, "john"),
        ui::Click(kSendMail, IDC_CHECK_NAMES),
        ui::SelectRow("Check name:  john", IDC_ENTRY_LIST, 1),
        ui::Click("Check name:  john", IDOK),
        ui::Look(kSendMail),
        ui::Click(kSendMail, IDCANCEL),
    });
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    EXPECT_EQ(Before(4).Text(IDC_TO), "John Baker");
    ASSERT_NE(destination->toList, nullptr);
    ASSERT_NE(destination->toList->entry, nullptr);
    EXPECT_STREQ(destination->toList->entry->bookName, "VIM_PRIVATE");
}

TEST_F(SendMailDialog, EscInTheAddressBookLeavesTheTidiedTextsAndTheLists) {
    Open();
    ShowWhile({
        ui::SetText(kSendMail, IDC_TO, " mary ;; "),
        ui::Click(kSendMail, IDC_ADDRESS_LIST),
        ui::DoubleClickRow(kAddressBook, IDC_ENTRY_LIST, 0),
        ui::PressEscape(kAddressBook),
        ui::Look(kSendMail),
        ui::Click(kSendMail, IDCANCEL),
    });
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    EXPECT_EQ(Before(4).Text(IDC_TO), "mary");  // tidied, not resolved
    EXPECT_EQ(Names(destination->toList), Rows{"mary"});
    EXPECT_EQ(destination->toList->resolved, 0);
}

TEST_F(SendMailDialog, DoneInTheAddressBookShowsTheChosenListsJoined) {
    Open();
    lstrcpyA(destination->subjectText, "Figures");
    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, "mary"),
                  ui::Click(kSendMail, IDC_ADDRESS_LIST),
                  ui::DoubleClickRow(kAddressBook, IDC_ENTRY_LIST, 0),  // John Baker to To
                  ui::SelectRow(kAddressBook, IDC_ENTRY_LIST, 1),       // Anna Berg
                  ui::Click(kAddressBook, IDC_ADD_CC),
                  ui::Click(kAddressBook, IDC_ADD_CC),                  // twice: two recipients
                  ui::Click(kAddressBook, IDOK),
                  ui::Look(kSendMail),
                  ui::Click(kSendMail, IDOK),
              }),
              UXD_OK);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const ui::DialogState book = user->Appeared().at(1);
    EXPECT_EQ(book.caption, kAddressBook);
    EXPECT_EQ(book.Rows(IDC_ENTRY_LIST), kPeopleRows);
    EXPECT_EQ(book.Rows(IDC_TO), Rows{"mary"}) << "the destination's list, copied";
    const ui::DialogState& after = Before(7);
    EXPECT_EQ(after.Text(IDC_TO), "mary; John Baker");
    EXPECT_EQ(after.Text(IDC_CC), "Anna Berg; Anna Berg");
    // Send resolved "mary"; the entries taken from the book were not searched.
    EXPECT_EQ(Names(destination->toList), (Rows{"Mary Ann Smith", "John Baker"}));
    EXPECT_EQ(Names(destination->ccList), (Rows{"Anna Berg", "Anna Berg"}));
    for (const std::string& line : mail->CallLinesSinceMark()) {
        if (line.rfind("VIMMatchAddressBook", 0) != 0) continue;
        EXPECT_EQ(line.find("Anna"), std::string::npos) << line;
    }
}

// Each field takes no more than the options record holds of its text (1023
// characters, the message 28395): what the user sees is what is sent.
TEST_F(SendMailDialog, TheFieldsTakeNoMoreThanTheRecordHolds) {
    Open();
    struct Row {
        int field;
        size_t limit;
    };
    const Row rows[] = {{IDC_TO, 1023}, {IDC_CC, 1023}, {IDC_BCC, 1023}, {IDC_SUBJECT, 1023}, {IDC_MESSAGE, 28395}};
    std::vector<ui::Step> steps;
    for (const Row& row : rows) steps.push_back(ui::SetText(kSendMail, row.field, std::string(row.limit + 80, 'b')));
    steps.push_back(ui::Look(kSendMail));
    steps.push_back(ui::SetText(kSendMail, IDC_TO, "bob"));
    steps.push_back(ui::SetText(kSendMail, IDC_CC, ""));
    steps.push_back(ui::SetText(kSendMail, IDC_BCC, ""));
    steps.push_back(ui::Click(kSendMail, IDOK));
    EXPECT_EQ(ShowWhile(steps), UXD_OK);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const ui::DialogState& typed = Before(std::size(rows));  // the Look step
    for (const Row& row : rows) EXPECT_EQ(typed.Text(row.field), std::string(row.limit, 'b')) << "field " << row.field;
    EXPECT_EQ(std::string(destination->subjectText), typed.Text(IDC_SUBJECT));
    EXPECT_EQ(std::string(destination->messageText), typed.Text(IDC_MESSAGE));
    EXPECT_STREQ(destination->toText, "Bob Jones");
}

}  // namespace
