// SetError, ReportVimError and ReportMissingFunction: the code, the stored text
// and the message box, in the destination's locale (English here).
#include <cstring>
#include <string>

#include "destination/destination.h"
#include "tests/common/code_pages.h"
#include "tests/common/plugin_fixture.h"
#include "tests/common/vim_link_state.h"
#include "base/vim_entry_points.h"
#ifndef _WIN32
#include "platform/win32/posix/test_hooks.h"
#endif

namespace {

class ErrorReport : public LoadedPlugin {
protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        job_->allowDialogs = 0;
        destination_ = new VIMDestination(nullptr, job_.get());
        ASSERT_EQ(destination_->localeId, 1033u);
        Vim = VimEntryPoints{};
        statusTextResult = 0;
        fillWithoutNul = false;
        statusText = "Mail server not responding";
        extendedStatusText = "Try again later";
#ifndef _WIN32
        Win32TakeMessageBoxes();
#endif
    }
    void TearDown() override {
        delete destination_;
        Vim = VimEntryPoints{};
        LoadedPlugin::TearDown();
    }
    std::string Text() const { return destination_->error.errorText() ? destination_->error.errorText() : "(null)"; }

    JobInfo job_{{}};
    VIMDestination* destination_ = nullptr;

public:
    // What the test's VIMStatusText answers.
    static inline VIMSTATUS statusTextResult;
    static inline bool fillWithoutNul;  // fill both buffers whole, no NUL at all
    static inline std::string statusText, extendedStatusText;
    static VIMSTATUS StatusText(VIMSession, VIMSTATUS, uint16_t size, char* text, uint16_t extendedSize,
                                char* extended) {
        if (fillWithoutNul) {
            std::memset(text, 'a', size + 1u);
            std::memset(extended, 'b', extendedSize + 1u);
        } else {
            lstrcpynA(text, statusText.c_str(), size + 1);
            lstrcpynA(extended, extendedStatusText.c_str(), extendedSize + 1);
        }
        return statusTextResult;
    }
};

