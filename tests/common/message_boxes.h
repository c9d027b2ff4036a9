// Message boxes that the code under test shows, on both targets: natively the
// POSIX layer keeps what a box would have shown; on win64 the boxes are real
// and the scripted user answers them with OK.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#ifdef _WIN32
#include "tests/ui/scripted_user.h"
#else
#include "platform/win32/posix/test_hooks.h"
#endif

struct ShownBox {
    std::string text;
    std::string caption;  // as shown; natively "" for a box without a caption of its own
    bool systemCaption;   // shown without a caption of its own: the system's default
    unsigned icon;        // MB_ICONHAND, MB_ICONINFORMATION, ... or 0
    unsigned buttons;     // MB_OK, MB_OKCANCEL, ...
    HWND owner;
};

// Skips the test where boxes cannot be shown (win64 without a display).
#ifdef _WIN32
#define SKIP_WITHOUT_MESSAGE_BOXES() UI_SKIP_WITHOUT_DISPLAY()
#else
#define SKIP_WITHOUT_MESSAGE_BOXES() \
    do {                             \
    } while (0)
#endif

#ifdef _WIN32
namespace message_boxes_detail {
inline std::vector<ui::DialogState> Answer(size_t expected, const std::function<void()>& action) {
    std::vector<ui::Step> steps(expected, ui::AnswerMessageBox(IDOK));
    ui::Options options;
    options.watchdogMs = 3000;
    ui::ScriptedUser user(steps, options);
    user.Run(action);
    return user.MessageBoxes();
}
}  // namespace message_boxes_detail

// The caption that this system gives a box without one of its own (in the
// language of Wine's locale): read once from a box of the test's own.
inline const std::string& SystemCaption() {
    static const std::string caption = [] {
        const auto boxes = message_boxes_detail::Answer(1, [] { MessageBoxA(nullptr, "?", nullptr, MB_OK); });
        return boxes.empty() ? std::string("<no box>") : boxes[0].caption;
    }();
    return caption;
}
#endif

// Runs `action`, answering up to `expected` message boxes with OK, and returns
// every box it showed, in order. On win64 a box beyond `expected` is ended by
// the driver's watchdog and still reported.
inline std::vector<ShownBox> AnswerMessageBoxes(size_t expected, const std::function<void()>& action) {
    std::vector<ShownBox> shown;
#ifdef _WIN32
    const std::string& systemCaption = SystemCaption();
    for (const ui::DialogState& box : message_boxes_detail::Answer(expected, action))
        shown.push_back({box.messageText, box.caption, box.caption == systemCaption, box.messageBoxIcon,
                         box.messageBoxButtons, box.owner});
#else
    (void)expected;
    Win32TakeMessageBoxes();
    action();
    for (const Win32MessageBox& box : Win32TakeMessageBoxes())
        shown.push_back({box.text, box.nullCaption ? std::string() : box.caption, box.nullCaption, box.type & 0xF0u,
                         box.type & 0xFu, box.owner});
#endif
    return shown;
}
