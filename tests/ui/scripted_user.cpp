// The scripted user: a CBT hook that sees this thread's dialogs come and go, and
// a thread timer that every modal loop dispatches, on which the steps are done.
#include "tests/ui/scripted_user.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/ui/window_state.h"

namespace ui {

namespace {

// The driver of this thread while Run is in progress. Hook and timer
// procedures have no user data; one driver per thread is all a test needs.
thread_local ScriptedUser* activeUser = nullptr;

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (activeUser) {
        if (code == HCBT_CREATEWND) activeUser->WindowCreated(reinterpret_cast<HWND>(wParam));
        if (code == HCBT_DESTROYWND) activeUser->WindowDestroyed(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK TimerTick(HWND, UINT, UINT_PTR, DWORD) {
    if (activeUser) activeUser->Tick();
}

double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool Usable(HWND control) {
    return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(control);
}

// Keystrokes as the keyboard would deliver them to the focused window; the
// modal loop's IsDialogMessage does with them what it does with real keys.
void PostKey(HWND dialog, WPARAM key) {
    HWND focus = GetFocus();
    if (!focus || (focus != dialog && !IsChild(dialog, focus))) focus = dialog;
    LPARAM scanCode = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    PostMessageA(focus, WM_KEYDOWN, key, 1 | (scanCode << 16));
    PostMessageA(focus, WM_KEYUP, key, 1 | (scanCode << 16) | (1LL << 30) | (1LL << 31));
}

// --- performing one step: each returns "" or what went wrong --------------------

bool NeedsControl(const Step& step) {
    switch (step.kind) {
    case Step::Kind::PressKey:
    case Step::Kind::Capture:
    case Step::Kind::Look:
        return false;
    case Step::Kind::Post:
        return step.control != kDialogItself;
    default:
        return true;
    }
}

// The control the step acts on, as a user could reach it: there, visible and
// enabled (a posted message may go to any control that is there).
std::string FindControl(HWND dialog, const Step& step, HWND* control) {
    *control = GetDlgItem(dialog, step.control);
    std::string id = std::to_string(step.control);
    if (step.kind == Step::Kind::AnswerMessageBox) {
        if (!*control || !Usable(*control)) return "the message box has no button " + id;
        return "";
    }
    if (!*control) return "the dialog has no control " + id;
    if (step.kind != Step::Kind::Post && !Usable(*control)) return "control " + id + " is hidden or disabled";
    return "";
}

// SetText replaces the text as a user does by selecting all and typing over
// it; it is the one step that sends (EM_REPLACESEL carries a pointer, which
// cannot be posted). Type posts one WM_CHAR per character.
std::string EnterText(HWND control, const Step& step) {
    std::string className = ClassName(control);
    bool edit = EqualClass(className, "Edit");
    if (edit && (GetWindowLongA(control, GWL_STYLE) & ES_READONLY))
        return "edit " + std::to_string(step.control) + " is read-only";
    if (step.kind == Step::Kind::Type) {
        for (unsigned char character : step.text) PostMessageA(control, WM_CHAR, character, 1);
    } else if (edit) {
        SendMessageA(control, EM_SETSEL, 0, -1);
        SendMessageA(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(step.text.c_str()));
    } else {
        SetWindowTextA(control, step.text.c_str());
    }
    return "";
}

std::string ClickButton(HWND control, const Step& step) {
    if (!EqualClass(ClassName(control), "Button")) return "control " + std::to_string(step.control) + " is not a button";
    PostMessageA(control, BM_CLICK, 0, 0);
    return "";
}

// What a click on a row does: focus, selection, caret, then the notifications
// that a list box with LBS_NOTIFY sends to its dialog.
std::string ClickRow(HWND dialog, HWND control, const Step& step) {
    std::string id = std::to_string(step.control);
    if (!EqualClass(ClassName(control), "ListBox")) return "control " + id + " is not a list box";
    LRESULT count = SendMessageA(control, LB_GETCOUNT, 0, 0);
    if (step.row < 0 || step.row >= count) return "list box " + id + " has " + std::to_string(count) + " rows";
    LONG style = GetWindowLongA(control, GWL_STYLE);
    PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    if (style & LBS_EXTENDEDSEL) {  // a plain click selects that row alone
        PostMessageA(control, LB_SETSEL, FALSE, -1);
        PostMessageA(control, LB_SETSEL, TRUE, step.row);
    } else if (style & LBS_MULTIPLESEL) {  // a click turns the row's selection over
        BOOL selected = SendMessageA(control, LB_GETSEL, step.row, 0) > 0;
        PostMessageA(control, LB_SETSEL, !selected, step.row);
    } else {
        PostMessageA(control, LB_SETCURSEL, step.row, 0);
    }
    PostMessageA(control, LB_SETCARETINDEX, step.row, FALSE);
    if (style & LBS_NOTIFY) {
        LPARAM from = reinterpret_cast<LPARAM>(control);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(step.control, LBN_SELCHANGE), from);
        if (step.kind == Step::Kind::DoubleClickRow)
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(step.control, LBN_DBLCLK), from);
    }
    return "";
}

void ScrollControl(HWND dialog, HWND control, const Step& step) {
    WPARAM code = MAKEWPARAM(step.row, step.position), end = MAKEWPARAM(SB_ENDSCROLL, 0);
    if (EqualClass(ClassName(control), "ScrollBar")) {
        UINT message = (GetWindowLongA(control, GWL_STYLE) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        PostMessageA(dialog, message, code, reinterpret_cast<LPARAM>(control));
        PostMessageA(dialog, message, end, reinterpret_cast<LPARAM>(control));
    } else {
        PostMessageA(control, WM_VSCROLL, code, 0);
        PostMessageA(control, WM_VSCROLL, end, 0);
    }
}

std::string PerformStep(HWND dialog, const Step& step) {
    using Kind = Step::Kind;
    HWND control = nullptr;
    if (NeedsControl(step)) {
        std::string error = FindControl(dialog, step, &control);
        if (!error.empty()) return error;
    }
    switch (step.kind) {
    case Kind::SetText:
    case Kind::Type:
        return EnterText(control, step);
    case Kind::Click:
    case Kind::AnswerMessageBox:
        return ClickButton(control, step);
    case Kind::SelectRow:
    case Kind::DoubleClickRow:
        return ClickRow(dialog, control, step);
    case Kind::Focus:
        PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
        return "";
    case Kind::PressKey:
        PostKey(dialog, static_cast<WPARAM>(step.row));
        return "";
    case Kind::Scroll:
        ScrollControl(dialog, control, step);
        return "";
    case Kind::Post:
        if (!PostMessageA(control ? control : dialog, step.message, step.wParam, step.lParam))
            return "PostMessage failed (error " + std::to_string(GetLastError()) + ")";
        return "";
    case Kind::Capture: {
        std::string error;
        if (!CaptureWindowToBmp(dialog, step.text, &error)) return error;
        return "";
    }
    case Kind::Look:
        return "";
    }
    return "unknown step";
}

}  // namespace

// The test programs that CTest runs side by side share one X display, and on
// Wine's one desktop of that display each dialog that appears takes the
// foreground from the others: the control that had the focus in the one that
// lost it gets WM_KILLFOCUS, as on Windows when the user turns to another
// program (the Address Book's search box then empties itself). A Wine virtual
// desktop keeps a foreground of its own, and its windows stay active when the
// X focus goes to another desktop's window. Wine makes a desktop virtual when
// HKCU\Software\Wine\Explorer\Desktops gives its size; the value is read when
// the desktop's window is made, and removed then.
std::string EnterOwnDesktop() {
    static const std::string result = [] {
        char name[64];
        std::snprintf(name, sizeof name, "vimdest-test-%lu", GetCurrentProcessId());
        const char kDesktops[] = "Software\\Wine\\Explorer\\Desktops";
        const char kSize[] = "1024x768";
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktops, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0 ||
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(kSize), sizeof kSize) != 0) {
            if (key) RegCloseKey(key);
            return std::string("cannot name the size of a desktop of its own in the registry");
        }
        HDESK desktop = CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        std::string error;
        if (!desktop)
            error = "CreateDesktop failed (error " + std::to_string(GetLastError()) + ")";
        else if (!SetThreadDesktop(desktop))
            error = "SetThreadDesktop failed (error " + std::to_string(GetLastError()) +
                    "): the thread made a window or hook before";
        else
            GetDesktopWindow();  // Wine starts the desktop's explorer, which reads the size
        RegDeleteValueA(key, name);
        RegCloseKey(key);
        return error;
    }();
    return result;
}

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// --- targets ------------------------------------------------------------------

