// The scripted user against its own two dialogs ("Driver Test" opens "Inner
// Test") and against message boxes: every step must arrive as the user's
// action would, and what it reports must be what was on the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/common/test_support.h"
#include "tests/ui/driver_dialogs.h"
#include "tests/ui/scripted_user.h"

namespace {

using ui_fixture::DriverLog;
using ui_fixture::ShowDriverDialog;
using Events = std::vector<std::string>;

// Passed as a Target, this text matches by the beginning of a caption; compared with a snapshot's
// caption, it must be the whole text. The question box's caption "Driver Question" does not begin
// with it, so steps for the dialog cannot hit that box.
const char kDriver[] = "Driver Test";
const char kInner[] = "Inner Test";

// Holds what the dialog's caller got back and what the dialog procedure logged, so a test can
// check both sides of a script.
struct Outcome {
    // The start value is neither a button id nor the -1 of a dialog that could not be made, so an
    // action that never ran shows up as -2.
    INT_PTR result = -2;
    Events events;
};

// Run comes back only after the modal dialog has closed, so the log is complete when it is copied.
// Each call starts a new log, which keeps the events of two runs with the same user apart. The
// user is taken by reference because the tests read its snapshots and failure text afterwards.
Outcome RunDriverDialog(ui::ScriptedUser& user, bool innerEndsInInit = false) {
    Outcome outcome;
    DriverLog log;
    log.innerEndsInInit = innerEndsInInit;
    user.Run([&] { outcome.result = ShowDriverDialog(log); });
    outcome.events = log.events;
    return outcome;
}

// A short watchdog for scripts that are meant to go wrong.
ui::Options Impatient() {
    ui::Options options;
    // Thirty ticks at the default period of 10 ms. With the default of 10000 ms, each script that
    // has to wait for the watchdog would hold the suite up for ten seconds.
    options.watchdogMs = 300;
    return options;
}

// Each row plays a script on a new dialog and compares the whole event list, so a notification
// that is missing, doubled or out of order fails just as a wrong text does.
TEST(ScriptedUserSteps, EachStepArrivesAsTheUsersAction) {
    UI_SKIP_WITHOUT_DISPLAY();
    // In the events, 101, 103 and 108 are the ids of IDC_DRIVER_NAME, IDC_DRIVER_ROWS and
    // IDC_DRIVER_MANY. SetText gives one "change" for the whole text, while Type gives one per
    // character and adds to what is there: "Li" and then "m" log L, Li, Lim. "Montgomery" arrives
    // as the eight characters "Montgome" because of the edit's limit.
    struct Row {
        const char* name;
        // The arrow-key row starts with SelectRow because keys go to the focused control, and this
        // dialog opens with the focus in the name edit. From row 0, down, down and up give 1, 2,
        // 1.
        std::vector<ui::Step> steps;
        // A script without a closing click relies on its last step to end the dialog: the double
        // click alone makes it return 1001.
        INT_PTR result;
        // Scrolling adds up over the steps: a line down gives 1, a page down adds 5 and gives 6,
        // and the thumb goes straight to 9. Each is followed by its own "end scroll". An empty
        // name leaves two spaces in "ok  check=0".
        Events events;
    } rows[] = {
        {"typing, then OK",
         {ui::SetText(kDriver, IDC_DRIVER_NAME, "Smith"), ui::Click(kDriver, IDOK)},
         IDOK,
         {"change 101 Smith", "ok Smith check=0 many="}},
        {"typing is cut at the edit's limit",
         {ui::SetText(kDriver, IDC_DRIVER_NAME, "Montgomery"), ui::Click(kDriver, IDOK)},
         IDOK,
         {"change 101 Montgome", "ok Montgome check=0 many="}},
        {"typing replaces the earlier text",
         {ui::SetText(kDriver, IDC_DRIVER_NAME, "Smith"), ui::SetText(kDriver, IDC_DRIVER_NAME, "Li"),
          ui::Click(kDriver, IDOK)},
         IDOK,
         {"change 101 Smith", "change 101 Li", "ok Li check=0 many="}},
        {"typing key by key",
         {ui::Type(kDriver, IDC_DRIVER_NAME, "Li"), ui::Type(kDriver, IDC_DRIVER_NAME, "m"), ui::Click(kDriver, IDOK)},
         IDOK,
         {"change 101 L", "change 101 Li", "change 101 Lim", "ok Lim check=0 many="}},
        {"Esc cancels", {ui::PressEscape(kDriver)}, IDCANCEL, {}},
        {"the beginning of a caption names the dialog", {ui::Click("Driver", IDCANCEL)}, IDCANCEL, {}},
        {"the arrow keys move through a list box",
         {ui::SelectRow(kDriver, IDC_DRIVER_ROWS, 0), ui::PressKey(kDriver, VK_DOWN), ui::PressKey(kDriver, VK_DOWN),
          ui::PressKey(kDriver, VK_UP), ui::Click(kDriver, IDOK)},
         IDOK,
         {"select 103 0 Alpha", "select 103 1 Beta", "select 103 2 Gamma", "select 103 1 Beta", "ok  check=0 many="}},
        {"scrolling a scroll bar",
         {ui::Scroll(kDriver, IDC_DRIVER_SCROLL, SB_LINEDOWN), ui::Scroll(kDriver, IDC_DRIVER_SCROLL, SB_PAGEDOWN),
          ui::Scroll(kDriver, IDC_DRIVER_SCROLL, SB_THUMBPOSITION, 9), ui::PressEscape(kDriver)},
         IDCANCEL,
         {"scroll 1", "end scroll", "scroll 6", "end scroll", "scroll 9", "end scroll"}},
        {"Enter in an edit presses the default button",
         {ui::Focus(kDriver, IDC_DRIVER_NAME), ui::PressEnter(kDriver)},
         IDOK,
         {"ok  check=0 many="}},
        {"a click on a row selects it",
         {ui::SelectRow(kDriver, IDC_DRIVER_ROWS, 2), ui::Click(kDriver, IDOK)},
         IDOK,
         {"select 103 2 Gamma", "ok  check=0 many="}},
        {"a double click selects the row and is told",
         {ui::DoubleClickRow(kDriver, IDC_DRIVER_ROWS, 1)},
         1001,
         {"select 103 1 Beta", "dblclk 103 1 Beta"}},
        {"a click in an extended-selection list selects only that row",
         {ui::SelectRow(kDriver, IDC_DRIVER_MANY, 0), ui::SelectRow(kDriver, IDC_DRIVER_MANY, 2),
          ui::Click(kDriver, IDOK)},
         IDOK,
         {"select 108 0", "select 108 2", "ok  check=0 many=2"}},
        {"a click on a check box checks it",
         {ui::Click(kDriver, IDC_DRIVER_REMEMBER), ui::Click(kDriver, IDOK)},
         IDOK,
         {"ok  check=1 many="}},
        {"a posted message reaches the dialog",
         {ui::PostMessageTo(kDriver, ui::kDialogItself, WM_COMMAND, IDCANCEL, 0)},
         IDCANCEL,
         {}},
        {"a dialog named by its controls",
         {ui::SetText(ui::Target::WithControls({IDC_DRIVER_NAME, IDC_DRIVER_ROWS}), IDC_DRIVER_NAME, "Ng"),
          ui::Click(ui::Target::Any(), IDOK)},
         IDOK,
         {"change 101 Ng", "ok Ng check=0 many="}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A user keeps its place in the script and its snapshots, so each row needs a new one.
        ui::ScriptedUser user(row.steps);
        Outcome outcome = RunDriverDialog(user);
        // EXPECT rather than ASSERT: after a failed row the result and events are still compared,
        // and the remaining rows still run.
        EXPECT_TRUE(user.Finished()) << user.Transcript();
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.events, row.events);
    }
}

TEST(ScriptedUserSteps, ADialogWithoutCaptionIsNamedByTheEmptyCaptionOrItsControls) {
    UI_SKIP_WITHOUT_DISPLAY();
    // IDOK alone would also fit the driver dialog, so the third target rules that one out by its
    // name edit. The other two need no exclusion: an empty caption, or a control id that belongs
    // to the bare dialog.
    for (ui::Target bare : {ui::Target(""), ui::Target::WithControls({IDC_BARE_TEXT, IDOK}),
                            ui::Target::WithControls({IDOK}, {IDC_DRIVER_NAME})}) {
        SCOPED_TRACE(bare.Describe());
        ui::ScriptedUser user({ui::SetText(bare, IDC_BARE_TEXT, "Hi"), ui::Click(bare, IDOK)});
        DriverLog log;
        // Differs from IDOK, so the check below cannot pass unless the dialog really returned it.
        INT_PTR result = 0;
        user.Run([&] { result = ui_fixture::ShowBareDialog(log); });
        EXPECT_TRUE(user.Finished()) << user.Transcript();
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(log.events, (Events{"bare Hi"}));
        // at() throws when nothing was seen, where an index would read past the end of the vector.
        EXPECT_EQ(user.Appeared().at(0).caption, "");
    }
}

// Goes three levels deep and back. OK with an empty name opens the message box, its answer leads
// back to the inner dialog, which is still open, and the second OK closes that one and frees the
// outer dialog for the last two steps.
TEST(ScriptedUserNesting, StepsFollowTheDialogsAsTheyOpenAndClose) {
    UI_SKIP_WITHOUT_DISPLAY();
    ui::ScriptedUser user({
        ui::Click(kDriver, IDC_DRIVER_INNER),
        ui::Click(kInner, IDOK),  // empty name: the inner dialog complains
        ui::AnswerMessageBox(IDOK),
        ui::SetText(kInner, IDC_INNER_NAME, "Jones"),
        ui::Click(kInner, IDOK),
        ui::SetText(kDriver, IDC_DRIVER_NAME, "Smith"),
        ui::Click(kDriver, IDOK),
    });
    Outcome outcome = RunDriverDialog(user);
    ASSERT_TRUE(user.Finished()) << user.Transcript();
    EXPECT_EQ(outcome.result, IDOK);
    // The refused first OK leaves no event. "inner 1" is the inner dialog's result, IDOK, as the
    // outer dialog received it.
    EXPECT_EQ(outcome.events, (Events{"inner name Jones", "inner 1", "change 101 Smith", "ok Smith check=0 many="}));

    std::vector<ui::DialogState> appeared = user.Appeared();
    // Must stop the test on a wrong count, because the checks below index three elements.
    ASSERT_EQ(appeared.size(), 3u) << user.Transcript();
    EXPECT_EQ(appeared[0].caption, kDriver);
    EXPECT_EQ(appeared[0].depth, 0);
    EXPECT_EQ(appeared[1].caption, kInner);
    // Depth counts the dialogs open underneath: 0 for the driver dialog, 1 for the inner one and 2
    // for the message box on top of both.
    EXPECT_EQ(appeared[1].depth, 1);
    EXPECT_TRUE(appeared[2].isMessageBox);
    // The box has the same caption as the dialog that opened it, so isMessageBox is what tells the
    // two apart.
    EXPECT_EQ(appeared[2].caption, kInner);
    EXPECT_EQ(appeared[2].messageText, "Type a name first.");
    EXPECT_EQ(appeared[2].messageBoxIcon, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(appeared[2].messageBoxButtons, static_cast<UINT>(MB_OK));
    EXPECT_EQ(appeared[2].depth, 2);
    EXPECT_FALSE(appeared[0].isMessageBox || appeared[1].isMessageBox);
}

TEST(ScriptedUserNesting, AStepForTheOuterDialogWaitsWhileTheInnerIsOpen) {
    UI_SKIP_WITHOUT_DISPLAY();
    // The outer dialog is disabled under the inner one: its Cancel cannot be
    // clicked, so the watchdog ends the inner dialog and then the outer one.
    ui::ScriptedUser user({ui::Click(kDriver, IDC_DRIVER_INNER), ui::Click(kDriver, IDCANCEL)}, Impatient());
    Outcome outcome = RunDriverDialog(user);
    EXPECT_FALSE(user.Finished());
    // The click that opened the inner dialog counts as done; the waiting Cancel does not.
    EXPECT_EQ(user.StepsDone(), 1u) << user.Transcript();
    EXPECT_NE(user.Failure().find("watchdog"), std::string::npos) << user.Failure();
    // The failure must name the dialog that was in the way, not the one the waiting step was meant
    // for.
    EXPECT_NE(user.Failure().find(kInner), std::string::npos) << user.Failure();
    // This is the same value that the scripted Cancel would give, so the step count above is what
    // proves that the click never happened.
    EXPECT_EQ(outcome.result, IDCANCEL);
    // 2 is IDCANCEL: the outer dialog sees the ended inner one as cancelled and goes on until it
    // is ended too.
    EXPECT_EQ(outcome.events, (Events{"inner 2"}));
}

// A dialog that ends itself during initialization is gone before a tick can find it, so its
// snapshot has to come from its destruction.
TEST(ScriptedUserNesting, ADialogThatClosesBeforeItIsShownIsStillReported) {
    UI_SKIP_WITHOUT_DISPLAY();
    ui::ScriptedUser user({ui::Click(kDriver, IDC_DRIVER_INNER), ui::Click(kDriver, IDCANCEL)});
    Outcome outcome = RunDriverDialog(user, /*innerEndsInInit=*/true);
    ASSERT_TRUE(user.Finished()) << user.Transcript();
    // 7 is the inner dialog's own result, which shows that it closed itself and was not cancelled
    // by the driver.
    EXPECT_EQ(outcome.events, (Events{"inner 7"}));
    std::vector<ui::DialogState> appeared = user.Appeared();
    ASSERT_EQ(appeared.size(), 2u) << user.Transcript();
    EXPECT_EQ(appeared[1].event, ui::DialogState::Event::Vanished);
    EXPECT_EQ(appeared[1].caption, kInner);
    // A vanished dialog takes a number in the order of appearance like any other.
    EXPECT_EQ(appeared[1].dialog, 2);
    // The snapshot has to be taken while the child windows still exist; later in the destruction
    // the list of controls would be empty.
    EXPECT_NE(appeared[1].Control(IDC_INNER_NAME), nullptr);
}

// The first OK closes the dialog with one of three steps left. That makes Finished false for the
// moment but must not count as a lasting failure, since the second run completes the script.
TEST(ScriptedUserNesting, ASecondRunGoesOnWithTheStepsLeft) {
    UI_SKIP_WITHOUT_DISPLAY();
    ui::ScriptedUser user({ui::SetText(kDriver, IDC_DRIVER_NAME, "One"), ui::Click(kDriver, IDOK),
                           ui::PressEscape(kDriver)});
    Outcome first = RunDriverDialog(user);
    EXPECT_EQ(first.result, IDOK);
    EXPECT_EQ(user.StepsDone(), 2u);
    EXPECT_FALSE(user.Finished());
    Outcome second = RunDriverDialog(user);
    EXPECT_EQ(second.result, IDCANCEL);
    EXPECT_TRUE(user.Finished()) << user.Transcript();
    std::vector<ui::DialogState> appeared = user.Appeared();
    ASSERT_EQ(appeared.size(), 2u);
    // Dialog numbers go on across runs instead of starting again at 1.
    EXPECT_EQ(appeared[1].dialog, 2);
    EXPECT_EQ(appeared[1].Text(IDC_DRIVER_NAME), "");  // a new dialog, not the first one again
}

// A step's effect can be checked only in a later snapshot, because its own is taken before it
// acts. The two Look steps are there to show the state after the steps before them.
TEST(ScriptedUserSees, TheDialogAsItAppearedAndBeforeEachStep) {
    UI_SKIP_WITHOUT_DISPLAY();
    ui::ScriptedUser user({
        ui::SetText(kDriver, IDC_DRIVER_NAME, "abc"),
        ui::SelectRow(kDriver, IDC_DRIVER_ROWS, 1),
        ui::Click(kDriver, IDC_DRIVER_REMEMBER),
        ui::Focus(kDriver, IDC_DRIVER_MANY),
        ui::Scroll(kDriver, IDC_DRIVER_SCROLL, SB_THUMBPOSITION, 4),
        ui::Look(kDriver),
        ui::Focus(kDriver, IDC_DRIVER_NAME),
        ui::PressKey(kDriver, VK_TAB),
        ui::Look(kDriver),
        ui::Click(kDriver, IDCANCEL),
    });
    RunDriverDialog(user);
    ASSERT_TRUE(user.Finished()) << user.Transcript();
    const std::vector<ui::DialogState>& seen = user.Seen();
    ASSERT_EQ(seen.size(), 11u) << user.Transcript();  // appeared, then one before each step

    const ui::DialogState& first = seen[0];
    EXPECT_EQ(first.event, ui::DialogState::Event::Appeared);
    EXPECT_EQ(first.caption, kDriver);
    EXPECT_FALSE(first.isMessageBox);
    EXPECT_EQ(first.Text(IDC_DRIVER_NAME), "");
    EXPECT_EQ(first.Text(IDC_DRIVER_FIXED), "fixed");
    EXPECT_EQ(first.Text(IDOK), "OK");
    EXPECT_EQ(first.Rows(IDC_DRIVER_ROWS), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(first.Selected(IDC_DRIVER_ROWS).empty());
    EXPECT_TRUE(first.Enabled(IDC_DRIVER_INNER));
    EXPECT_FALSE(first.Enabled(IDC_DRIVER_DISABLED));
    ASSERT_NE(first.Control(IDC_DRIVER_REMEMBER), nullptr);
    EXPECT_EQ(first.Control(IDC_DRIVER_REMEMBER)->check, BST_UNCHECKED);
    // The later checks on the focus rest on this starting point.
    EXPECT_EQ(first.Focused(), IDC_DRIVER_NAME);
    EXPECT_EQ(first.Control(IDC_DRIVER_SCROLL)->scrollMax, 10);
    EXPECT_EQ(first.Control(999), nullptr);
    // A missing control gives a readable text, so a wrong id shows in the assertion message and
    // does not crash the test.
    EXPECT_EQ(first.Text(999), "<no control 999>");

    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].event, ui::DialogState::Event::BeforeStep);
        // Snapshot 0 is the appearance, so snapshot i belongs to step i - 1: seen[6] was taken
        // before step 5, the first Look.
        EXPECT_EQ(seen[i].step, static_cast<int>(i - 1));
        EXPECT_EQ(seen[i].dialog, 1);
    }
    EXPECT_EQ(seen[1].Text(IDC_DRIVER_NAME), "");  // before the typing
    EXPECT_EQ(seen[2].Text(IDC_DRIVER_NAME), "abc");
    const ui::DialogState& look = seen[6];
    // Guards the index: if a step is added above without moving it, this fails before the state
    // checks mislead.
    EXPECT_EQ(look.stepText, "Look(\"Driver Test\")");
    EXPECT_EQ(look.Selected(IDC_DRIVER_ROWS), (std::vector<int>{1}));
    EXPECT_EQ(look.Control(IDC_DRIVER_REMEMBER)->check, BST_CHECKED);
    // SelectRow had put the focus in the other list. The Focus step moved it here, and the
    // scrolling after that did not take it away.
    EXPECT_EQ(look.Focused(), IDC_DRIVER_MANY);
    EXPECT_EQ(look.Control(IDC_DRIVER_SCROLL)->scrollPos, 4);
    // IDC_DRIVER_FIXED is read-only but still a tab stop.
    EXPECT_EQ(seen[9].Focused(), IDC_DRIVER_FIXED);  // Tab from the name goes on to the next tab stop
}

