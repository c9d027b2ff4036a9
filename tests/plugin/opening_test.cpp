// Opening a destination: bad arguments, failures part-way, and what a failed
// opening leaves for UXDGetErrorText.
#include <string>
#include <utility>

#include "destination/destination.h"
#include "tests/common/plugin_fixture.h"

namespace {

class Opening : public LoadedPlugin {
protected:
    VIMMailOptions options_{sizeof(VIMMailOptions), 0, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(Opening, BadArgumentsGiveCode5AndNoHandle) {
    JobInfo job({{true, 0, nullptr, "a.pdf"}});
    UXDHostRecord* record = nullptr;
    EXPECT_EQ(UXDInitExportDestination(nullptr, 0, &options_, job.get(), nullptr, &record), UXD_INVALID_ARGUMENT);

    UXDHandle handle = reinterpret_cast<UXDHandle>(0x1);
    EXPECT_EQ(UXDInitExportDestination(nullptr, 0, &options_, nullptr, &handle, &record), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(handle, nullptr);

    job->files = nullptr;  // one file announced, no array
    handle = reinterpret_cast<UXDHandle>(0x1);
    EXPECT_EQ(UXDInitExportDestination(nullptr, 0, &options_, job.get(), &handle, &record), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Opening, EveryFailedAllocationGivesCode2AndLeavesNothing) {
    JobInfo job({{true, 0, nullptr, "C:\\Out\\a.pdf"}, {false, 0, nullptr, nullptr}});
    UXDHandle handle = nullptr;
    UXDHostRecord* record = nullptr;
    FailAllocationAt(0);
    const int32_t unhindered = UXDInitExportDestination(nullptr, 0, &options_, job.get(), &handle, &record);
    const long allocations = AllocationsCounted();
    UXDTermExportDestination(handle, 0);
    ASSERT_GE(allocations, 11);  // object, name array, two names, seven buffers
    for (long failAt = 1; failAt <= allocations; ++failAt) {
        handle = reinterpret_cast<UXDHandle>(0x1);
        FailAllocationAt(failAt);
        int32_t code = UXDInitExportDestination(nullptr, 0, &options_, job.get(), &handle, &record);
        FailAllocationAt(0);
        // Allocations of later steps may fail in their own words (an error text
        // that could not be copied keeps its code); the frame's own give 2.
        if (failAt <= 11) {
            EXPECT_EQ(code, UXD_OUT_OF_MEMORY) << "allocation " << failAt;
        }
        if (code == UXD_OK) {
            EXPECT_EQ(code, unhindered);
            UXDTermExportDestination(handle, 0);
        } else {
            EXPECT_EQ(handle, nullptr) << "allocation " << failAt;
        }
    }
}

TEST_F(Opening, AFailedOpeningLeavesItsTextCutTo599Characters) {
    struct Row {
        int32_t code;
        std::string text;
        std::string moduleText;
    } rows[] = {
        {-1, "Couldn't load <VIM.DLL>.", "Couldn't load <VIM.DLL>."},
        {-1, std::string(700, 'w'), std::string(599, 'w')},
        {-1, std::string(599, 'v'), std::string(599, 'v')},
        {2, "no words for code 2", ""},  // replaces the text of the failure before
    };
    JobInfo job({});
    for (const Row& row : rows) {
        SCOPED_TRACE("code " + std::to_string(row.code) + ", a text of " + std::to_string(row.text.size()) + " bytes");
        Owned<VIMDestination> destination(new VIMDestination(nullptr, job.get()));
        EXPECT_EQ(destination->SetError(row.code, row.text.c_str()), row.code);
        EXPECT_EQ(AbandonOpening(std::move(destination), row.code), row.code);
        EXPECT_EQ(std::string(UXDGetErrorText(nullptr)), row.moduleText) << row.text.substr(0, 20);
    }
}

}  // namespace
