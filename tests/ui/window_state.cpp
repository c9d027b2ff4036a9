#include "tests/ui/window_state.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {

// A list box in a snapshot shows at most this many rows; the rest are counted.
constexpr int kMaxRowsRead = 5000;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ListBoxRow(HWND list, int row) {
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, row, 0);
    if (length == LB_ERR || length < 0) return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    LRESULT got = SendMessageA(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(std::min(got, length)) : 0);
    return text;
}

void ReadListBox(HWND list, ControlState& state) {
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    bool hasStrings = (state.style & LBS_HASSTRINGS) || !(state.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
    for (int row = 0; row < std::min(count, kMaxRowsRead); ++row)
        state.rows.push_back(hasStrings ? ListBoxRow(list, row) : "");
    if (count > kMaxRowsRead) state.rows.push_back("(" + std::to_string(count - kMaxRowsRead) + " more rows)");
    if (state.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        int selected = static_cast<int>(SendMessageA(list, LB_GETSELCOUNT, 0, 0));
        if (selected > 0) {
            state.selected.resize(static_cast<size_t>(selected));
            int got = static_cast<int>(
                SendMessageA(list, LB_GETSELITEMS, selected, reinterpret_cast<LPARAM>(state.selected.data())));
            state.selected.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
    } else {
        LRESULT current = SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (current != LB_ERR) state.selected.push_back(static_cast<int>(current));
    }
    state.topRow = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
}

bool IsCheckable(DWORD style) {
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return true;
    }
    return false;
}

ControlState ReadControl(HWND control) {
    ControlState state;
    state.id = GetDlgCtrlID(control);
    state.className = ClassName(control);
    state.style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    state.visible = (state.style & WS_VISIBLE) != 0;
    state.enabled = IsWindowEnabled(control) != FALSE;
    state.focused = GetFocus() == control;
    state.password = EqualClass(state.className, "Edit") && (state.style & ES_PASSWORD);
    if (EqualClass(state.className, "ListBox")) {
        ReadListBox(control, state);
    } else if (state.password) {
        // What the user sees of a password: one mark per character.
        state.text.assign(static_cast<size_t>(std::max(GetWindowTextLengthA(control), 0)), '*');
    } else {
        state.text = WindowText(control);
    }
    if (EqualClass(state.className, "Button") && IsCheckable(state.style))
        state.check = static_cast<int>(SendMessageA(control, BM_GETCHECK, 0, 0));
    if (EqualClass(state.className, "ScrollBar")) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS | SIF_RANGE;
        if (GetScrollInfo(control, SB_CTL, &info)) {
            state.scrollPos = info.nPos;
            state.scrollMin = info.nMin;
            state.scrollMax = info.nMax;
        }
    }
    return state;
}

bool IsIconStatic(const ControlState& control) {
    return EqualClass(control.className, "Static") && (control.style & SS_TYPEMASK) == SS_ICON;
}

UINT IconStyle(HWND iconStatic) {
    HICON shown = reinterpret_cast<HICON>(SendMessageA(iconStatic, STM_GETICON, 0, 0));
    if (!shown) return 0;
    const struct {
        LPCSTR icon;
        UINT style;
    } icons[] = {
        {IDI_HAND, MB_ICONHAND},
        {IDI_QUESTION, MB_ICONQUESTION},
        {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
        {IDI_ASTERISK, MB_ICONASTERISK},
    };
    for (const auto& candidate : icons)
        if (LoadIconA(nullptr, candidate.icon) == shown) return candidate.style;
    return MB_USERICON;
}

// The MB_ button style whose buttons are exactly the visible ones.
UINT ButtonStyle(const DialogState& box) {
    auto shown = [&](int id) {
        const ControlState* button = box.Control(id);
        return button && button->visible;
    };
    const struct {
        UINT style;
        std::vector<int> buttons;
    } styles[] = {
        {MB_OK, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
    };
    const int all[] = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE};
    for (const auto& candidate : styles) {
        bool same = std::all_of(std::begin(all), std::end(all), [&](int id) {
            bool wanted = std::find(candidate.buttons.begin(), candidate.buttons.end(), id) != candidate.buttons.end();
            return shown(id) == wanted;
        });
        if (same) return candidate.style;
    }
    return kUnknownButtons;
}

}  // namespace

std::string ClassName(HWND window) {
    char name[64];
    int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

bool EqualClass(const std::string& className, const char* expected) {
    return lstrcmpiA(className.c_str(), expected) == 0;
}

std::string WindowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    int got = GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

bool IsDialogWindow(HWND window) { return ClassName(window) == "#32770"; }

bool IsMessageBoxWindow(HWND dialog) {
    LONG_PTR procedure = GetWindowLongPtrW(dialog, DWLP_DLGPROC);
    if (!procedure) return false;
    HMODULE owner = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(procedure), &owner))
        return false;
    return owner == GetModuleHandleA("user32.dll");
}

