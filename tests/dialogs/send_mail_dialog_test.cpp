// The Send Mail dialog on the real window system (win64 under Wine), used as
// a person uses it through the scripted user: typing and checking names, the
// "No match" message, the Choose Name dialog, the Address Book with Done and
// with Esc, Send and Cancel.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/code_pages.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

class SendMailDialog : public DialogTest {};

// Ten people with names of 110 characters ("P01 aaa..."): typed as "p01;
// p02; ...", the resolved names of all ten take 1118 characters joined, more
// than a field and the options record hold (1023); nine take 1006.
std::string LongName(int person) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "P%02d ", person);
    return prefix + std::string(106, 'a');
}
std::string TenLongNames() {
    std::vector<testing_support::BookEntry> people;
    for (int i = 1; i <= 10; ++i) people.push_back({LongName(i), ""});
    return "{\"VIM_PUBLIC\":" + testing_support::ListedBook(people) + "}";
}
std::string TypedPrefixes(int count) {
    std::string typed;
    for (int i = 1; i <= count; ++i) typed += (i > 1 ? "; p" : "p") + std::string(i < 10 ? "0" : "") + std::to_string(i);
    return typed;
}
std::string TooManyNamesFrom(const std::string& name) {
    return "Too many names: from <" + name +
           "> on, they do not fit in the 1023 characters of the To, Cc or Bcc text. Remove some names.";
}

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
    EXPECT_EQ(Names(destination->recipients[kToNames].list), (Rows{"Mary Ann Smith", "Bob Jones"}));
    EXPECT_EQ(destination->recipients[kToNames].list->resolved, 1);
}

TEST_F(SendMailDialog, TheDialogOpensWithTheDestinationsTextsAndTheFocusInTo) {
    Open();
    destination->recipients[kToNames].text.Set("Bob Jones");
    destination->subject.Set("Quarterly figures");
    destination->message.Set("Please find the report attached.");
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
    destination->subject.Set("Figures");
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
    EXPECT_EQ(Names(destination->recipients[kToNames].list), Rows{"Mary Ann Smith"});
    EXPECT_EQ(Names(destination->recipients[kCcNames].list), Rows{"Bob Jones"});
    EXPECT_STREQ(destination->subject.Text(), "Figures");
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
    EXPECT_EQ(destination->recipients[kToNames].list, nullptr);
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
    ASSERT_NE(destination->recipients[kToNames].list, nullptr);
    ASSERT_NE(destination->recipients[kToNames].list->entry, nullptr);
    EXPECT_STREQ(destination->recipients[kToNames].list->entry->bookName, "VIM_PRIVATE");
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
    EXPECT_EQ(Names(destination->recipients[kToNames].list), Rows{"mary"});
    EXPECT_EQ(destination->recipients[kToNames].list->resolved, 0);
}

TEST_F(SendMailDialog, DoneInTheAddressBookShowsTheChosenListsJoined) {
    Open();
    destination->subject.Set("Figures");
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
    EXPECT_EQ(Names(destination->recipients[kToNames].list), (Rows{"Mary Ann Smith", "John Baker"}));
    EXPECT_EQ(Names(destination->recipients[kCcNames].list), (Rows{"Anna Berg", "Anna Berg"}));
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
    EXPECT_EQ(std::string(destination->subject.Text()), typed.Text(IDC_SUBJECT));
    EXPECT_EQ(std::string(destination->message.Text()), typed.Text(IDC_MESSAGE));
    EXPECT_STREQ(destination->recipients[kToNames].text.Text(), "Bob Jones");
}

