// Building and sending the message: the order and arguments of the VIM calls,
// recipients resolved on the way, failures at every step, the wait cursor,
// and joining strings.
#include "vim/send_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recipients/name_resolution.h"
#include "tests/common/allocation_failures.h"
#include "tests/common/destination_fixture.h"
#include "tests/common/message_boxes.h"
#include "tests/common/vim_link_state.h"

namespace {

using Calls = std::vector<std::string>;

HCURSOR CurrentCursor() {
#ifdef _WIN32
    return GetCursor();
#else
    return Win32CurrentCursor();
#endif
}

VIMAddressEntry EntryNamed(const char* name) {
    VIMAddressEntry entry{};
    std::strcpy(entry.entryName, name);
    std::strcpy(entry.bookName, "VIM_PUBLIC");
    entry.bookTag = entry.displayTag = 55;
    return entry;
}

// A destination opened for report files, with resolved recipients in every
// class; `files` are the job info's entries (an element may be null).
class SendReportTest : public DestinationTest {
protected:
    void Open(std::vector<ExportFileEntry*> entries) {
        delete destination;
        fileEntries = std::move(entries);
        jobInfo.fileCount = static_cast<uint16_t>(fileEntries.size());
        jobInfo.files = fileEntries.data();
        destination = new VIMDestination(nullptr, &jobInfo);
        ASSERT_EQ(destination->AllocateTextBuffers(), 0);
        VimLinkState::UseSession(destination->vim, 7);
        destination->subject.Set("Sales 2026");
        destination->message.Set("The report is attached.");
        Recipients& recipients = destination->recipients;
        AppendElement(new VIMRecipient(destination, VIM_CLASS_TO, EntryNamed("Smith Mary")), &recipients[kToNames].list);
        AppendElement(new VIMRecipient(destination, VIM_CLASS_TO, EntryNamed("Jones Bob")), &recipients[kToNames].list);
        AppendElement(new VIMRecipient(destination, VIM_CLASS_CC, EntryNamed("Lee Ann")), &recipients[kCcNames].list);
        AppendElement(new VIMRecipient(destination, VIM_CLASS_BCC, EntryNamed("Boss")), &recipients[kBccNames].list);
    }
    ExportFileEntry* File(const char* path, const char* fileName = nullptr, uint32_t useFileName = 0) {
        entries_.push_back(ExportFileEntry{});
        ExportFileEntry& entry = entries_.back();
        entry.filePath = path;
        entry.fileName = fileName;
        entry.useFileName = useFileName;
        return &entry;
    }
    int32_t Send(std::vector<const char*> paths) {
        paths_ = std::move(paths);
        ExportFileList list{};
        list.paths = paths_.data();
        return SendReport(destination, &list);
    }