DialogState ReadDialogIdentity(HWND dialog) {
    DialogState state;
    state.window = dialog;
    state.caption = WindowText(dialog);
    state.isMessageBox = IsMessageBoxWindow(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ControlState control;
        control.id = GetDlgCtrlID(child);
        control.className = ClassName(child);
        control.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        control.password = EqualClass(control.className, "Edit") && (control.style & ES_PASSWORD);
        state.controls.push_back(control);
    }
    return state;
}

DialogState ReadDialog(HWND dialog) {
    DialogState state;
    state.window = dialog;
    state.caption = WindowText(dialog);
    RECT frame;
    if (GetWindowRect(dialog, &frame)) {
        state.width = frame.right - frame.left;
        state.height = frame.bottom - frame.top;
    }
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        state.controls.push_back(ReadControl(child));
    // Dialogs of this thread that are open under this one.
    struct Count {
        HWND self;
        int open;
    } count{dialog, 0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            Count& c = *reinterpret_cast<Count*>(data);
            if (window != c.self && IsWindowVisible(window) && IsDialogWindow(window)) ++c.open;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    state.depth = count.open;
    state.isMessageBox = IsMessageBoxWindow(dialog);
    state.owner = GetWindow(dialog, GW_OWNER);
    if (state.isMessageBox) {
        for (const ControlState& control : state.controls) {
            if (IsIconStatic(control)) {
                if (control.visible) state.messageBoxIcon = IconStyle(GetDlgItem(dialog, control.id));
            } else if (EqualClass(control.className, "Static") && state.messageText.empty()) {
                state.messageText = control.text;
            }
        }
        state.messageBoxButtons = ButtonStyle(state);
    }
    return state;
}

// --- reading a snapshot in tests ----------------------------------------------

const ControlState* DialogState::Control(int id) const {
    for (const ControlState& control : controls)
        if (control.id == id) return &control;
    return nullptr;
}

std::string DialogState::Text(int id) const {
    const ControlState* control = Control(id);
    return control ? control->text : "<no control " + std::to_string(id) + ">";
}

std::vector<std::string> DialogState::Rows(int id) const {
    const ControlState* control = Control(id);
    return control ? control->rows : std::vector<std::string>{"<no control " + std::to_string(id) + ">"};
}

std::vector<int> DialogState::Selected(int id) const {
    const ControlState* control = Control(id);
    return control ? control->selected : std::vector<int>{};
}

bool DialogState::Enabled(int id) const {
    const ControlState* control = Control(id);
    return control && control->enabled;
}

int DialogState::Focused() const {
    for (const ControlState& control : controls)
        if (control.focused) return control.id;
    return 0;
}

std::string DialogState::Summary() const {
    std::string text = "#" + std::to_string(dialog) + (isMessageBox ? " message box " : " dialog ") + Quoted(caption);
    if (isMessageBox) text += ": " + Quoted(messageText);
    return text;
}

std::string DialogState::Describe() const {
    static const char* const events[] = {"appeared", "before step", "vanished"};
    std::string text = Summary() + " (" + events[static_cast<int>(event)];
    if (event == Event::BeforeStep && step >= 0) text += " " + std::to_string(step) + " " + stepText;
    text += ", depth " + std::to_string(depth) + ")\n";
    if (isMessageBox) {
        char styles[64];
        std::snprintf(styles, sizeof styles, "  icon 0x%02X, buttons 0x%X\n", messageBoxIcon, messageBoxButtons);
        text += styles;
    }
    for (const ControlState& control : controls) {
        text += "  " + std::to_string(control.id) + " " + control.className;
        if (!control.rows.empty() || EqualClass(control.className, "ListBox")) {
            text += " rows [";
            for (size_t i = 0; i < control.rows.size(); ++i) text += (i ? ", " : "") + Quoted(control.rows[i]);
            text += "] selected [";
            for (size_t i = 0; i < control.selected.size(); ++i)
                text += (i ? ", " : "") + std::to_string(control.selected[i]);
            text += "]";
        } else {
            text += " " + Quoted(control.text);
        }
        if (control.check >= 0) text += " check " + std::to_string(control.check);
        if (!control.enabled) text += " disabled";
        if (!control.visible) text += " hidden";
        if (control.focused) text += " focused";
        text += "\n";
    }
    return text;
}

}  // namespace ui