// Names that, once resolved, do not fit the field: the user is told, the field
// keeps what was typed (it names the same people), the list keeps all of them,
// and Send does not end the dialog; fewer names then send.
TEST_F(SendMailDialog, ResolvedNamesThatDoNotFitTheFieldAreToldAndKeptWhole) {
    Open(TenLongNames());
    const std::string typed = TypedPrefixes(10);
    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, typed),
                  ui::Click(kSendMail, IDC_CHECK_NAMES),
                  ui::AnswerMessageBox(IDOK),
                  ui::Look(kSendMail),
                  ui::Click(kSendMail, IDCANCEL),
              }),
              UXD_NOT_COMPLETED);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].messageText, TooManyNamesFrom(LongName(10)));
    EXPECT_EQ(Before(3).Text(IDC_TO), typed);
    ASSERT_EQ(CountElements(destination->recipients[kToNames].list), 10u) << "every name stays in the list";
    for (const VIMRecipient* r = destination->recipients[kToNames].list; r; r = r->Next()) EXPECT_EQ(r->resolved, 1);

    // Send is refused the same way; with nine names it sends.
    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, typed),
                  ui::Click(kSendMail, IDOK),
                  ui::AnswerMessageBox(IDOK),
                  ui::Look(kSendMail),
                  ui::SetText(kSendMail, IDC_TO, TypedPrefixes(9)),
                  ui::Click(kSendMail, IDOK),
              }),
              UXD_OK);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    ASSERT_EQ(user->MessageBoxes().size(), 1u);
    EXPECT_EQ(Before(3).Text(IDC_TO), typed);
    EXPECT_EQ(CountElements(destination->recipients[kToNames].list), 9u);
    EXPECT_EQ(std::string(destination->recipients[kToNames].text.Text()).substr(0, 112), LongName(1) + "; ");
}

// Done with chosen names that do not fit a field: the user is told and the
// Address Book stays open with every name; after a Remove, Done hands over.
TEST_F(SendMailDialog, DoneWithChosenNamesThatDoNotFitKeepsTheAddressBookOpen) {
    Open(TenLongNames());
    std::vector<ui::Step> steps = {ui::Click(kSendMail, IDC_ADDRESS_LIST)};
    for (int row = 0; row < 10; ++row) steps.push_back(ui::DoubleClickRow(kAddressBook, IDC_ENTRY_LIST, row));
    const size_t done = steps.size();
    steps.push_back(ui::Click(kAddressBook, IDOK));
    steps.push_back(ui::AnswerMessageBox(IDOK));
    steps.push_back(ui::Look(kAddressBook));
    steps.push_back(ui::SelectRow(kAddressBook, IDC_TO, 9));
    steps.push_back(ui::Click(kAddressBook, IDC_REMOVE));
    steps.push_back(ui::Click(kAddressBook, IDOK));
    steps.push_back(ui::Look(kSendMail));
    steps.push_back(ui::Click(kSendMail, IDCANCEL));
    ShowWhile(steps);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].messageText, TooManyNamesFrom(LongName(10)));
    EXPECT_EQ(Before(done + 2).Rows(IDC_TO).size(), 10u) << "still open, every name there";
    std::string nine;
    for (int i = 1; i <= 9; ++i) nine += (i > 1 ? "; " : "") + LongName(i);
    EXPECT_EQ(Before(done + 6).Text(IDC_TO), nine);
    EXPECT_EQ(CountElements(destination->recipients[kToNames].list), 9u);
}

// Fields read back in the locale of each code page. An edit under Wine limits
// its text in UTF-16 units, so 600 characters of a double-byte code page fit
// the field but take 1200 bytes, more than the record's 1023: the text is
// neither cut nor split, the user is told and the dialog stays open. In a
// single-byte code page the field's limit is the record's.
class SendMailCodePages : public DialogTest, public testing::WithParamInterface<UINT> {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(GetACP(), GetParam()) << "the test runs in the locale of its code page";
        struct Row {
            UINT codePage;
            const char* character;
        };
        const Row rows[] = {
            {932, "\x95\x5C"},  // the trail byte is "\"
            {936, "\xD6\xD0"}, {949, "\xC7\xD1"}, {950, "\xA4\x5C"},
            {1250, "\xB3"},     {1251, "\xE5"},     {1252, "\xE9"},  // narrow letters: the search box
                                                                   // takes more than 39 of them
        };
        for (const Row& row : rows)
            if (row.codePage == GetParam()) character = row.character;
        ASSERT_FALSE(character.empty()) << "no row for code page " << GetParam();
    }
    // `count` times the test's character.
    std::string Repeat(size_t count) const {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += character;
        return text;
    }

    std::string character;  // one character of the code page
};

