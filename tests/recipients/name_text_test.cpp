// Putting a name into a localized text, bounded to the receiving buffer.
#include "recipients/name_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FormatWithName, ReplacesTheNameAndKeepsEverythingElse) {
    struct Row {
        const char* format;
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {"No match could be found for <%s>.", "Smith", "No match could be found for <Smith>."},
        {"Check name:  %s", "Lee", "Check name:  Lee"},
        {"%s", "%s%d%n", "%s%d%n"},  // a name is never read as a format
        {"100%% sure: %s", "x", "100% sure: x"},
        {"%d %u %", "x", "%d %u %"},
        {"no name here", "x", "no name here"},
        {"<%s>", nullptr, "<>"},
        {nullptr, "x", ""},
    };
    for (const Row& row : rows) {
        char text[64];
        FormatWithName(text, sizeof text, row.format, row.name);
        EXPECT_STREQ(text, row.text) << (row.format ? row.format : "(null format)");
    }
}

TEST(FormatWithName, CutsWhatDoesNotFit) {
    struct Row {
        size_t size;
        const char* text;
    };
    const Row rows[] = {{1, ""}, {2, "<"}, {5, "<abc"}, {6, "<abcd"}, {7, "<abcd>"}, {8, "<abcd>"}};
    for (const Row& row : rows) {
        char text[16];
        std::memset(text, '#', sizeof text);
        FormatWithName(text, row.size, "<%s>", "abcd");
        EXPECT_STREQ(text, row.text) << "buffer of " << row.size;
        EXPECT_EQ(text[row.size], '#') << "nothing written past the buffer";
    }
}

}  // namespace
