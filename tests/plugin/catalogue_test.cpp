// The catalogue: its layout and texts, the per-locale cache, locale 0.
#include <cstring>
#include <string>

#include "plugin/catalogue.h"
#include "tests/common/plugin_fixture.h"

namespace {

const char kEnglishName[] = "Lotus Domino Mail";
const char kEnglishDescription[] =
    "Exporting to Lotus Domino Mail exports the report in the specified format via e-mail using Lotus "
    "Domino Mail to send.";

// Every test ends with the unload handler (the fixture's DllMain detach); that it
// frees every catalogue is checked where the library is really unloaded
// (exports_test.cpp), since here the cache itself keeps them reachable.
class Catalogue : public LoadedPlugin {};

TEST_F(Catalogue, HoldsOneLocalizedDestination) {
    DestinationCatalogue* catalogue = UXDGetExportDestinationsEx(1033);
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->structSize, 24);
    EXPECT_EQ(catalogue->destinationCount, 1);
    EXPECT_EQ(std::memcmp(catalogue->destinationId, "veru\0\0\0\0", 8), 0);
    ASSERT_NE(catalogue->destinations, nullptr);
    DestinationEntry* entry = catalogue->destinations[0];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->structSize, 32);
    EXPECT_EQ(entry->entryFlags, 0u);
    EXPECT_STREQ(entry->name, kEnglishName);
    EXPECT_STREQ(entry->description, kEnglishDescription);
    // Its texts are its own, not the default texts.
    EXPECT_NE(entry->name, DefaultDestinationName());
    EXPECT_STREQ(DefaultDestinationName(), kEnglishName);
}

TEST_F(Catalogue, OneCataloguePerLocaleAndANewOneForLocale0EachTime) {
    DestinationCatalogue* german = UXDGetExportDestinationsEx(1031);
    DestinationCatalogue* english = UXDGetExportDestinationsEx(1033);
    EXPECT_NE(german, english);
    EXPECT_EQ(UXDGetExportDestinationsEx(1031), german);
    EXPECT_EQ(UXDGetExportDestinationsEx(1033), english);

    DestinationCatalogue* first = UXDGetExportDestinationsEx(0);
    DestinationCatalogue* second = UXDGetExportDestinationsEx(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->destinations[0], second->destinations[0]);
    // Many locales: the cache grows and keeps every earlier answer.
    DestinationCatalogue* byLocale[40];
    for (uint32_t i = 0; i < 40; ++i) byLocale[i] = UXDGetExportDestinationsEx(2000 + i);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(UXDGetExportDestinationsEx(2000 + i), byLocale[i]) << i;
    EXPECT_EQ(UXDGetExportDestinationsEx(1031), german);
}

TEST_F(Catalogue, TheHostsCurrentLocaleIsAsked) {
    RMSetProductLocale(1036);
    EXPECT_EQ(UXDGetExportDestinations(), UXDGetExportDestinationsEx(1036));
    RMSetProductLocale(0);
    EXPECT_EQ(UXDGetExportDestinations(), UXDGetExportDestinationsEx(GetProductLocale()));
}

TEST_F(Catalogue, TextsThatDoNotLoadAreEmptyAndTheCatalogueIsStillKept) {
    UXDTerminate();  // no resource session: no string loads
    EXPECT_EQ(DefaultDestinationName(), nullptr);
    DestinationCatalogue* catalogue = UXDGetExportDestinationsEx(1033);
    ASSERT_NE(catalogue, nullptr);
    EXPECT_STREQ(catalogue->destinations[0]->name, "");
    EXPECT_STREQ(catalogue->destinations[0]->description, "");
    ASSERT_EQ(UXDInitialize(0), UXD_OK);
    EXPECT_EQ(UXDGetExportDestinationsEx(1033), catalogue);  // cached as it was
}

TEST_F(Catalogue, AFailedAllocationGivesNullAndLeaksNothing) {
    for (long failAt = 1;; ++failAt) {
        FailAllocationAt(failAt);
        DestinationCatalogue* catalogue = UXDGetExportDestinationsEx(0);
        long made = AllocationsCounted();
        FailAllocationAt(0);
        if (failAt > made) {
            ASSERT_NE(catalogue, nullptr);  // no allocation failed
            break;
        }
        EXPECT_EQ(catalogue, nullptr) << "allocation " << failAt;
        ASSERT_LT(failAt, 50);
    }
    // A request that fails (at times while the cache has to grow, at times
    // while the catalogue is built) keeps everything cached before it.
    DestinationCatalogue* kept[40];
    for (uint32_t i = 0; i < 40; ++i) {
        kept[i] = UXDGetExportDestinationsEx(3000 + i);
        ASSERT_NE(kept[i], nullptr);
        FailAllocationAt(1);
        EXPECT_EQ(UXDGetExportDestinationsEx(4000 + i), nullptr) << i;
        FailAllocationAt(0);
        for (uint32_t j = 0; j <= i; ++j) ASSERT_EQ(UXDGetExportDestinationsEx(3000 + j), kept[j]) << i << ", " << j;
    }
}

}  // namespace