TEST_P(SendMailCodePages, FieldsAreReadBackWholeOrNotAtAll) {
    auto repeat = [&](size_t count) { return Repeat(count); };
    Open();
    const char kTooLong[] = "This text is longer than its box can keep. Shorten it.";
    if (character.size() == 1) {
        EXPECT_EQ(ShowWhile({ui::SetText(kSendMail, IDC_TO, "bob"), ui::SetText(kSendMail, IDC_SUBJECT, repeat(1100)),
                             ui::Click(kSendMail, IDOK)}),
                  UXD_OK);
        ASSERT_TRUE(user->Finished()) << user->Transcript();
        EXPECT_EQ(std::string(destination->subject.Text()), repeat(1023));
        return;
    }
    const std::string tooLong = repeat(600);
    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, tooLong),
                  ui::Click(kSendMail, IDC_CHECK_NAMES),
                  ui::AnswerMessageBox(IDOK),
                  ui::Look(kSendMail),
                  ui::SetText(kSendMail, IDC_TO, "bob"),
                  ui::SetText(kSendMail, IDC_SUBJECT, tooLong),
                  ui::Click(kSendMail, IDOK),
                  ui::AnswerMessageBox(IDOK),
                  ui::Look(kSendMail),
                  ui::SetText(kSendMail, IDC_SUBJECT, repeat(511)),
                  ui::SetText(kSendMail, IDC_MESSAGE, repeat(14198)),  // 28396 bytes
                  ui::Click(kSendMail, IDOK),
                  ui::AnswerMessageBox(IDOK),
                  ui::Look(kSendMail),
                  ui::SetText(kSendMail, IDC_MESSAGE, repeat(14197)),
                  ui::Click(kSendMail, IDOK),
              }),
              UXD_OK);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes) EXPECT_EQ(box.messageText, kTooLong);
    const ui::DialogState& afterCheck = Before(3);
    EXPECT_EQ(afterCheck.Text(IDC_TO), tooLong) << "not cut, not resolved";
    ASSERT_NE(afterCheck.Control(IDC_TO), nullptr);
    EXPECT_TRUE(afterCheck.Control(IDC_TO)->focused) << "the field to shorten has the focus";
    EXPECT_EQ(Before(8).Text(IDC_SUBJECT), tooLong);
    EXPECT_EQ(Before(13).Text(IDC_MESSAGE), repeat(14198));
    EXPECT_EQ(std::string(destination->subject.Text()), repeat(511)) << "1022 bytes, whole characters";
    EXPECT_EQ(std::string(destination->message.Text()), repeat(14197));
    EXPECT_STREQ(destination->recipients[kToNames].text.Text(), "Bob Jones");
}

// The Address Book's search box holds the beginning of a name (39 bytes): a
// longer text is searched by its first whole characters, never by a cut one.
TEST_P(SendMailCodePages, TheSearchBoxTakesTheBeginningOfALongTextBetweenCharacters) {
    Open("{\"VIM_PUBLIC\":" + testing_support::GeneratedBook(500) + "}");  // more than one window
    ShowWhile({
        ui::Click(kSendMail, IDC_ADDRESS_LIST),
        ui::Focus(kAddressBook, IDC_SEARCH),
        ui::SetText(kAddressBook, IDC_SEARCH, Repeat(45)),
        ui::Look(kAddressBook),
        ui::PressEscape(kAddressBook),
        ui::Click(kSendMail, IDCANCEL),
    });
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    // Texts as the call log quotes them.
    auto quoted = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += c < 0x20 || c > 0x7E ? std::string(hex) : std::string(1, static_cast<char>(c));
        }
        return out;
    };
    // The box takes what fits its width (it does not scroll): more than the
    // search's 39 bytes.
    const std::string shown = Before(3).Text(IDC_SEARCH);
    ASSERT_GT(shown.size(), 39u);
    const std::string searched = "text=\"" + quoted(Repeat(39 / character.size())) + "\"";
    size_t searches = 0;
    for (const std::string& line : mail->CallLinesSinceMark()) {
        // The letter index's matches of "a" to "z" come first.
        if (line.rfind("VIMMatchAddressBook", 0) != 0 || line.find("text=\"" + quoted(character)) == std::string::npos)
            continue;
        ++searches;
        EXPECT_NE(line.find(searched), std::string::npos) << line;
    }
    EXPECT_EQ(searches, 1u);
}

INSTANTIATE_TEST_SUITE_P(CodePages, SendMailCodePages, testing::ValuesIn(testing_support::AllCodePages()),
                         testing_support::CodePageTestName);

}  // namespace