// The three ways of entering a password must all deliver the real text to the dialog while
// snapshots and transcript hide it.
TEST(ScriptedUserSees, APasswordAsMarksAndNeverInTheTranscript) {
    UI_SKIP_WITHOUT_DISPLAY();
    struct Row {
        const char* name;
        ui::Step typing;
    } rows[] = {
        {"set as text", ui::SetText(kInner, IDC_INNER_SECRET, "s3cret")},
        {"set as a password", ui::SetPassword(kInner, IDC_INNER_SECRET, "s3cret")},
        {"typed", ui::Type(kInner, IDC_INNER_SECRET, "s3cret")},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui::ScriptedUser user({
            ui::Click(kDriver, IDC_DRIVER_INNER),
            ui::SetText(kInner, IDC_INNER_NAME, "Jones"),
            row.typing,
            ui::Look(kInner),
            ui::Click(kInner, IDOK),
            ui::Click(kDriver, IDCANCEL),
        });
        Outcome outcome = RunDriverDialog(user);
        ASSERT_TRUE(user.Finished()) << user.Transcript();
        // The dialog got the real characters. The secret is logged once even when it is typed key
        // by key, unlike the name edit of the driver dialog, which logs every change.
        EXPECT_EQ(outcome.events, (Events{"inner name Jones", "inner secret s3cret", "inner 1"}));
        // The order is: driver appeared, before the click, inner appeared, before the name, before
        // the secret, before Look. Windows delivers WM_TIMER only when no posted message is
        // waiting, so all six typed characters are in the edit by then.
        const ui::DialogState& look = user.Seen().at(5);  // appeared twice, then four steps
        ASSERT_EQ(look.stepText, "Look(\"Inner Test\")");
        ASSERT_NE(look.Control(IDC_INNER_SECRET), nullptr);
        EXPECT_TRUE(look.Control(IDC_INNER_SECRET)->password);
        // One mark for each of the six characters: the length shows, the text does not.
        EXPECT_EQ(look.Text(IDC_INNER_SECRET), "******");
        EXPECT_EQ(user.Transcript().find("s3cret"), std::string::npos);
    }
}

