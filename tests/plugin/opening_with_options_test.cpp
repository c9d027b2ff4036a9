// The path of an opening with options, on the vim32 mail system: every VIM
// call that the path makes is made to fail in turn, and every allocation of the
// plug-in (natively), to see that each failure ends with its code and text,
// that nothing is sent after it, and that nothing is left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/module_state.h"
#include "contracts/uxd.h"
#include "tests/common/test_support.h"
#include "tests/common/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::JsonString;
using testing_support::TempDir;

// Records one clean send, then repeats it with a single failure injected each time and compares
// the outcome with what that failure should cost. Run writes a vim32 configuration, opens a
// destination, exports, closes it, and reads the call log and the outbox back into an Outcome. The
// clean run's log supplies the list of calls to break, and callsSoFar turns a position within one
// run into the process-wide number that an injected failure needs. The order of runs matters,
// because each run moves the counts that the next one builds on.
struct Call {
    std::string function;
    int status;
    std::string line;
};

struct Failure {
    std::string function;
    long call;  // counted over the process, as vim32 counts
    int status;
};

// exportCode keeps -99 when the opening fails, so a check that it is 0 also proves that the
// opening worked.
struct Outcome {
    int32_t openCode = -99;
    std::string openText;
    int32_t exportCode = -99;  // -99: not reached
    std::string exportText;
    std::vector<Call> calls;
    size_t mails = 0;
};

// "VIMOpenSession(...) = 0; session=..." -> {VIMOpenSession, 0}
Call ParseCall(const std::string& line) {
    Call call{line.substr(0, line.find('(')), -1, line};
    // The last ") = " counts, so the same characters inside the logged arguments are not taken for
    // the result. stoi stops at the first character that is no digit: "0; session=..." gives 0. A
    // line without a result keeps -1.
    const size_t equals = line.rfind(") = ");
    if (equals != std::string::npos) call.status = std::stoi(line.substr(equals + 4));
    return call;
}

// The plug-in code expected for a VIM status. 12 and 30 both fall to -1, the one result here for
// which the test also expects an "Error ..." text.
int32_t CodeOfStatus(int status) {
    switch (status) {
        case 0: return 0;
        case 5: return 5;
        case 8: return 2;
        case 16: return 1;
        default: return -1;
    }
}

