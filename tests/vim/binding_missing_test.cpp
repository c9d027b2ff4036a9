// Built into a folder of its own, with the resource library and modules but
// without vim32: opening a destination fails with the text of string 1008, the
// host sees it as the module error text, and nothing is shown.
#include <gtest/gtest.h>

#include "tests/common/plugin_fixture.h"
#ifndef _WIN32
#include "platform/win32/posix/test_hooks.h"
#endif

namespace {

class MissingLibrary : public LoadedPlugin {};

TEST_F(MissingLibrary, OpeningFailsWithCouldNotLoad) {
#ifdef _WIN32
    ASSERT_EQ(GetFileAttributesA("vim32.dll"), INVALID_FILE_ATTRIBUTES)
#else
    ASSERT_EQ(GetFileAttributesA("libvim32.so"), INVALID_FILE_ATTRIBUTES)
#endif
        << "vim32 must not be found beside this program or in its working folder";
    JobInfo job({});
    job->allowDialogs = 1;
    UXDHandle handle = reinterpret_cast<UXDHandle>(1);
    UXDHostRecord* record = nullptr;
    UINT modeBefore = SetErrorMode(0);
    HCURSOR cursorBefore = GetCursor();
    EXPECT_EQ(UXDInitExportDestination(nullptr, 0, nullptr, job.get(), &handle, &record), UXD_DESCRIBED_ERROR);
    EXPECT_EQ(SetErrorMode(modeBefore), 0u);
    EXPECT_EQ(GetCursor(), cursorBefore);
    EXPECT_EQ(handle, nullptr);
    EXPECT_STREQ(UXDGetErrorText(nullptr), "Couldn't load <VIM.DLL>.");
#ifndef _WIN32
    EXPECT_TRUE(Win32TakeMessageBoxes().empty());
#endif
}

}  // namespace
