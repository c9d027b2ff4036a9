// The Choose Name dialog and the "No match" message on the real window system
// (win64 under Wine), driven by the scripted user: what the user sees, and
// which entry each way of choosing settles on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recipients/choose_name_dialog.h"
#include "recipients/name_resolution.h"
#include "resources/resource.h"
#include "tests/common/destination_fixture.h"
#include "tests/ui/scripted_user.h"

namespace {

using Rows = std::vector<std::string>;
// Puts a recipient that fits several address book entries before a scripted user and checks both
// what appeared on screen and what the recipient holds afterwards. The fixture fills the fake
// books, and Resolve adds the recipient to the destination's To list and runs ResolveRecipient
// while the steps are played. A hook on the thread notes in okButtonStates how the OK button is
// pressed and released. Two tests leave out that route and call the dialog directly.
const char kCaption[] = "Check name:  Smith Mary";

// Records the BM_SETSTATE messages that the OK button of a dialog receives.
std::vector<WPARAM> okButtonStates;
HHOOK stateHook = nullptr;
// The system calls this before a sent message reaches its window. A hook procedure gets no context
// argument, so the states and the hook handle are globals. Testing code first keeps lParam from
// being read when it may not be used.
LRESULT CALLBACK WatchOkButton(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == BM_SETSTATE && GetDlgCtrlID(message->hwnd) == IDOK)
        okButtonStates.push_back(message->wParam);
    return CallNextHookEx(stateHook, code, wParam, lParam);
}

class ChooseNameDialog : public DestinationTest {
protected:
    void SetUp() override {
        UI_SKIP_WITHOUT_DISPLAY();
        DestinationTest::SetUp();
        // The same name in both books: two lines with the same text.
        fake->books["VIM_PUBLIC"] = {{"Jones Bob"}, {"Smith Mary"}};
        fake->books["VIM_PRIVATE"] = {{"Smith Mary"}};
        okButtonStates.clear();
        stateHook = SetWindowsHookExA(WH_CALLWNDPROC, WatchOkButton, nullptr, GetCurrentThreadId());
    }
    void TearDown() override {
        if (stateHook) UnhookWindowsHookEx(stateHook);
        stateHook = nullptr;
        if (destination) DestinationTest::TearDown();
    }
    // Resolves "Smith Mary" interactively while the user follows `steps`.
    int32_t Resolve(std::vector<ui::Step> steps, ui::ScriptedUser** userOut = nullptr) {
        recipient = new VIMRecipient(destination, VIM_CLASS_TO, "Smith Mary");
        AppendElement(recipient, &destination->recipients[kToNames].list);
        user = std::make_unique<ui::ScriptedUser>(std::move(steps));
        int32_t code = -99;
        user->Run([&] { code = ResolveRecipient(recipient, destination->vim.Session(), 1, nullptr); });
        if (userOut) *userOut = user.get();
        return code;
    }

    VIMRecipient* recipient = nullptr;
    std::unique_ptr<ui::ScriptedUser> user;
};

TEST_F(ChooseNameDialog, EnterAtOnceChoosesTheFirstLine) {
    EXPECT_EQ(Resolve({ui::PressEnter(kCaption)}), 0);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const auto appeared = user->Appeared();
    ASSERT_EQ(appeared.size(), 1u);
    const ui::DialogState& dialog = appeared[0];
    EXPECT_EQ(dialog.caption, kCaption);
    EXPECT_EQ(dialog.Rows(IDC_ENTRY_LIST), (Rows{"Smith Mary", "Smith Mary"}))
        << "two candidates with the same text give two lines";
    // The first line is selected from the start, which is why Enter alone is enough to choose it.
    EXPECT_EQ(dialog.Selected(IDC_ENTRY_LIST), (std::vector<int>{0}));
    ASSERT_NE(dialog.Control(IDC_ENTRY_LIST), nullptr);
    EXPECT_TRUE(dialog.Control(IDC_ENTRY_LIST)->focused);
    ASSERT_NE(recipient->entry, nullptr);
    EXPECT_STREQ(recipient->entry->bookName, "VIM_PUBLIC") << "the first line is the first candidate";
    EXPECT_EQ(recipient->resolved, 1);
    EXPECT_TRUE(okButtonStates.empty()) << "Enter does not flash the button";
}