// Each box is built from a known style, and the driver has to work out icon and buttons again from
// the window alone.
TEST(ScriptedUserSees, MessageBoxesWithTheirTextIconAndButtons) {
    UI_SKIP_WITHOUT_DISPLAY();
    struct Row {
        UINT style;
        // 0 for a box without an icon, as in the MB_RETRYCANCEL row.
        UINT icon;
        UINT buttons;
        // Also what MessageBoxA must return. The Esc row expects IDCANCEL and uses a box with a
        // Cancel button, since Esc does nothing in a plain Yes/No box.
        int answer;
        bool escape;  // answer with Esc instead of a click
    } rows[] = {
        {MB_OK | MB_ICONHAND, MB_ICONHAND, MB_OK, IDOK, false},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, MB_ICONEXCLAMATION, MB_OKCANCEL, IDCANCEL, false},
        {MB_OKCANCEL | MB_ICONASTERISK, MB_ICONASTERISK, MB_OKCANCEL, IDCANCEL, true},
        {MB_YESNO | MB_ICONQUESTION, MB_ICONQUESTION, MB_YESNO, IDNO, false},
        {MB_YESNOCANCEL | MB_ICONASTERISK, MB_ICONASTERISK, MB_YESNOCANCEL, IDYES, false},
        {MB_RETRYCANCEL, 0, MB_RETRYCANCEL, IDRETRY, false},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, MB_ICONHAND, MB_ABORTRETRYIGNORE, IDIGNORE, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("style " + std::to_string(row.style));
        // The number makes the text differ from row to row: MB_OK with MB_ICONHAND gives "Message
        // 16", MB_YESNO with MB_ICONQUESTION gives "Message 36".
        std::string text = "Message " + std::to_string(row.style);
        ui::Target box = ui::Target::MessageBoxCaption("Box Caption");
        ui::ScriptedUser user({row.escape ? ui::PressEscape(box) : ui::AnswerMessageBox(box, row.answer)});
        // 0 is what MessageBoxA returns when it fails, and no row expects it.
        int answer = 0;
        user.Run([&] { answer = MessageBoxA(nullptr, text.c_str(), "Box Caption", row.style); });
        EXPECT_TRUE(user.Finished()) << user.Transcript();
        EXPECT_EQ(answer, row.answer);
        std::vector<ui::DialogState> boxes = user.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << user.Transcript();
        EXPECT_EQ(boxes[0].caption, "Box Caption");
        EXPECT_EQ(boxes[0].messageText, text);
        EXPECT_EQ(boxes[0].messageBoxIcon, row.icon);
        EXPECT_EQ(boxes[0].messageBoxButtons, row.buttons);
    }
}

