// The options functions as a host reaches them: by name from the built
// plug-in. A block converted there and back through the library comes back
// whole, and the library frees what it made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/proc_address.h"
#include "contracts/uxd.h"

namespace {

TEST(OptionsExports, ConversionsRoundTripThroughTheLibrary) {
    HMODULE module = LoadLibraryA("vimdest.dll");
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    for (const char* name : {"UXDEncodeDestinationOptions", "UXDDecodeDestinationOptions", "UXDFreeDestinationOptions",
                             "UXDDestinationOptionsA2W", "UXDA2WDestinationOptions", "UXDDestinationOptionsW2A",
                             "UXDW2ADestinationOptions"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    auto a2w = ProcAddress<UXDA2WDestinationOptionsFn>(module, "UXDA2WDestinationOptions");
    auto w2a = ProcAddress<UXDW2ADestinationOptionsFn>(module, "UXDW2ADestinationOptions");
    auto release = ProcAddress<UXDFreeDestinationOptionsFn>(module, "UXDFreeDestinationOptions");
    ASSERT_TRUE(a2w && w2a && release);

    // A flat block with a subject alone, written out by hand.
    const char subject[] = "Report \x80";  // the euro sign of code page 1252
    unsigned char block[62 + sizeof subject] = {};
    VIMMailOptions header{};
    header.structSize = 60;
    header.subject = 62;
    header.encodedSize = sizeof block;
    std::memcpy(block, &header, sizeof header);
    block[60] = sizeof subject;
    std::memcpy(block + 62, subject, sizeof subject);

    VIMMailOptionsW* wide = nullptr;
    uint16_t wideSize = 0;
    ASSERT_EQ(a2w(reinterpret_cast<const VIMMailOptions*>(block), &wide, &wideSize), UXD_OK);
    EXPECT_EQ(wideSize, 62 + 2 * sizeof subject);
    VIMMailOptions* back = nullptr;
    uint16_t backSize = 0;
    ASSERT_EQ(w2a(wide, &back, &backSize), UXD_OK);
    ASSERT_EQ(backSize, sizeof block);
    EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
    EXPECT_EQ(release(0, wide), UXD_OK);
    EXPECT_EQ(release(0, back), UXD_OK);
    FreeLibrary(module);
}

}  // namespace