TEST_F(ChooseNameDialog, ADoubleClickChoosesItsLineAndFlashesOk) {
    EXPECT_EQ(Resolve({ui::DoubleClickRow(kCaption, IDC_ENTRY_LIST, 1)}), 0);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    ASSERT_NE(recipient->entry, nullptr);
    EXPECT_STREQ(recipient->entry->bookName, "VIM_PRIVATE") << "the index tells the equal lines apart";
    // BM_SETSTATE with 1 draws the button pressed, with 0 released.
    EXPECT_EQ(okButtonStates, (std::vector<WPARAM>{1, 0})) << "pressed, then released";
}

TEST_F(ChooseNameDialog, CancelAndOkWithoutSelectionLeaveTheNameUnresolved) {
    struct Row {
        const char* what;
        std::vector<ui::Step> steps;
    };
    const Row rows[] = {
        {"Cancel", {ui::Click(kCaption, IDCANCEL)}},
        {"Esc", {ui::PressEscape(kCaption)}},
        {"OK without a line",
         {ui::PostMessageTo(kCaption, IDC_ENTRY_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0),
          ui::Click(kCaption, IDOK)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Resolve(row.steps), 6);
        EXPECT_TRUE(user->Finished()) << user->Transcript();
        EXPECT_EQ(recipient->entry, nullptr);
        EXPECT_EQ(recipient->resolved, 0);
    }
    EXPECT_EQ(ResolveRecipientList(destination, &destination->recipients[kToNames].list, 0, nullptr), 6);
    EXPECT_EQ(destination->recipients[kToNames].list, nullptr) << "the unsettled names are dropped";
}

TEST_F(ChooseNameDialog, LinesFollowTheOrderOfTheBooks) {
    fake->books[""] = {{"Smith Mary (main book)"}};
    fake->books["VIM_PUBLIC"] = {{"Smith Mary (public)"}};
    fake->books["VIM_PRIVATE"] = {{"Smith Mary (private)"}};
    struct Row {
        uint32_t ccMail;
        Rows rows;
    };
    // Without the flag the main book, kept under the empty name, is not offered at all. With it,
    // that book comes first and the private one goes before the public one.
    const Row rows[] = {
        {0, {"Smith Mary (public)", "Smith Mary (private)"}},
        {1, {"Smith Mary (main book)", "Smith Mary (private)", "Smith Mary (public)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("cc:Mail flag " + std::to_string(row.ccMail));
        CcMailFlag = row.ccMail;
        EXPECT_EQ(Resolve({ui::Click(kCaption, IDCANCEL)}), 6);
        // Resolve makes a new scripted user each time, so this counts the windows of this row
        // alone.
        ASSERT_EQ(user->Appeared().size(), 1u) << user->Transcript();
        EXPECT_EQ(user->Appeared()[0].Rows(IDC_ENTRY_LIST), row.rows);
    }
}

// A name that more entries begin with than the dialog offers: the user is told
// so first, then chooses among the first kMostCandidates, the last one too.
TEST_F(ChooseNameDialog, MoreMatchesThanOfferedAreToldThenTheFirstOnesOffered) {
    fake->books["VIM_PUBLIC"].clear();
    for (uint32_t i = 0; i < kMostCandidates + 50; ++i) {
        char name[32];
        // Padded to four digits, so the number in a name is its place in the book, from 0000 up to
        // fifty more than are offered.
        std::snprintf(name, sizeof name, "Smith Mary %04u", i);
        fake->books["VIM_PUBLIC"].push_back({name});
    }
    const int last = static_cast<int>(kMostCandidates) - 1;
    EXPECT_EQ(Resolve({ui::AnswerMessageBox(IDOK), ui::SelectRow(kCaption, IDC_ENTRY_LIST, last),
                       ui::Click(kCaption, IDOK)}),
              0);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].messageText,
              "More names begin with <Smith Mary> than can be listed: only the first ones are offered. Type a "
              "longer name to narrow them.");
    EXPECT_EQ(boxes[0].messageBoxIcon, static_cast<UINT>(MB_ICONINFORMATION));
    const auto appeared = user->Appeared();
    // The message box counts as a window that appeared, so it is the first and the dialog the
    // second.
    ASSERT_EQ(appeared.size(), 2u) << user->Transcript();
    EXPECT_EQ(appeared[1].caption, kCaption);
    EXPECT_EQ(appeared[1].Rows(IDC_ENTRY_LIST).size(), kMostCandidates);
    ASSERT_NE(recipient->entry, nullptr);
    // The last line offered is kMostCandidates - 1, so this name holds for a limit of 1000 and
    // must change with it.
    EXPECT_STREQ(recipient->entry->entryName, "Smith Mary 0999");
    // Attributes are fetched only for the entries offered, not for the fifty beyond them.
    EXPECT_EQ(fake_vim::CallsOf("VIMGetABEntryAttributes"), static_cast<int>(kMostCandidates));
}

TEST_F(ChooseNameDialog, TheDialogComesInTheRecipientsLanguage) {
    destination->localeId = 1031;
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the "fe" of "fen" would join \xFC.
    EXPECT_EQ(Resolve({ui::Click("Namen pr\xFC" "fen:", IDCANCEL)}), 6);
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const ui::DialogState dialog = user->Appeared().at(0);
    EXPECT_EQ(dialog.caption, "Namen pr\xFC" "fen: Smith Mary");
    EXPECT_EQ(dialog.Rows(IDC_ENTRY_LIST), (Rows{"Smith Mary", "Smith Mary"}));
    EXPECT_NE(dialog.Text(IDCANCEL), "Cancel") << "the German template's button";
}

TEST_F(ChooseNameDialog, ADisplayNameIsShownInsteadOfTheEntryName) {
    // Zeroed, so the second entry has an empty display name and its line falls back to the entry
    // name.
    VIMAddressEntry first{}, second{};
    std::strcpy(first.entryName, "Smith Mary");
    std::strcpy(first.displayName, "Mary Smith (Sales)");
    std::strcpy(second.entryName, "Smith Maryanne");
    VIMRecipientName* candidates = new VIMRecipientName(first);
    AppendElement(new VIMRecipientName(second), &candidates);
    // 99 is no line of this list, so the later check for 1 shows that the dialog wrote the index.
    int16_t selection = 99;
    INT_PTR result = 0;
    ui::ScriptedUser user({ui::SelectRow("Check name:  smith", IDC_ENTRY_LIST, 1), ui::Click("Check name:  smith", IDOK)});
    user.Run([&] { result = ShowChooseNameDialog(nullptr, "smith", candidates, 1033, &selection); });
    EXPECT_TRUE(user.Finished()) << user.Transcript();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(user.Appeared().at(0).Rows(IDC_ENTRY_LIST), (Rows{"Mary Smith (Sales)", "Smith Maryanne"}));
    delete candidates;
}

TEST_F(ChooseNameDialog, WithoutParameterBlockTheDialogEndsAtOnce) {
    HINSTANCE module = RMGetResDLLInstance(ResourceSession(), 1033);
    ASSERT_NE(module, nullptr);
    // No scripted user is at work here, so a dialog that stayed open would hang the test. The
    // value passed to EndDialog comes back as the result.
    EXPECT_EQ(DialogBoxParamA(module, "CHOOSENAME", nullptr, ChooseNameDlgProc, 0), kChooseNameNoParams);
}

TEST_F(ChooseNameDialog, NoMatchIsShownInAMessageBox) {
    recipient = new VIMRecipient(destination, VIM_CLASS_TO, "Nobody");
    AppendElement(recipient, &destination->recipients[kToNames].list);
    ui::ScriptedUser user({ui::AnswerMessageBox(IDOK)});
    int32_t code = -99;
    user.Run([&] { code = ResolveRecipient(recipient, destination->vim.Session(), 1, nullptr); });
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(user.Finished()) << user.Transcript();
    const auto boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].messageText, "No match could be found for <Nobody>.");
    EXPECT_EQ(boxes[0].messageBoxIcon, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(boxes[0].messageBoxButtons, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[0].caption, "Error") << "no caption given: the system's default, in Wine's locale";
}

}  // namespace