TEST(ScriptedUserSees, AQuestionThatADialogAsks) {
    UI_SKIP_WITHOUT_DISPLAY();
    ui::ScriptedUser user({
        ui::SetText(kDriver, IDC_DRIVER_NAME, "Ann"),
        ui::Click(kDriver, IDC_DRIVER_ASK),
        ui::AnswerMessageBox("Driver Question", IDNO),
        ui::SetText(kDriver, IDC_DRIVER_NAME, "Bo"),
        ui::Click(kDriver, IDC_DRIVER_ASK),
        ui::AnswerMessageBox(IDYES),
        ui::Click(kDriver, IDCANCEL),
    });
    Outcome outcome = RunDriverDialog(user);
    ASSERT_TRUE(user.Finished()) << user.Transcript();
    // 7 is IDNO and 6 is IDYES. Neither answer closes the dialog, which is why the script can ask
    // twice and then cancel.
    EXPECT_EQ(outcome.events, (Events{"change 101 Ann", "answer 7", "change 101 Bo", "answer 6"}));
    std::vector<ui::DialogState> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].messageText, "Keep Ann?");
    // The second question carries the new name, so the snapshot was read from the new box and not
    // kept from the first.
    EXPECT_EQ(boxes[1].messageText, "Keep Bo?");
    EXPECT_EQ(boxes[0].caption, "Driver Question");
    EXPECT_EQ(boxes[0].messageBoxIcon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(boxes[0].messageBoxButtons, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(boxes[0].depth, 1);
}

TEST(ScriptedUserFailures, AWrongScriptEndsTheDialogInsteadOfHanging) {
    UI_SKIP_WITHOUT_DISPLAY();
    // Two kinds of mistake: a target that never matches waits for the watchdog, while a step that
    // reaches its dialog but cannot be done there gives its own reason. Row 3 of a list with rows
    // 0 to 2 is past the end. An empty caption must match only a dialog without one, although
    // every text begins with the empty string.
    struct Row {
        const char* name;
        std::vector<ui::Step> steps;
        // A part of the failure text, enough to tell the reasons apart without fixing the full
        // wording.
        const char* failure;
    } rows[] = {
        {"a dialog that never appears", {ui::Click("No Such Dialog", IDOK)}, "watchdog"},
        {"an exact caption that is only the beginning", {ui::Click(ui::Target::ExactCaption("Driver"), IDOK)},
         "watchdog"},
        {"the empty caption of a dialog that has one", {ui::Click("", IDOK)}, "watchdog"},
        {"a control that the dialog should not have",
         {ui::Click(ui::Target::WithControls({IDC_DRIVER_NAME}, {IDC_DRIVER_ROWS}), IDOK)},
         "watchdog"},
        {"controls that the dialog does not have",
         {ui::Click(ui::Target::WithControls({IDC_DRIVER_NAME, IDC_BARE_TEXT}), IDOK)},
         "watchdog"},
        {"the script ends with the dialog open", {ui::SetText(kDriver, IDC_DRIVER_NAME, "x")}, "no step left"},
        {"a disabled button", {ui::Click(kDriver, IDC_DRIVER_DISABLED)}, "hidden or disabled"},
        {"a control that is not there", {ui::Click(kDriver, 999)}, "no control 999"},
        {"a row past the end", {ui::SelectRow(kDriver, IDC_DRIVER_ROWS, 3)}, "has 3 rows"},
        {"typing into a read-only edit", {ui::SetText(kDriver, IDC_DRIVER_FIXED, "x")}, "read-only"},
        {"clicking an edit", {ui::Click(kDriver, IDC_DRIVER_NAME)}, "not a button"},
        {"a row of an edit", {ui::SelectRow(kDriver, IDC_DRIVER_NAME, 0)}, "not a list box"},
        {"a button the message box does not have",
         {ui::Click(kDriver, IDC_DRIVER_ASK), ui::AnswerMessageBox(IDOK)},
         "no button 1"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui::ScriptedUser user(row.steps, Impatient());
        Outcome outcome = RunDriverDialog(user);
        EXPECT_FALSE(user.Finished());
        EXPECT_NE(user.Failure().find(row.failure), std::string::npos) << user.Transcript();
        // Holds for the message-box row as well: ending the box is not enough, the dialog under it
        // must be ended too.
        EXPECT_EQ(outcome.result, IDCANCEL);
    }
}

TEST(ScriptedUserFailuresDeathTest, CodeThatReopensEveryCancelledDialogIsStopped) {
    UI_SKIP_WITHOUT_DISPLAY();
    // A retry loop that takes a cancel for "ask again" would never return
    // once the watchdog has cancelled its dialog: the driver ends the process.
    // (A dialog that cannot be made at all ends the loop, and the test fails.)
    EXPECT_EXIT(
        {
            ui::Options options = Impatient();
            options.maxDialogsAfterFailure = 5;
            ui::ScriptedUser user({ui::Click("No Such Dialog", IDOK)}, options);
            user.Run([] {
                // Declared outside the loop, so all the dialogs write to the same log.
                DriverLog log;
                // A cancelled dialog returns IDCANCEL, so the loop goes on. The first dialog waits
                // for the watchdog and the later ones are ended at once, until the limit of 5
                // stops the process.
                while (ShowDriverDialog(log) != -1) {
                }
            });
        },
        testing::ExitedWithCode(3), "5 dialogs ended after the failure");
}

// Without a modal loop no timer message is dispatched, so the watchdog has no part here: Run
// returns as soon as the action does, and the failure comes from the steps left over.
TEST(ScriptedUserFailures, StepsLeftWhenNoDialogCame) {
    UI_SKIP_WITHOUT_DISPLAY();
    ui::ScriptedUser user({ui::Click(kDriver, IDOK), ui::PressEscape(kDriver)});
    bool ran = false;
    user.Run([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(user.Finished());
    EXPECT_EQ(user.StepsDone(), 0u);
    // The text gives the number of steps left and describes the first of them; the 1 is IDOK.
    EXPECT_EQ(user.Failure(), "2 step(s) not performed; next Click(\"Driver Test\", 1)");
    EXPECT_TRUE(user.Seen().empty());
}

// A file that ReadBmp rejects leaves the size at 0 and the set empty, so the checks on size and
// colours fail without a separate error flag.
struct Bmp {
    int width = 0, height = 0;
    std::set<unsigned> colours;
};

// Accepts just the layout the driver writes: 24 bits per pixel, with the pixels directly after the
// headers.
Bmp ReadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bmp bmp;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Checking this first keeps
    // the header reads below inside the data; a file that could not be opened gives no bytes and
    // stops here too.
    if (data.size() < 54 || data.compare(0, 2, "BM") != 0) return bmp;
    auto at = [&](size_t offset, int bytes) {
        unsigned value = 0;
        // BMP numbers are little-endian, so the loop starts at the highest byte: 36 00 00 00 (hex)
        // becomes 54. Without the cast to unsigned char, a byte of 0x80 or more could be
        // sign-extended and spoil the bytes above it.
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[offset + i]);
        return value;
    };
    if (at(28, 2) != 24 || at(10, 4) != 54) return bmp;
    int width = static_cast<int>(at(18, 4)), height = static_cast<int>(at(22, 4));
    // Rows are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and takes 304.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    // The exact size keeps the pixel loop within the data. A top-down file, which stores a
    // negative height, fails here as well.
    if (data.size() != 54 + stride * static_cast<size_t>(height)) return bmp;
    bmp.width = width;
    bmp.height = height;
    // Files of this kind store the bottom row first, which does not matter for a set of colours.
    // Stepping by stride leaves the padding bytes out, as they would add false colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bmp.colours.insert(at(54 + y * stride + x * 3, 3));
    return bmp;
}

TEST(ScriptedUserCapture, WritesTheDialogAsABmpFile) {
    UI_SKIP_WITHOUT_DISPLAY();
    testing_support::TempDir folder;
    std::string path = (folder.path() / "driver.bmp").string();
    ui::ScriptedUser user({
        ui::SetText(kDriver, IDC_DRIVER_NAME, "Smith"),
        ui::Capture(kDriver, path),
        ui::Click(kDriver, IDCANCEL),
    });
    user.Run([&] {
        DriverLog log;
        ShowDriverDialog(log);
    });
    ASSERT_TRUE(user.Finished()) << user.Transcript();
    Bmp bmp = ReadBmp(path);
    // Snapshot sizes include the frame, so equality shows that the whole window was captured and
    // not just its client area.
    EXPECT_EQ(bmp.width, user.Seen().front().width);
    EXPECT_EQ(bmp.height, user.Seen().front().height);
    // Rules out a tiny window, for which equal sizes would prove little.
    EXPECT_GT(bmp.width, 100);
    // A face, a frame, text and a white edit: a blank or black capture has one colour.
    EXPECT_GE(bmp.colours.size(), 3u);
}

}  // namespace
