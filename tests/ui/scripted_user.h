// A scripted user for dialog tests on win64 (under Wine): it performs a list of
// steps on the real dialogs and message boxes that the code under test shows,
// and reports what it saw.
//
//   TEST(SendMailDialog, ChecksANameWithTwoCandidates) {
//       UI_SKIP_WITHOUT_DISPLAY();
//       ui::ScriptedUser user({
//           ui::SetText("Send Mail", IDC_TO, "Smith"),
//           ui::Click("Send Mail", IDC_CHECK_NAMES),
//           ui::DoubleClickRow("Check name:", IDC_ENTRY_LIST, 1),
//           ui::Click("Send Mail", IDOK),
//       });
//       user.Run([&] { code = UXDInitExportDestination(...); });
//       ASSERT_TRUE(user.Finished()) << user.Transcript();
//       std::vector<ui::DialogState> shown = user.Appeared();  // in order
//       EXPECT_EQ(shown[1].caption, "Check name:  Smith");
//       EXPECT_EQ(shown[1].Rows(IDC_ENTRY_LIST), (std::vector<std::string>{...}));
//   }
//
// Message boxes: AnswerMessageBox(IDOK) clicks a button of the next message
// box; user.MessageBoxes() gives each one's caption, messageText,
// messageBoxIcon (MB_ICONHAND, ...) and messageBoxButtons (MB_OK, ...).
// A password dialog without a caption is named by its controls:
// ui::SetPassword(ui::Target::WithControls({IDC_PASSWORD}, {IDC_LOGIN_NAME}), IDC_PASSWORD, "pw").
//
// In a test folder's CMakeLists.txt (the driver is built for win64 only):
//   if(TARGET ui_driver)
//     vimdest_test(logon_dialog_test SOURCES logon_dialog_test.cpp LIBS ui_driver ... LABELS ui)
//   endif()
//
// How it works: Run installs a CBT hook and a thread timer on the calling
// thread and calls the action. Every modal loop of that thread (DialogBox,
// MessageBox, nested ones too) dispatches the timer; on each tick the driver
// finds the innermost visible, enabled dialog of the thread, snapshots it the
// first time it is seen, and performs the next step if the step is meant for
// that dialog (otherwise the step waits). Clicks, keys, focus and list-box
// notifications are posted to the dialog's queue, so that what they start (a
// nested dialog, a message box) runs from the modal loop and not from inside
// the driver. A watchdog ends the innermost dialog (EndDialog with IDCANCEL)
// when no step could be performed for the watchdog time; from then on every
// dialog that appears is ended at once, so a wrong script fails the test
// instead of hanging it, and code that reopens every cancelled dialog has the
// process ended (exit code 3, the transcript on stderr).
//
// Texts are ANSI strings in the system code page (1252 under this Wine), as the
// dialogs hold them. Only for the win64 build: natively there is no window
// system.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace ui {

// True when an X display is there for Wine to show dialogs on.
bool HaveDisplay();

// Puts the calling thread on a Wine desktop of its own (once per process;
// Run does it too): test programs running side by side on one display then
// never take the foreground, and with it the focus, from each other's dialogs.
// A thread that has made a window or hook cannot move: "" when it is there,
// else why not.
std::string EnterOwnDesktop();

// Skips the current GoogleTest test when dialogs cannot be shown, and puts the
// test on its own desktop before it makes any window or hook.
#define UI_SKIP_WITHOUT_DISPLAY()                                                         \
    do {                                                                                  \
        if (!::ui::HaveDisplay()) GTEST_SKIP() << "no DISPLAY: dialogs cannot be shown";  \
        ASSERT_EQ(::ui::EnterOwnDesktop(), "");                                           \
    } while (0)

struct DialogState;

// Which dialog a step is meant for; the step waits until the innermost dialog
// is that one. A plain string matches a caption that is that text or begins
// with it ("Check name:" matches "Check name:  Smith"); a caption-less dialog
// is "" or, better, named by its controls.
class Target {
public:
    Target(const char* caption);  // implicit: steps read as Click("Send Mail", 805)
    Target(std::string caption);
    static Target ExactCaption(std::string caption);
    // A dialog (not a message box) that has every one of these control ids,
    // and none of the `without` ones (the password dialog has IDC_PASSWORD,
    // so has the login dialog: WithControls({IDC_PASSWORD}, {IDC_LOGIN_NAME})).
    static Target WithControls(std::initializer_list<int> ids, std::initializer_list<int> without = {});
    // Any message box, or one with this caption.
    static Target AnyMessageBox();
    static Target MessageBoxCaption(std::string caption);
    // Whatever dialog or message box is innermost.
    static Target Any();