class OpeningWithOptions : public LoadedPlugin {
protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        for (const char* name : {"sales.pdf", "sales.csv"}) {
            files.push_back((dir.path() / name).string());
            testing_support::WriteFile(files.back(), std::string("contents of ") + name);
        }
        // The pointers are taken only after the last push_back: a growing vector moves its
        // strings, and c_str() of a moved short string would no longer be valid.
        for (auto& path : files) paths.push_back(path.c_str());
        // entries has room for two, so a third file name above needs a larger array.
        for (size_t i = 0; i < files.size(); ++i) {
            entries[i].filePath = paths[i];
            entryPointers.push_back(&entries[i]);
        }
    }
    // One opening with options and one export, with these failures injected.
    Outcome Run(const std::vector<Failure>& failures) {
        // A number of its own for each run keeps the log and outbox of earlier runs out of this
        // run's results.
        const fs::path log = dir.path() / ("calls-" + std::to_string(++runs) + ".log");
        const fs::path outbox = dir.path() / ("outbox-" + std::to_string(runs));
        std::string injected;
        for (const Failure& f : failures)
            injected += (injected.empty() ? "" : ", ") + std::string("{\"function\": ") + JsonString(f.function) +
                        ", \"call\": " + std::to_string(f.call) + ", \"status\": " + std::to_string(f.status) + "}";
        testing_support::WriteFile(
            dir.path() / "vim32.json",
            "{\"outbox\": " + JsonString(outbox.string()) + ", \"callLog\": " + JsonString(log.string()) +
                ", \"addressBooks\": {"
                "\"VIM_PUBLIC\": [{\"name\": \"Mary Ann Smith\", \"address\": \"mary@example.com\"},"
                "                 {\"name\": \"Ann Lee\", \"address\": \"ann@example.com\"}],"
                "\"VIM_PRIVATE\": [{\"name\": \"Report Archive\", \"address\": \"archive@example.com\"}]},"
                "\"failures\": [" + injected + "]}");
        testing_support::SetEnv("VIM32_CONFIG", (dir.path() / "vim32.json").string());

        VIMMailOptions options{};
        options.structSize = sizeof options;
        // Lower case on purpose: the book holds "Mary Ann Smith", so the clean run shows that case
        // does not matter, and an error text must quote the name as typed here.
        options.toNames = reinterpret_cast<uintptr_t>("mary ann smith");
        options.ccNames = reinterpret_cast<uintptr_t>("Ann Lee");
        options.bccNames = reinterpret_cast<uintptr_t>("Report Archive");
        options.subject = reinterpret_cast<uintptr_t>("Sales");
        options.message = reinterpret_cast<uintptr_t>("Attached.");
        ExportJobInfo job{};
        job.structSize = sizeof job;
        job.fileCount = static_cast<uint16_t>(files.size());
        job.files = entryPointers.data();
        job.allowDialogs = 0;  // no window on this path, whatever fails
        ExportFileList list{};
        list.paths = paths.data();

        Outcome outcome;
        UXDHandle handle = nullptr;
        UXDHostRecord* record = nullptr;
        outcome.openCode = UXDInitExportDestination(nullptr, 0, &options, &job, &handle, &record);
        if (outcome.openCode == 0) {
            outcome.exportCode = UXDExportToDestination(handle, &list);
            // The text is copied into the outcome before the handle it was asked through is
            // closed.
            const char* text = UXDGetErrorText(handle);
            outcome.exportText = text ? text : "";
            UXDTermExportDestination(handle, 0);
        } else {
            EXPECT_EQ(handle, nullptr);
            outcome.openText = UXDGetErrorText(nullptr);
        }
        // Read after the handle is closed, so that the closing calls are in the log too.
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            outcome.calls.push_back(ParseCall(line));
            ++callsSoFar[outcome.calls.back().function];
        }
        std::error_code ec;
        // With an error code instead of an exception, a missing folder gives an empty loop and
        // leaves mails at 0.
        for (const auto& mail : fs::directory_iterator(outbox / "new", ec)) {
            (void)mail;
            ++outcome.mails;
        }
        return outcome;
    }

    TempDir dir;
    std::vector<std::string> files;
    std::vector<const char*> paths;
    ExportFileEntry entries[2]{};
    std::vector<ExportFileEntry*> entryPointers;
    std::map<std::string, long> callsSoFar;  // vim32 counts calls over the process
    int runs = 0;
};

// Calls whose status the plug-in does not look at.
bool StatusIgnored(const std::string& function) {
    return function == "VIMCloseAddressBook" || function == "VIMCloseSession" || function == "VIMTerminate";
}

// Only openings that succeeded count up, while a close counts down whatever its status, since a
// close made to fail was still made. The totals show balance, not which book was closed or when.
void ExpectEverythingClosed(const Outcome& outcome) {
    long books = 0, sessions = 0;
    for (const Call& call : outcome.calls) {
        if (call.function == "VIMOpenAddressBook" && call.status == 0) ++books;
        if (call.function == "VIMCloseAddressBook") --books;
        if (call.function == "VIMOpenSession" && call.status == 0) ++sessions;
        if (call.function == "VIMCloseSession") --sessions;
    }
    EXPECT_EQ(books, 0) << "every book that opened was closed";
    EXPECT_EQ(sessions, 0) << "the session that opened was closed";
}