TEST_F(ErrorReport, SetErrorKeepsWordsOnlyForCodeMinusOne) {
    struct Row {
        int32_t code;
        const char* text;
        const char* stored;
    } rows[] = {
        {-1, "The mail system is down.", "The mail system is down."},
        {-1, nullptr, ""},
        {0, "ignored", ""},
        {2, "ignored", ""},
        {5, "ignored", ""},
        {6, "ignored", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("code " + std::to_string(row.code));
        EXPECT_EQ(destination_->SetError(row.code, row.text), row.code);
        EXPECT_EQ(destination_->error.errorCode(), row.code);
        EXPECT_EQ(Text(), row.stored) << "code " << row.code;
    }
    ASSERT_EQ(destination_->SetError(-1, "kept"), -1);
    EXPECT_EQ(destination_->SetError(-1, destination_->error.errorText()), -1);  // its own text again
    EXPECT_EQ(Text(), "kept");
}

TEST_F(ErrorReport, ReportVimErrorMapsTheStatusAndDescribesOnlyOtherStatuses) {
    struct Row {
        uint32_t status;
        bool sessionOpen;
        VIMSTATUS statusTextAnswer;
        int32_t code;
        const char* text;
    } rows[] = {
        {0, true, 0, 0, ""},
        {5, false, 0, 5, ""},
        {8, true, 0, 2, ""},
        {16, false, 0, 1, ""},
        {12, false, 0, -1, "Error 12 returned by function <VIMSendMessage>."},
        {0x1000C, false, 0, -1, "Error 12 returned by function <VIMSendMessage>."},  // low 16 bits count
        {0x10000, false, 0, 0, ""},
        {12, true, 0, -1,
         "Error 12 returned by function <VIMSendMessage>.\nMail server not responding\nTry again later"},
        {12, true, 3, -1, "Error 12 returned by function <VIMSendMessage>."},  // no status text to be had
    };
    Vim.VIMStatusText = StatusText;
    for (const Row& row : rows) {
        VimLinkState::SetOpen(destination_->vim, row.sessionOpen);
        statusTextResult = row.statusTextAnswer;
        EXPECT_EQ(destination_->ReportVimError(0, row.status, "VIMSendMessage"), row.code) << "status " << row.status;
        EXPECT_EQ(Text(), row.text) << "status " << row.status;
    }
    VimLinkState::SetOpen(destination_->vim, false);
}

TEST_F(ErrorReport, TheLongestTextsAreCutToTheMessageBuffer) {
    Vim.VIMStatusText = StatusText;
    VimLinkState::SetOpen(destination_->vim, true);
    fillWithoutNul = true;  // a mail system that writes all it may, and no NUL
    const std::string function(400, 'F');
    EXPECT_EQ(destination_->ReportVimError(0, 65535, function.c_str()), -1);
    const std::string expected =
        "Error 65535 returned by function <" + function + ">.\n" + std::string(255, 'a') + "\n" + std::string(255, 'b');
    EXPECT_EQ(Text(), expected.substr(0, 599));

    EXPECT_EQ(destination_->ReportMissingFunction(std::string(1000, 'M').c_str()), -1);
    EXPECT_EQ(Text(), ("Function <" + std::string(1000, 'M')).substr(0, 599));
    VimLinkState::SetOpen(destination_->vim, false);
}

// The 599-byte cut falls between two characters of the ANSI code page.
struct CodePageCutRow {
    UINT codePage;
    std::string character;  // the function name is 600 of them
};

const std::vector<CodePageCutRow> kCodePageCutRows = {
    {932, "\x95\x5c"}, {936, "\xd6\xd0"}, {949, "\xc7\xd1"}, {950, "\xb3\x5c"},
    {1250, "\xa3"},     {1251, "\xce"},     {1252, "\xe4"},     {CP_UTF8, "\xe8\xa1\xa8"},
    {CP_UTF8, "\xf0\x9f\x93\x8a"},
};

class ErrorReportCodePage : public testing_support::CodePageTest<ErrorReport> {};

TEST_P(ErrorReportCodePage, TheTextIsCutBetweenCharacters) {
    for (const CodePageCutRow& row : RowsOfThisCodePage(kCodePageCutRows)) {
        SCOPED_TRACE(std::to_string(row.character.size()) + "-byte characters");
        std::string function;
        for (int i = 0; i < 600; ++i) function += row.character;
        EXPECT_EQ(destination_->ReportMissingFunction(function.c_str()), -1);
        // "Function <" and as many whole characters as fit into the other 589 bytes.
        const size_t kept = 589 / row.character.size() * row.character.size();
        EXPECT_EQ(Text(), "Function <" + function.substr(0, kept)) << row.character.size() << "-byte characters";
    }
}

INSTANTIATE_CODE_PAGE_TESTS(ErrorReportCodePage, testing_support::AllCodePages);

TEST_F(ErrorReport, ReportMissingFunctionStoresTheWholeText) {
    EXPECT_EQ(destination_->ReportMissingFunction("VIMEnumerateAddressBookEntries"), -1);
    EXPECT_EQ(Text(), "Function <VIMEnumerateAddressBookEntries> is missing from <VIM.DLL>");
    EXPECT_EQ(destination_->error.errorCode(), -1);
}

TEST_F(ErrorReport, AStringThatDoesNotLoadLeavesTheEmptyText) {
    destination_->localeId = 1033;
    UXDTerminate();  // the resource session is closed: nothing loads
    EXPECT_EQ(destination_->ReportVimError(0, 12, "VIMCreateMessage"), -1);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(destination_->ReportMissingFunction("VIMInitialize"), -1);
    EXPECT_EQ(Text(), "");
    ASSERT_EQ(UXDInitialize(0), UXD_OK);
}

#ifndef _WIN32
// A message box only for the show flag together with bit 0 of allowDialogs.
TEST_F(ErrorReport, ShowsTheMessageOnlyWhenAskedAndAllowed) {
    struct Row {
        uint32_t show;
        uint32_t allowDialogs;
        uint32_t status;
        bool shown;
    } rows[] = {
        {1, 1, 12, true}, {1, 3, 12, true}, {1, 2, 12, false}, {1, 0, 12, false}, {0, 1, 12, false}, {1, 1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("show " + std::to_string(row.show) + ", allow " + std::to_string(row.allowDialogs) + ", status " +
                     std::to_string(row.status));
        destination_->allowDialogs = row.allowDialogs;
        (void)destination_->ReportVimError(row.show, row.status, "VIMMatchAddressBook");  // the box is the point
        auto boxes = Win32TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), row.shown ? 1u : 0u) << "show " << row.show << ", allow " << row.allowDialogs;
        if (!row.shown) continue;
        EXPECT_EQ(boxes[0].text, "Error 12 returned by function <VIMMatchAddressBook>.");
        EXPECT_EQ(boxes[0].caption, "VIM Destination");
        EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_ICONINFORMATION));
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(Text(), boxes[0].text);  // stored as well
    }
}
#endif

TEST_F(ErrorReport, NoMessageBoxWithoutPermission) {
    // Safe under Wine too: a box shown here would hang the test.
    destination_->allowDialogs = 0;
    EXPECT_EQ(destination_->ReportVimError(1, 12, "VIMOpenAddressBook"), -1);
    EXPECT_EQ(Text(), "Error 12 returned by function <VIMOpenAddressBook>.");
#ifndef _WIN32
    EXPECT_TRUE(Win32TakeMessageBoxes().empty());
#endif
}

}  // namespace
