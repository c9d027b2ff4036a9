// The destination object: what it reads of the job info, its buffers, the host
// record, and what its destructor gives back to the mail system.
#include <cstring>
#include <memory>
#include <string>

#include "destination/destination.h"
#include "tests/common/plugin_fixture.h"
#include "tests/common/vim_link_state.h"
#include "base/vim_entry_points.h"

namespace {

// Builds VIMDestination objects over a JobInfo of a chosen size or file list and looks at their
// public members, buffers and destructor. The construction and buffer tests need no mail system.
// The destruction test puts two tracing functions into the global table Vim, forces the link into
// a given state, and compares the calls collected in vimCalls with the expected trace. Since Vim
// and vimCalls outlive a row, the trace is cleared for each row and the table is emptied after the
// last.
TEST(DestinationConstruction, ReadsOnlyTheJobInfoFieldsItsSizeCovers) {
    struct Row {
        // A field counts only when structSize covers it whole. At 61 the locale 1031 is in the
        // structure but not fully covered, so the destination keeps 1024; at 64 it is read.
        uint16_t structSize;
        uint32_t allowDialogs;
        uint32_t expectedAllow;
        uint32_t expectedLocale;
    } rows[] = {
        {56, 1, 0, 1024},  // neither field present
        {60, 1, 1, 1024},  // the permission only
        {60, 7, 1, 1024},  // any value not 0 is permission
        {61, 1, 1, 1024},  // too short for all four bytes of the locale
        {64, 1, 1, 1031},  // both
        {64, 0, 0, 1031},
    };
    for (const Row& row : rows) {
        JobInfo job({}, row.structSize);
        // Both fields are filled in even for sizes that leave them out, so a constructor that
        // ignored structSize would show up as 1031 where 1024 is expected.
        job->allowDialogs = row.allowDialogs;
        job->localeId = 1031;
        VIMDestination destination(nullptr, job.get());
        EXPECT_EQ(destination.allowDialogs, row.expectedAllow) << "size " << row.structSize;
        EXPECT_EQ(destination.localeId, row.expectedLocale) << "size " << row.structSize;
    }
}

TEST(DestinationConstruction, StartsWithTheHostRecordAndNothingOpen) {
    JobInfo job({});
    HWND window = reinterpret_cast<HWND>(0x1234);
    VIMDestination destination(window, job.get());
    EXPECT_EQ(destination.parentWindow, window);
    EXPECT_EQ(destination.hostRecord.structSize, 112);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&destination.hostRecord);
    // Goes byte by byte from 2, just after the size checked above, so that a member left unset is
    // found wherever it lies in the record.
    for (size_t i = 2; i < sizeof(UXDHostRecord); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(destination.attachments.fileCount(), 0);
    EXPECT_EQ(destination.attachments.attachmentNames(), nullptr);  // no files, no names
    EXPECT_EQ(destination.error.errorCode(), 0);
    EXPECT_EQ(destination.error.errorText(), nullptr);
    EXPECT_FALSE(destination.vim.SessionOpen());
    EXPECT_EQ(destination.vim.Library(), nullptr);
}

TEST(DestinationConstruction, NamesEveryFileInOrder) {
    // The three files differ in where the name comes from: a path alone gives its last part,
    // neither name nor path gives "untitled.txt", and a name wins over the path "x".
    JobInfo job({{true, 0, nullptr, "C:\\Out\\a.pdf"}, {false, 0, nullptr, nullptr}, {true, 1, "b.csv", "x"}});
    VIMDestination destination(nullptr, job.get());
    ASSERT_EQ(destination.attachments.fileCount(), 3);
    ASSERT_NE(destination.attachments.attachmentNames(), nullptr);
    EXPECT_STREQ(destination.attachments.attachmentNames()[0], "a.pdf");
    EXPECT_STREQ(destination.attachments.attachmentNames()[1], "untitled.txt");
    EXPECT_STREQ(destination.attachments.attachmentNames()[2], "b.csv");
}

TEST(DestinationBuffers, SevenEmptyBuffersOfTheirSizes) {
    JobInfo job({});
    VIMDestination destination(nullptr, job.get());
    ASSERT_EQ(destination.AllocateTextBuffers(), UXD_OK);
    struct Row {
        const char* name;
        TextBuffer& text;
        int size;
    } rows[] = {
        {"to", destination.recipients[kToNames].text, kNamesBufferSize},
        {"cc", destination.recipients[kCcNames].text, kNamesBufferSize},
        {"bcc", destination.recipients[kBccNames].text, kNamesBufferSize},
        {"subject", destination.subject, kSubjectBufferSize},
        {"message", destination.message, kMessageBufferSize},
        {"login", destination.logon.loginName, kCredentialBufferSize},
        {"password", destination.logon.password, kCredentialBufferSize},
    };
    // The field number indexes rows directly, so a new options field needs its row here at the
    // same position; otherwise the loop reads past the table or compares the wrong buffer.
    for (int f = 0; f < kOptionFieldCount; ++f) {
        const Row& row = rows[f];  // in the order of the options fields
        ASSERT_NE(row.text.Text(), nullptr) << row.name;
        EXPECT_EQ(&destination.Text(OptionField(f)), &row.text) << row.name;
        EXPECT_EQ(row.text.Text()[0], '\0') << row.name;
        // The whole size is usable (AddressSanitizer checks the last byte).
        const std::string longest(row.size - 1, 'x');
        // One byte of the size is left for the closing NUL, so this text is the longest that fits
        // without being cut.
        row.text.Set(longest.c_str(), longest.size());
        EXPECT_EQ(row.text.Text(), longest) << row.name;
    }
}

TEST(DestinationBuffers, EachFailedAllocationGivesCode2AndLeaksNothing) {
    JobInfo job({});
    // Seven buffers mean seven allocations to fail. With failAt 4, three buffers already exist
    // when the failure comes, and the destructor has to free them.
    for (long failAt = 1; failAt <= 7; ++failAt) {
        VIMDestination destination(nullptr, job.get());
        // Armed only after the constructor has run, so that allocation 1 is the first buffer and
        // not something the constructor needs.
        FailAllocationAt(failAt);
        EXPECT_EQ(destination.AllocateTextBuffers(), UXD_OUT_OF_MEMORY) << "allocation " << failAt;
        FailAllocationAt(0);
    }
}

// The destructor's calls into the mail system, as a trace.
std::string vimCalls;
// Writes the session number into the trace, so that a wrong handle shows up as well as a missing
// call: session 77 gives "close(77) ".
VIMSTATUS TraceClose(VIMSession session) {
    vimCalls += "close(" + std::to_string(session) + ") ";
    return 0;
}
VIMSTATUS TraceTerminate() {
    vimCalls += "terminate ";
    return 0;
}

TEST(DestinationDestruction, ClosesAndTerminatesOnlyWhatItsOwnBindingReached) {
    // The count stands for how far binding got. From 3 on VIMTerminate may be called, from 6 on
    // VIMCloseSession too, and the latter only with an open session: 5 with an open session gives
    // only "terminate ".
    struct Row {
        int boundFunctions;
        uint32_t sessionOpen;
        const char* expected;
    } rows[] = {
        {0, 1, ""},                         // nothing bound: the table belongs to no one
        {2, 0, ""},                         // stopped before VIMTerminate
        {3, 1, "terminate "},               // VIMTerminate bound, VIMCloseSession not
        {5, 1, "terminate "},
        {6, 0, "terminate "},               // bound, but no session was opened
        {6, 1, "close(77) terminate "},     // the session is closed first
        {17, 1, "close(77) terminate "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("bound " + std::to_string(row.boundFunctions) + ", session open " +
                     std::to_string(row.sessionOpen));
        // Both entries are filled in for every row, even with a count of 0, so a destructor that
        // went by the table instead of its own count would leave a trace.
        Vim.VIMCloseSession = TraceClose;
        Vim.VIMTerminate = TraceTerminate;
        vimCalls.clear();
        JobInfo job({{true, 0, nullptr, "a.txt"}});
        auto destination = std::make_unique<VIMDestination>(nullptr, job.get());
        ASSERT_EQ(destination->AllocateTextBuffers(), UXD_OK);
        // UseSession also marks the session as not open, so SetOpen has to come after it; the
        // other way round no row would expect a close and get one.
        VimLinkState::UseSession(destination->vim, 77);
        VimLinkState::SetBound(destination->vim, row.boundFunctions);
        VimLinkState::SetOpen(destination->vim, row.sessionOpen != 0);
        (void)destination->SetError(UXD_DESCRIBED_ERROR, "words");  // freed with the destination
        // Runs the destructor now, while the tracing functions are still in the table and before
        // the trace is compared.
        destination.reset();
        EXPECT_EQ(vimCalls, row.expected) << "bound " << row.boundFunctions << ", open " << row.sessionOpen;
    }
    // The table is global: without this, later tests in the process would find the tracing
    // functions in it.
    Vim = VimEntryPoints{};
}

}  // namespace