    bool Matches(const DialogState& dialog) const;
    std::string Describe() const;

private:
    Target() = default;
    enum class Kind { CaptionStart, ExactCaption, Controls, MessageBox, Any };
    Kind kind_ = Kind::Any;
    std::string caption_;  // for the captions, and for MessageBox when not empty
    std::vector<int> controls_;
    std::vector<int> without_;
};

// One action of the user, as data. Made by the functions below.
struct Step {
    enum class Kind {
        SetText, Type, Click, SelectRow, DoubleClickRow, Focus, PressKey, Scroll,
        AnswerMessageBox, Post, Capture, Look,
    };
    Kind kind;
    Target target;
    int control = 0;  // control id; for Post, kDialogItself means the dialog
    std::string text;  // SetText's text, Capture's file path
    bool secret = false;  // text is a password: never described, wiped at the end
    int row = 0;       // SelectRow's row, PressKey's virtual key, Scroll's SB_ code
    int position = 0;  // Scroll's thumb position
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    std::string Describe() const;
};

inline constexpr int kDialogItself = -0x10000;

// Replaces the text of an edit control as a user would by selecting all and
// typing (the edit's text limit applies, EN_CHANGE is sent, the modified flag
// is set); other controls get WM_SETTEXT. The one step that sends rather than
// posts: EM_REPLACESEL carries a pointer, which cannot be posted. A password
// typed with SetText into an ES_PASSWORD edit is hidden from the transcript
// once it is typed; SetPassword hides it from the start.
Step SetText(Target dialog, int control, std::string text);
// SetText for a password: its text is never shown in descriptions or the
// transcript, and is wiped when the ScriptedUser goes.
Step SetPassword(Target dialog, int control, std::string password);
// Types the characters one by one into a control (a WM_CHAR each, posted):
// the control sees every keystroke, an edit sends EN_CHANGE for each.
Step Type(Target dialog, int control, std::string text);
// Clicks a button (BM_CLICK, posted).
Step Click(Target dialog, int control);
// Clicks row `row` (0-based) of a list box: focus, selection, LBN_SELCHANGE
// when the list box notifies.
Step SelectRow(Target dialog, int control, int row);
// As SelectRow, then LBN_DBLCLK.
Step DoubleClickRow(Target dialog, int control, int row);
// Moves the focus to a control (WM_NEXTDLGCTL, posted).
Step Focus(Target dialog, int control);
// Presses Enter or Esc in the focused control, through the dialog's keyboard
// handling (IsDialogMessage turns them into the default button or IDCANCEL).
Step PressEnter(Target dialog);
Step PressEscape(Target dialog);
// Presses any key (VK_TAB, VK_DOWN, ...) in the focused control.
Step PressKey(Target dialog, int virtualKey);
// What a click on a scroll bar does: `code` (SB_LINEDOWN, SB_PAGEUP,
// SB_THUMBPOSITION with `position`, ...) and then SB_ENDSCROLL. A scroll-bar
// control's dialog gets WM_VSCROLL or WM_HSCROLL (as the bar's SBS_VERT says);
// any other control (a list box) gets WM_VSCROLL itself.
Step Scroll(Target dialog, int control, int code, int position = 0);
// Clicks the button with this id (IDOK, IDCANCEL, IDYES, ...) of a message box.
Step AnswerMessageBox(int button);
Step AnswerMessageBox(Target box, int button);
// Posts any message to a control, or to the dialog itself with kDialogItself.
Step PostMessageTo(Target dialog, int control, UINT message, WPARAM wParam, LPARAM lParam);
// Writes the dialog's window, as it is on the screen, to a 24-bit BMP file.
Step Capture(Target dialog, std::string bmpPath);
// Does nothing but take the snapshot before it: what the dialog shows now.
Step Look(Target dialog);

// messageBoxButtons of a message box whose buttons are no MB_ combination.
inline constexpr UINT kUnknownButtons = 0xFFFFFFFFu;

struct ControlState {
    int id = 0;
    std::string className;  // "Button", "Edit", "ListBox", "Static", ...
    std::string text;       // window text (an edit's contents), in the ANSI code page;
                            // for an ES_PASSWORD edit, a '*' for each character, as shown
    bool password = false;  // an ES_PASSWORD edit
    DWORD style = 0;
    bool visible = false;   // its own WS_VISIBLE
    bool enabled = false;
    bool focused = false;
    int check = -1;         // BST_* for check boxes and radio buttons, else -1
    std::vector<std::string> rows;  // list boxes
    std::vector<int> selected;      // list boxes: selected rows, ascending
    int topRow = -1;                // list boxes: first visible row
    int scrollPos = 0, scrollMin = 0, scrollMax = 0;  // scroll-bar controls
};