TEST_F(OpeningWithOptions, EveryVimCallFailingInTurn) {
    const Outcome baseline = Run({});
    ASSERT_EQ(baseline.openCode, 0) << baseline.openText;
    ASSERT_EQ(baseline.exportCode, 0) << baseline.exportText;
    ASSERT_EQ(baseline.mails, 1u);
    ExpectEverythingClosed(baseline);

    // The names that are lost when the n-th book opening fails: each name is
    // searched in VIM_PUBLIC, then VIM_PRIVATE; only one of them holds it.
    const std::map<long, std::string> lostByOpening = {{1, "mary ann smith"}, {3, "Ann Lee"}, {6, "Report Archive"}};
    // Handed out by position in the clean log, starting again after five: calls 0 and 5 get 12,
    // call 1 gets 8. Neighbouring calls thus fail in different ways.
    const int statuses[] = {12, 8, 16, 5, 30};
    std::map<std::string, long> occurrence;
    for (size_t i = 0; i < baseline.calls.size(); ++i) {
        const std::string& function = baseline.calls[i].function;
        const long k = ++occurrence[function];
        const int status = statuses[i % std::size(statuses)];
        SCOPED_TRACE(function + " call " + std::to_string(k) + " fails with " + std::to_string(status) + ": " +
                     baseline.calls[i].line.substr(0, 120));
        // The argument is built before Run adds its own calls. With six book openings counted so
        // far, k = 3 asks for opening 9 of the process, which is the third of this run.
        const Outcome outcome = Run({{function, callsSoFar[function] + k, status}});
        ExpectEverythingClosed(outcome);

        // Opening 2 searches VIM_PRIVATE for a name already found, and opening 5 searches
        // VIM_PUBLIC for one that VIM_PRIVATE holds. Losing either costs no name, so the mail must
        // still go out.
        const bool lostName = function == "VIMOpenAddressBook" && lostByOpening.count(k);
        if (StatusIgnored(function) || (function == "VIMOpenAddressBook" && !lostName)) {
            EXPECT_EQ(outcome.openCode, 0) << outcome.openText;
            EXPECT_EQ(outcome.exportCode, 0) << outcome.exportText;
            EXPECT_EQ(outcome.mails, 1u);
            continue;
        }
        // A lost name gives -1 whatever status was injected, even 8, which would otherwise mean 2.
        const int32_t code = lostName ? -1 : CodeOfStatus(status);
        std::string text = lostName ? "No match could be found for <" + lostByOpening.at(k) + ">." : "";
        if (code == -1 && !lostName)
            text = "Error " + std::to_string(status) + " returned by function <" + function + ">.";
        const bool failedOpening = outcome.openCode != 0;
        const int32_t got = failedOpening ? outcome.openCode : outcome.exportCode;
        const std::string& gotText = failedOpening ? outcome.openText : outcome.exportText;
        EXPECT_EQ(got, code);
        // Compared as a prefix, because more may follow the expected words. An empty expectation
        // would match anything this way, hence the separate check below.
        EXPECT_EQ(gotText.substr(0, text.size()), text) << "full text: " << gotText;
        if (text.empty()) {
            EXPECT_EQ(gotText, "");
        }
        EXPECT_EQ(outcome.mails, 0u);
        bool failedYet = false;
        for (const Call& call : outcome.calls) {
            if (failedYet) {
                EXPECT_NE(call.function, "VIMSendMessage") << "sent after a failed item";
            }
            // Set after the check above, so a VIMSendMessage that is itself the failing call is
            // not reported as sent after a failure.
            if (call.function == function && call.status == status) failedYet = true;
        }
    }
}

#ifndef _WIN32
// The clean run counts the allocations, and each later run repeats the same send with the k-th one
// failing. The failure may surface in the opening or in the export, but must end as 2 in both.
TEST_F(OpeningWithOptions, EveryAllocationFailingInTurnGives2AndLeavesNothing) {
    FailAllocationAt(0);
    const Outcome baseline = Run({});
    const long allocations = AllocationsCounted();
    ASSERT_EQ(baseline.exportCode, 0) << baseline.openText << baseline.exportText;
    // Without this, a count of 0 would skip the loop and the test would pass having tried nothing.
    ASSERT_GT(allocations, 0);
    for (long k = 1; k <= allocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations) + " fails");
        FailAllocationAt(k);
        const Outcome outcome = Run({});
        // Switched off before the checks, so that only the run itself meets the failure.
        FailAllocationAt(0);
        const int32_t code = outcome.openCode != 0 ? outcome.openCode : outcome.exportCode;
        EXPECT_EQ(code, 2);
        EXPECT_EQ(outcome.mails, 0u);
        ExpectEverythingClosed(outcome);
    }
    // LeakSanitizer checks at exit that every failed path freed what it built.
}
#endif

}  // namespace