Target::Target(const char* caption) : kind_(Kind::CaptionStart), caption_(caption) {}
Target::Target(std::string caption) : kind_(Kind::CaptionStart), caption_(std::move(caption)) {}

Target Target::ExactCaption(std::string caption) {
    Target target(std::move(caption));
    target.kind_ = Kind::ExactCaption;
    return target;
}

Target Target::WithControls(std::initializer_list<int> ids, std::initializer_list<int> without) {
    Target target;
    target.kind_ = Kind::Controls;
    target.controls_ = ids;
    target.without_ = without;
    return target;
}

Target Target::AnyMessageBox() {
    Target target;
    target.kind_ = Kind::MessageBox;
    return target;
}

Target Target::MessageBoxCaption(std::string caption) {
    Target target;
    target.kind_ = Kind::MessageBox;
    target.caption_ = std::move(caption);
    return target;
}

Target Target::Any() { return Target(); }

bool Target::Matches(const DialogState& dialog) const {
    switch (kind_) {
    case Kind::CaptionStart:  // "" is a dialog without a caption, not any dialog
        return caption_.empty() ? dialog.caption.empty() : dialog.caption.compare(0, caption_.size(), caption_) == 0;
    case Kind::ExactCaption:
        return dialog.caption == caption_;
    case Kind::Controls:
        return !dialog.isMessageBox &&
               std::all_of(controls_.begin(), controls_.end(), [&](int id) { return dialog.Control(id); }) &&
               std::none_of(without_.begin(), without_.end(), [&](int id) { return dialog.Control(id); });
    case Kind::MessageBox:
        return dialog.isMessageBox && (caption_.empty() || dialog.caption == caption_);
    case Kind::Any:
        return true;
    }
    return false;
}