struct DialogState {
    enum class Event {
        Appeared,    // first seen, after its initialization, before any step
        BeforeStep,  // just before step `step` was performed on it
        Vanished,    // closed before the driver could see it (snapshot at destruction)
    };
    Event event = Event::Appeared;
    int step = -1;         // for BeforeStep: index into the script
    std::string stepText;  // for BeforeStep: the step, described
    int dialog = 0;        // 1 for the first dialog or message box seen, 2 for the next, ...
    int depth = 0;         // how many of this thread's dialogs were open under it
    HWND window = nullptr;
    int width = 0, height = 0;  // of the window, frame included
    std::string caption;
    bool isMessageBox = false;
    HWND owner = nullptr;         // the window that owns it (GW_OWNER)
    std::string messageText;      // message boxes: the message
    UINT messageBoxIcon = 0;      // message boxes: MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or 0
    UINT messageBoxButtons = 0;   // message boxes: MB_OK, MB_OKCANCEL, ... from the buttons shown
    std::vector<ControlState> controls;  // in tab order

    const ControlState* Control(int id) const;  // nullptr when there is none
    // Convenience for assertions; a missing control gives a text that says so.
    std::string Text(int id) const;
    std::vector<std::string> Rows(int id) const;
    std::vector<int> Selected(int id) const;
    bool Enabled(int id) const;
    int Focused() const;  // id of the control with the focus, 0 when none has it
    std::string Summary() const;   // one line: number, kind, caption
    std::string Describe() const;  // several lines: every control
};

struct Options {
    DWORD watchdogMs = 10000;  // no step possible for this long: end the dialog
    UINT tickMs = 10;          // the timer's period
    int maxDialogsAfterFailure = 200;  // then the process exits (a retry loop that never ends)
};

class ScriptedUser {
public:
    explicit ScriptedUser(std::vector<Step> steps, Options options = {});
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // Calls `action` on this thread with the driver in place. One ScriptedUser
    // runs at a time on a thread; Run may be called again to go on with the
    // steps left.
    void Run(const std::function<void()>& action);

    // Every snapshot, in order.
    const std::vector<DialogState>& Seen() const { return seen_; }
    // The first snapshot of each dialog and message box, in the order they appeared.
    std::vector<DialogState> Appeared() const;
    std::vector<DialogState> MessageBoxes() const;  // the first snapshot of each message box

    // All steps performed, none failed, no watchdog.
    bool Finished() const;
    size_t StepsDone() const { return next_; }
    // Why the script did not finish ("" when it did).
    std::string Failure() const;
    // Everything that happened, readable: for failure messages.
    std::string Transcript() const;
    // For each dialog and message box that closed: milliseconds from its
    // creation to its destruction.
    const std::vector<double>& DialogTimesMs() const { return dialogMs_; }

    // Used by the hook and the timer.
    void Tick();
    void WindowCreated(HWND window);
    void WindowDestroyed(HWND window);

private:
    struct Tracked {
        HWND window;
        unsigned long long created;  // creation order; 0 for a dialog older than Run
        int number;                  // order of appearance, 0 until seen
        bool seen;
        LARGE_INTEGER createdAt;
    };
    Tracked* Find(HWND window);
    HWND InnermostDialog();
    DialogState Snapshot(HWND window, DialogState::Event event, int number);
    void Perform(HWND dialog, const Step& step);
    void Fail(std::string why);
    void EndForFailure(HWND dialog);
    void Note(std::string line);

    std::vector<Step> steps_;
    Options options_;
    size_t next_ = 0;
    std::vector<DialogState> seen_;
    std::vector<Tracked> tracked_;
    std::vector<std::string> log_;
    std::vector<double> dialogMs_;
    std::string failure_;
    bool failed_ = false;
    int endedAfterFailure_ = 0;
    unsigned long long created_ = 0;
    int appeared_ = 0;
    HWND lastInnermost_ = nullptr;
    ULONGLONG progressAt_ = 0;
    LARGE_INTEGER runStart_{};
    HHOOK hook_ = nullptr;
    UINT_PTR timer_ = 0;
};

// Writes `window` as it is on the screen to a 24-bit BMP file; false with a
// reason on failure.
bool CaptureWindowToBmp(HWND window, const std::string& path, std::string* error);

}  // namespace ui
