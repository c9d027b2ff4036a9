// Every kind of message box of the plug-in as a person sees it: its text, its
// caption (the system's default but for a VIM failure), its icon, its buttons
// and its owner. Natively the POSIX layer records what a box would show; on
// win64 the boxes are real and are read from the screen.
#include <gtest/gtest.h>

#include <string>

#include "base/message_box.h"
#include "resources/resource.h"
#include "tests/common/message_boxes.h"
#include "tests/common/plugin_fixture.h"

namespace {

class MessageBoxes : public LoadedPlugin {
protected:
    // A window to own the boxes: on win64 a hidden one of the test's own.
    HWND MakeOwner() {
#ifdef _WIN32
        owner_ = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        return owner_;
#else
        return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
#endif
    }
    void TearDown() override {
#ifdef _WIN32
        if (owner_) DestroyWindow(owner_);
#endif
        LoadedPlugin::TearDown();
    }
    HWND owner_ = nullptr;
};

TEST_F(MessageBoxes, EachKindHasItsCaptionIconButtonsAndOwner) {
    SKIP_WITHOUT_MESSAGE_BOXES();
    HWND owner = MakeOwner();
    struct Row {
        const char* what;
        Message kind;
        UINT id;           // the string the box loads; 0: the text is given
        const char* text;  // as shown
        const char* caption;  // null: none of its own, the system's
        unsigned icon;
        bool owned;
    };
    const Row rows[] = {
        {"a VIM failure", Message::VimFailure, 0, "Error 12 returned by function <VIMOpenSession>.",
         "VIM Destination", MB_ICONINFORMATION, false},
        {"a wrong password", Message::IncorrectPassword, IDS_INCORRECT_PASSWORD, "Incorrect password.", nullptr,
         MB_ICONINFORMATION, true},
        {"a name without match", Message::NoMatch, 0, "No match could be found for <Nobody>.", nullptr, MB_ICONHAND,
         true},
        {"no To name", Message::ToRequired, IDS_TO_REQUIRED, "A name must be given in the To box.", nullptr,
         MB_ICONHAND, true},
        {"no address book", Message::NoAddressBook, IDS_NO_ADDRESS_BOOK, "Cannot get the address book", nullptr, 0,
         true},
        {"a text too long", Message::TextTooLong, IDS_TEXT_TOO_LONG,
         "This text is longer than its box can keep. Shorten it.", nullptr, MB_ICONHAND, true},
        {"too many names", Message::TooManyNames, 0, "Too many names: from <Smith> on, ...", nullptr, MB_ICONHAND,
         true},
        {"more names match", Message::MoreNamesMatch, 0, "More names begin with <s> than can be listed: ...", nullptr,
         MB_ICONINFORMATION, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HWND given = row.owned ? owner : nullptr;
        const auto boxes = AnswerMessageBoxes(1, [&] {
            if (row.id)
                ShowLocalizedMessage(row.kind, given, 1033, row.id, "(the fallback)");
            else
                ShowMessage(row.kind, given, 1033, row.text);
        });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, row.text);
        if (row.caption) {
            EXPECT_EQ(boxes[0].caption, row.caption);
        } else {
            EXPECT_TRUE(boxes[0].systemCaption) << boxes[0].caption;
        }
        EXPECT_EQ(boxes[0].icon, row.icon);
        EXPECT_EQ(boxes[0].buttons, static_cast<unsigned>(MB_OK));
        EXPECT_EQ(boxes[0].owner, given);
    }
}

// A VIM failure's caption is string 1005 of the host's language; when the
// string cannot be loaded, the caption is empty, not the system's.
TEST_F(MessageBoxes, AVimFailureIsCaptionedInTheHostsLanguage) {
    SKIP_WITHOUT_MESSAGE_BOXES();
    struct Row {
        uint32_t localeId;
        const char* caption;
    };
    const Row rows[] = {{1033, "VIM Destination"}, {1031, "VIM-Ziel"}, {1036, "Destination VIM"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.localeId);
        const auto boxes = AnswerMessageBoxes(1, [&] { ShowMessage(Message::VimFailure, nullptr, row.localeId, "x"); });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, row.caption);
    }
    UXDTerminate();  // the resource session is closed: nothing loads
    const auto boxes = AnswerMessageBoxes(1, [&] { ShowMessage(Message::VimFailure, nullptr, 1033, "x"); });
    ASSERT_EQ(UXDInitialize(0), UXD_OK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_FALSE(boxes[0].systemCaption);
}

}  // namespace