    std::vector<ExportFileEntry*> fileEntries;

private:
    std::vector<ExportFileEntry> entries_ = std::vector<ExportFileEntry>();
    std::vector<const char*> paths_;

public:
    SendReportTest() { entries_.reserve(8); }
};

TEST_F(SendReportTest, OneMessageWithEverythingInOrder) {
    Open({File("C:\\Reports\\Sales.pdf"), File("C:\\Reports\\sales.csv")});
    EXPECT_EQ(Send({"C:\\Temp\\1.pdf", "C:\\Temp\\2.csv"}), 0);
    const Calls expected = {
        "VIMCreateMessage VIM_MAIL",
        "VIMSetMessageHeader 91",
        "VIMSetMessageRecipient 97 Smith Mary",
        "VIMSetMessageRecipient 97 Jones Bob",
        "VIMSetMessageRecipient 10 Lee Ann",
        "VIMSetMessageRecipient 9 Boss",
        "VIMSetMessageItem text:The report is attached.",
        "VIMSetMessageItem file:Sales.pdf=C:\\Temp\\1.pdf",
        "VIMSetMessageItem file:sales.csv=C:\\Temp\\2.csv",
        "VIMSendMessage",
    };
    EXPECT_EQ(fake->calls, expected) << "resolved recipients are added without any address-book search";
    ASSERT_EQ(fake->messages.size(), 1u);
    EXPECT_EQ(fake->messages[0].subject, "Sales 2026");
    EXPECT_TRUE(fake->messages[0].sent);
}

TEST_F(SendReportTest, AttachmentNamesOfUnusualEntries) {
    Open({nullptr, File("C:\\x\\ignored.txt", nullptr, 1), File(nullptr, "D:\\Out\\Named.xls", 1)});
    destination->message.Set("");
    EXPECT_EQ(Send({"p0", "p1", "p2"}), 0);
    ASSERT_EQ(fake->messages.size(), 1u);
    const std::vector<std::string> items = {"text:", "file:untitled.txt=p0", "file:=p1", "file:Named.xls=p2"};
    EXPECT_EQ(fake->messages[0].items, items) << "the text item goes in also when empty";
}

TEST_F(SendReportTest, WithoutFilesOnlyTheTextIsAdded) {
    Open({});
    ExportFileList none{};
    EXPECT_EQ(SendReport(destination, &none), 0);
    EXPECT_EQ(fake->messages.at(0).items, (std::vector<std::string>{"text:The report is attached."}));
}

TEST_F(SendReportTest, RecipientStatus14DoesNotStopSending) {
    Open({File("a.txt")});
    fake->recipientStatus = VIM_STATUS_RECIPIENT_ACCEPTED;
    EXPECT_EQ(Send({"a.txt"}), 0);
    EXPECT_EQ(fake->messages.at(0).recipients.size(), 4u);
    EXPECT_TRUE(fake->messages.at(0).sent);
}

TEST_F(SendReportTest, EveryFailureStopsBeforeTheMessageIsSent) {
    struct Row {
        const char* function;
        int call;
        VIMSTATUS status;
        int32_t code;
        const char* text;
        size_t items;  // items added before sending stopped
    };
    const Row rows[] = {
        {"VIMCreateMessage", 1, 12, -1, "Error 12 returned by function <VIMCreateMessage>.", 0},
        {"VIMSetMessageHeader", 1, 8, 2, "", 0},
        {"VIMSetMessageRecipient", 1, 16, 1, "", 0},
        {"VIMSetMessageRecipient", 3, 5, 5, "", 0},  // the Cc recipient
        {"VIMSetMessageRecipient", 4, 40, -1, "Error 40 returned by function <VIMSetMessageRecipient>.", 0},
        {"VIMSetMessageItem", 1, 25, -1, "Error 25 returned by function <VIMSetMessageItem>.", 0},  // the text
        {"VIMSetMessageItem", 4, 16, 1, "", 3},  // the third file
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " call " + std::to_string(row.call));
        Open({File("1"), File("2"), File("3"), File("4")});
        fake = &fake_vim::Install();
        fake->failures[row.function] = {row.call, row.status};
        EXPECT_EQ(Send({"1", "2", "3", "4"}), row.code);
        EXPECT_STREQ(destination->error.errorText(), row.text);
        EXPECT_EQ(fake_vim::CallsOf("VIMSendMessage"), 0);
        EXPECT_EQ(fake_vim::CallsOf(row.function), row.call) << "nothing of its kind after the failure";
        if (!fake->messages.empty()) {
            EXPECT_EQ(fake->messages[0].items.size(), row.items);
        }
#ifndef _WIN32
        EXPECT_TRUE(Win32TakeMessageBoxes().empty()) << "sending shows no message box of its own";
#endif
    }
}

TEST_F(SendReportTest, AFailedSendIsReported) {
    Open({File("1")});
    fake->failures["VIMSendMessage"] = {1, 16};
    EXPECT_EQ(Send({"1"}), 1);
    fake->failures["VIMSendMessage"] = {2, 33};
    EXPECT_EQ(Send({"1"}), -1);
    EXPECT_STREQ(destination->error.errorText(), "Error 33 returned by function <VIMSendMessage>.");
}