std::string Target::Describe() const {
    switch (kind_) {
    case Kind::CaptionStart:
        return Quoted(caption_);
    case Kind::ExactCaption:
        return "exactly " + Quoted(caption_);
    case Kind::Controls: {
        std::string text = "dialog with controls {";
        for (size_t i = 0; i < controls_.size(); ++i) text += (i ? ", " : "") + std::to_string(controls_[i]);
        text += "}";
        if (!without_.empty()) {
            text += " without {";
            for (size_t i = 0; i < without_.size(); ++i) text += (i ? ", " : "") + std::to_string(without_[i]);
            text += "}";
        }
        return text;
    }
    case Kind::MessageBox:
        return caption_.empty() ? "any message box" : "message box " + Quoted(caption_);
    case Kind::Any:
        return "any dialog";
    }
    return "?";
}

// --- steps --------------------------------------------------------------------

static Step MakeStep(Step::Kind kind, Target target, int control = 0) {
    Step step{kind, std::move(target), control, "", false, 0, 0, 0, 0, 0};
    return step;
}

Step SetText(Target dialog, int control, std::string text) {
    Step step = MakeStep(Step::Kind::SetText, std::move(dialog), control);
    step.text = std::move(text);
    return step;
}

Step SetPassword(Target dialog, int control, std::string password) {
    Step step = SetText(std::move(dialog), control, std::move(password));
    step.secret = true;
    return step;
}

Step Type(Target dialog, int control, std::string text) {
    Step step = MakeStep(Step::Kind::Type, std::move(dialog), control);
    step.text = std::move(text);
    return step;
}

Step Click(Target dialog, int control) { return MakeStep(Step::Kind::Click, std::move(dialog), control); }

