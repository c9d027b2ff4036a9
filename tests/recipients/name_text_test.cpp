// Putting a name into a localized text, bounded to the receiving buffer.
#include "recipients/name_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/code_pages.h"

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

// The cut falls between characters, in the name and in the format alike.
struct CodePageCutRow {
    UINT codePage;
    size_t size;
    const char* format;
    const char* name;
    const char* text;
};

const std::vector<CodePageCutRow> kCodePageCutRows = {
    {932, 5, "<%s>", "\x95\x5c\x95\x5c", "<\x95\x5c"},  // 表表
    {932, 6, "<%s>", "\x95\x5c\x95\x5c", "<\x95\x5c\x95\x5c"},
    {932, 4, "\x96\xbc\x91\x4f: %s", "x", "\x96\xbc"},  // 名前: the format cut
    {936, 4, "%s", "\xd6\xd0\xce\xc4", "\xd6\xd0"},
    {949, 2, "%s", "\x81" "A", ""},
    {950, 5, "[%s]", "\xb3\x5c\xa5\x5c", "[\xb3\x5c"},
    {1250, 3, "%s", "\xa3\xf3" "d\x9f", "\xa3\xf3"},
    {1251, 3, "%s", "\xce\xf2\xf7", "\xce\xf2"},
    {1252, 3, "%s", "\xe4\xf6\xfc", "\xe4\xf6"},
    {CP_UTF8, 6, "<%s>", "\xe8\xa1\xa8\xe8\xa1\xa8", "<\xe8\xa1\xa8"},
    {CP_UTF8, 4, "\xf0\x9f\x93\x8a%s", "x", ""},
};

class FormatWithNameCodePage : public testing_support::CodePageTest<> {};

TEST_P(FormatWithNameCodePage, CutsBetweenCharacters) {
    for (const CodePageCutRow& row : RowsOfThisCodePage(kCodePageCutRows)) {
        char text[16];
        std::memset(text, '#', sizeof text);
        FormatWithName(text, row.size, row.format, row.name);
        EXPECT_STREQ(text, row.text) << row.format << " with a buffer of " << row.size;
        EXPECT_EQ(text[row.size], '#') << "nothing written past the buffer";
    }
}

INSTANTIATE_CODE_PAGE_TESTS(FormatWithNameCodePage, testing_support::AllCodePages);

}  // namespace