TEST_F(SendReportTest, UnresolvedNamesAreResolvedOnTheWay) {
    SKIP_WITHOUT_MESSAGE_BOXES();
    Open({});
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}, {"Newman Ed"}};
    AppendElement(new VIMRecipient(destination, VIM_CLASS_CC, "newm"), &destination->recipients[kCcNames].list);
    ExportFileList none{};
    EXPECT_EQ(SendReport(destination, &none), 0);
    EXPECT_EQ(fake->messages.at(0).recipients.at(3), (std::pair<uint64_t, std::string>(VIM_CLASS_CC, "Newman Ed")))
        << "matched on the beginning of the name, since sending resolves interactively";

    // A name without match stops sending before the message goes.
    AppendElement(new VIMRecipient(destination, VIM_CLASS_BCC, "Nobody"), &destination->recipients[kBccNames].list);
    fake->calls.clear();
    int32_t code = 0;
    const auto boxes = AnswerMessageBoxes(1, [&] { code = SendReport(destination, &none); });
    EXPECT_EQ(code, -1);
    EXPECT_STREQ(destination->error.errorText(), "No match could be found for <Nobody>.");
    EXPECT_EQ(fake->messages.size(), 2u);
    EXPECT_FALSE(fake->messages[1].sent);
    for (const auto& call : fake->calls) {
        EXPECT_NE(call.rfind("VIMSetMessageItem", 0), 0u) << "no item after the failed name";
        EXPECT_NE(call, "VIMSendMessage");
    }
    ASSERT_EQ(boxes.size(), 1u) << "the No match message of interactive resolution";
    EXPECT_EQ(boxes[0].text, "No match could be found for <Nobody>.");
}

TEST_F(SendReportTest, BadFileListsAreRefusedBeforeAnythingIsCreated) {
    Open({File("1"), File("2")});
    EXPECT_EQ(Send({"1", nullptr}), 5);
    ExportFileList noPaths{};
    EXPECT_EQ(SendReport(destination, &noPaths), 5);
    EXPECT_EQ(SendReport(destination, nullptr), 5);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(SendReportTest, TheWaitCursorIsShownWhileSendingAndRestoredOnEveryReturn) {
    Open({File("1")});
    const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR duringSend = nullptr;
    fake->onSendMessage = [&] { duringSend = CurrentCursor(); };
    for (VIMSTATUS sendStatus : {VIM_STATUS_SUCCESS, VIM_STATUS_FAILURE}) {
        SCOPED_TRACE("send status " + std::to_string(sendStatus));
        SetCursor(arrow);
        fake->failures["VIMSendMessage"] = {fake_vim::CallsOf("VIMSendMessage") + 1, sendStatus};
        Send({"1"});
        EXPECT_EQ(duringSend, wait);
        EXPECT_EQ(CurrentCursor(), arrow);
    }
    SetCursor(arrow);
    fake->failures["VIMCreateMessage"] = {fake_vim::CallsOf("VIMCreateMessage") + 1, 16};
    EXPECT_EQ(Send({"1"}), 1);
    EXPECT_EQ(CurrentCursor(), arrow) << "restored after an early failure too";
}

TEST(JoinStrings, JoinsTheStringsThatAreThere) {
    ExportJobInfo jobInfo{};
    jobInfo.structSize = sizeof jobInfo;
    VIMDestination destination(nullptr, &jobInfo);
    const char* strings[] = {"a", nullptr, "bc", "", "d"};
    struct Row {
        uint16_t count;
        const char* separator;
        const char* joined;
    };
    const Row rows[] = {
        {0, ", ", ""}, {1, ", ", "a"}, {2, ", ", "a"}, {3, ", ", "a, bc"}, {5, "; ", "a; bc; ; d"}, {5, "", "abcd"},
    };
    for (const Row& row : rows) {
        char* joined = destination.JoinStrings(row.count, strings, row.separator);
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, row.joined) << row.count << " strings";
        FreeBytes(joined);
    }
    const char* onlyNull[] = {nullptr};
    char* empty = destination.JoinStrings(1, onlyNull, ",");
    EXPECT_STREQ(empty, "");
    FreeBytes(empty);
    EXPECT_EQ(destination.JoinStrings(3, nullptr, ","), nullptr);
    char* failed = nullptr;
    WithFailingAllocation(1, [&] { failed = destination.JoinStrings(5, strings, ","); });
    EXPECT_EQ(failed, nullptr);
}

}  // namespace