Step SelectRow(Target dialog, int control, int row) {
    Step step = MakeStep(Step::Kind::SelectRow, std::move(dialog), control);
    step.row = row;
    return step;
}

Step DoubleClickRow(Target dialog, int control, int row) {
    Step step = MakeStep(Step::Kind::DoubleClickRow, std::move(dialog), control);
    step.row = row;
    return step;
}

Step Focus(Target dialog, int control) { return MakeStep(Step::Kind::Focus, std::move(dialog), control); }
Step PressKey(Target dialog, int virtualKey) {
    Step step = MakeStep(Step::Kind::PressKey, std::move(dialog));
    step.row = virtualKey;
    return step;
}

Step PressEnter(Target dialog) { return PressKey(std::move(dialog), VK_RETURN); }
Step PressEscape(Target dialog) { return PressKey(std::move(dialog), VK_ESCAPE); }

Step Scroll(Target dialog, int control, int code, int position) {
    Step step = MakeStep(Step::Kind::Scroll, std::move(dialog), control);
    step.row = code;
    step.position = position;
    return step;
}
Step AnswerMessageBox(int button) { return AnswerMessageBox(Target::AnyMessageBox(), button); }

Step AnswerMessageBox(Target box, int button) {
    return MakeStep(Step::Kind::AnswerMessageBox, std::move(box), button);
}

Step PostMessageTo(Target dialog, int control, UINT message, WPARAM wParam, LPARAM lParam) {
    Step step = MakeStep(Step::Kind::Post, std::move(dialog), control);
    step.message = message;
    step.wParam = wParam;
    step.lParam = lParam;
    return step;
}

Step Capture(Target dialog, std::string bmpPath) {
    Step step = MakeStep(Step::Kind::Capture, std::move(dialog));
    step.text = std::move(bmpPath);
    return step;
}

Step Look(Target dialog) { return MakeStep(Step::Kind::Look, std::move(dialog)); }

std::string Step::Describe() const {
    std::string where = target.Describe();
    std::string id = std::to_string(control);
    std::string shownText = secret ? "(password)" : Quoted(text);
    switch (kind) {
    case Kind::SetText: return "SetText(" + where + ", " + id + ", " + shownText + ")";
    case Kind::Click: return "Click(" + where + ", " + id + ")";
    case Kind::SelectRow: return "SelectRow(" + where + ", " + id + ", " + std::to_string(row) + ")";
    case Kind::DoubleClickRow: return "DoubleClickRow(" + where + ", " + id + ", " + std::to_string(row) + ")";
    case Kind::Focus: return "Focus(" + where + ", " + id + ")";
    case Kind::Type: return "Type(" + where + ", " + id + ", " + shownText + ")";
    case Kind::PressKey:
        if (row == VK_RETURN) return "PressEnter(" + where + ")";
        if (row == VK_ESCAPE) return "PressEscape(" + where + ")";
        return "PressKey(" + where + ", " + std::to_string(row) + ")";
    case Kind::Scroll:
        return "Scroll(" + where + ", " + id + ", " + std::to_string(row) + ", " + std::to_string(position) + ")";
    case Kind::AnswerMessageBox: return "AnswerMessageBox(" + where + ", " + id + ")";
    case Kind::Post:
        return "PostMessageTo(" + where + ", " + (control == kDialogItself ? std::string("the dialog") : id) +
               ", message " + std::to_string(message) + ")";
    case Kind::Capture: return "Capture(" + where + ", " + Quoted(text) + ")";
    case Kind::Look: return "Look(" + where + ")";
    }
    return "?";
}

// --- the driver ---------------------------------------------------------------

ScriptedUser::ScriptedUser(std::vector<Step> steps, Options options)
    : steps_(std::move(steps)), options_(options) {}

ScriptedUser::~ScriptedUser() {
    if (activeUser == this) activeUser = nullptr;
    for (Step& step : steps_) {
        if (!step.secret) continue;
        volatile char* text = step.text.data();
        for (size_t i = 0; i < step.text.size(); ++i) text[i] = 0;
    }
}

void ScriptedUser::Run(const std::function<void()>& action) {
    if (activeUser) {
        Fail("another ScriptedUser is running on this thread");
        return;
    }
    const std::string desktop = EnterOwnDesktop();
    if (!desktop.empty()) {
        Fail(desktop);
        return;
    }
    QueryPerformanceCounter(&runStart_);
    // Hook and timer go when Run ends, however the action ends.
    struct Installed {
        ScriptedUser& user;
        ~Installed() {
            activeUser = nullptr;
            if (user.timer_) KillTimer(nullptr, user.timer_);
            if (user.hook_) UnhookWindowsHookEx(user.hook_);
            user.timer_ = 0;
            user.hook_ = nullptr;
            user.tracked_.clear();
            user.lastInnermost_ = nullptr;
        }
    } installed{*this};
    hook_ = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    timer_ = SetTimer(nullptr, 0, options_.tickMs, TimerTick);
    if (!hook_ || !timer_) {
        Fail("cannot install the CBT hook or the timer (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    activeUser = this;
    progressAt_ = GetTickCount64();
    Note("run starts");
    action();
    Note("run ends");
}

ScriptedUser::Tracked* ScriptedUser::Find(HWND window) {
    for (Tracked& tracked : tracked_)
        if (tracked.window == window) return &tracked;
    return nullptr;
}

void ScriptedUser::WindowCreated(HWND window) {
    if (!IsDialogWindow(window)) return;
    Tracked tracked{};
    tracked.window = window;
    tracked.created = ++created_;
    QueryPerformanceCounter(&tracked.createdAt);
    tracked_.push_back(tracked);
}

void ScriptedUser::WindowDestroyed(HWND window) {
    Tracked* tracked = Find(window);
    if (!tracked) return;
    if (!tracked->seen) {
        tracked->number = ++appeared_;
        seen_.push_back(Snapshot(window, DialogState::Event::Vanished, tracked->number));
        Note("#" + std::to_string(tracked->number) + " " + Quoted(seen_.back().caption) +
             " closed before it could be seen");
    } else {
        Note("#" + std::to_string(tracked->number) + " closed");
    }
    dialogMs_.push_back(MillisecondsSince(tracked->createdAt));
    if (lastInnermost_ == window) lastInnermost_ = nullptr;
    tracked_.erase(tracked_.begin() + (tracked - tracked_.data()));
}

HWND ScriptedUser::InnermostDialog() {
    struct Search {
        ScriptedUser* user;
        HWND best;
        unsigned long long bestOrder;
    } search{this, nullptr, 0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(window) || !IsWindowEnabled(window) || !IsDialogWindow(window)) return TRUE;
            Tracked* tracked = s.user->Find(window);
            unsigned long long order = tracked ? tracked->created : 0;
            if (!s.best || order > s.bestOrder) {
                s.best = window;
                s.bestOrder = order;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.best;
}

DialogState ScriptedUser::Snapshot(HWND window, DialogState::Event event, int number) {
    DialogState state = ReadDialog(window);
    state.event = event;
    state.dialog = number;
    return state;
}

void ScriptedUser::Tick() {
    HWND dialog = InnermostDialog();
    if (!dialog) return;
    // Should anything take the activation away (another window of this
    // desktop), activating the dialog again gives it back the focus it had
    // (the dialog manager keeps it), as a user's click on it would.
    if (GetActiveWindow() != dialog) SetActiveWindow(dialog);
    ULONGLONG now = GetTickCount64();
    Tracked* tracked = Find(dialog);
    if (!tracked) {  // a dialog that was open before Run began
        tracked_.push_back(Tracked{dialog, 0, 0, false, runStart_});
        tracked = &tracked_.back();
    }
    if (!tracked->seen) {
        tracked->seen = true;
        tracked->number = ++appeared_;
        seen_.push_back(Snapshot(dialog, DialogState::Event::Appeared, tracked->number));
        Note("#" + std::to_string(tracked->number) + " appeared: " + seen_.back().Summary());
    }
    if (dialog != lastInnermost_) {
        lastInnermost_ = dialog;
        progressAt_ = now;
    }
    if (failed_) {
        EndForFailure(dialog);
        return;
    }
    if (next_ < steps_.size()) {
        Step& step = steps_[next_];
        if (step.target.Matches(ReadDialogIdentity(dialog))) {
            DialogState state = Snapshot(dialog, DialogState::Event::BeforeStep, tracked->number);
            const ControlState* control = state.Control(step.control);
            if (control && control->password) step.secret = true;  // what goes into a password edit stays unseen
            state.step = static_cast<int>(next_);
            state.stepText = step.Describe();
            seen_.push_back(std::move(state));
            Note("#" + std::to_string(tracked->number) + " step " + std::to_string(next_) + ": " + step.Describe());
            // Move on before performing: a step that sends a message may run
            // a nested modal loop, which dispatches this timer again.
            ++next_;
            progressAt_ = now;
            Perform(dialog, step);
            return;
        }
    }
    if (now - progressAt_ >= options_.watchdogMs) {
        DialogState state = Snapshot(dialog, DialogState::Event::BeforeStep, tracked->number);
        std::string next = next_ < steps_.size() ? "next step " + steps_[next_].Describe() : "no step left";
        Fail("watchdog: nothing to do on " + state.Summary() +
             " for " + std::to_string(options_.watchdogMs) + " ms; " + next);
        EndForFailure(dialog);
    }
}

void ScriptedUser::Perform(HWND dialog, const Step& step) {
    std::string error = PerformStep(dialog, step);
    if (!error.empty()) Fail(step.Describe() + ": " + error);
}

void ScriptedUser::Fail(std::string why) {
    Note("FAILED: " + why);
    if (failed_) return;
    failed_ = true;
    failure_ = std::move(why);
}

void ScriptedUser::EndForFailure(HWND dialog) {
    if (++endedAfterFailure_ > options_.maxDialogsAfterFailure) {
        // The code under test opens dialog after dialog although each is
        // cancelled: it would never return. Say why and stop the process.
        std::fprintf(stderr, "ScriptedUser: %d dialogs ended after the failure; giving up\n%s\n",
                     endedAfterFailure_ - 1, Transcript().c_str());
        std::fflush(stderr);
        ExitProcess(3);
    }
    Note("ending " + Quoted(WindowText(dialog)) + " with IDCANCEL");
    EndDialog(dialog, IDCANCEL);
}

void ScriptedUser::Note(std::string line) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8.1f ms  ", MillisecondsSince(runStart_));
    log_.push_back(stamp + line);
}

std::vector<DialogState> ScriptedUser::Appeared() const {
    std::vector<DialogState> first;
    for (const DialogState& state : seen_)
        if (state.event != DialogState::Event::BeforeStep) first.push_back(state);
    return first;
}

std::vector<DialogState> ScriptedUser::MessageBoxes() const {
    std::vector<DialogState> boxes;
    for (const DialogState& state : Appeared())
        if (state.isMessageBox) boxes.push_back(state);
    return boxes;
}

bool ScriptedUser::Finished() const { return !failed_ && next_ == steps_.size(); }

std::string ScriptedUser::Failure() const {
    if (failed_) return failure_;
    if (next_ < steps_.size())
        return std::to_string(steps_.size() - next_) + " step(s) not performed; next " + steps_[next_].Describe();
    return "";
}

std::string ScriptedUser::Transcript() const {
    std::string text = "script (" + std::to_string(steps_.size()) + " steps, " + std::to_string(next_) +
                       " done):\n";
    for (size_t i = 0; i < steps_.size(); ++i)
        text += (i < next_ ? "  done " : "  todo ") + std::to_string(i) + " " + steps_[i].Describe() + "\n";
    text += "events:\n";
    for (const std::string& line : log_) text += "  " + line + "\n";
    text += "seen:\n";
    for (const DialogState& state : seen_) text += state.Describe();
    std::string failure = Failure();
    if (!failure.empty()) text += "failure: " + failure + "\n";
    return text;
}

}  // namespace ui
