// The name under which each report file travels.
#include <string>

#include "destination/destination.h"
#include "tests/common/code_pages.h"
#include "tests/common/plugin_fixture.h"

namespace {

struct NameRow {
    FileRow file;
    std::string expected;
};

void ExpectNames(const std::vector<NameRow>& rows) {
    std::vector<FileRow> files;
    for (const NameRow& row : rows) files.push_back(row.file);
    JobInfo job(files);
    VIMDestination destination(nullptr, job.get());
    ASSERT_NE(destination.attachments.attachmentNames(), nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_NE(destination.attachments.attachmentNames()[i], nullptr) << "row " << i;
        EXPECT_EQ(destination.attachments.attachmentNames()[i], rows[i].expected) << "row " << i;
    }
}

TEST(AttachmentName, TheFileNameAndExtensionOfTheChosenSource) {
    ExpectNames({
        {{false, 0, nullptr, nullptr}, "untitled.txt"},           // no entry
        {{true, 1, nullptr, "C:\\Out\\a.pdf"}, ""},               // file name wanted but absent
        {{true, 0, "a.pdf", nullptr}, "untitled.txt"},            // path wanted but absent
        {{true, 0, nullptr, "C:\\Temp\\Sales.pdf"}, "Sales.pdf"},
        {{true, 1, "Report.csv", "C:\\Temp\\Sales.pdf"}, "Report.csv"},
        {{true, 1, "sub\\dir\\Report.csv", nullptr}, "Report.csv"},  // a file name may carry a directory
        {{true, 0, nullptr, "C:Sales.pdf"}, "Sales.pdf"},         // drive without directory
        {{true, 0, nullptr, "\\\\server\\share\\q1.xls"}, "q1.xls"},
        {{true, 0, nullptr, "/tmp/out/mixed\\sep/x.y.z"}, "x.y.z"},
        {{true, 0, nullptr, "C:\\dotted.dir\\noext"}, "noext"},
        {{true, 0, nullptr, "C:\\Temp\\"}, ""},
        {{true, 0, nullptr, "plain.txt"}, "plain.txt"},
        {{true, 0, nullptr, "a:b.txt"}, "b.txt"},
        {{true, 0, nullptr, "ab:c.txt"}, "ab:c.txt"},              // a colon elsewhere is no drive
        {{true, 0, nullptr, "Umsatz \xe4\xf6\xfc.pdf"}, "Umsatz \xe4\xf6\xfc.pdf"},
    });
}

TEST(AttachmentName, PathsOfAnyLengthGiveNamesOfAtMost255Characters) {
    const std::string deepDirectory = "C:\\" + std::string(5000, 'd') + "\\";
    const std::string longStem(300, 's');
    const std::string longExtension = "." + std::string(300, 'e');
    const std::string name255 = std::string(251, 'n') + ".pdf";
    const std::string paths[] = {deepDirectory + "Sales.pdf", deepDirectory + longStem + ".pdf",
                                 longStem + longExtension, deepDirectory + name255,
                                 std::string(70000, 'x')};
    ExpectNames({
        {{true, 0, nullptr, paths[0].c_str()}, "Sales.pdf"},
        {{true, 0, nullptr, paths[1].c_str()}, std::string(251, 's') + ".pdf"},  // the type survives
        {{true, 0, nullptr, paths[2].c_str()}, longExtension.substr(0, 255)},
        {{true, 0, nullptr, paths[3].c_str()}, name255},
        {{true, 1, paths[4].c_str(), nullptr}, std::string(255, 'x')},
    });
}

// Paths and names in each code page: a trail byte 0x5C is no separator, and
// the 255-byte cut never splits a character.
struct CodePageNameRow {
    UINT codePage;
    bool useFileName;
    std::string source;  // the file name or the path
    std::string expected;
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const std::vector<CodePageNameRow> kCodePageNameRows = {
    // 表, ソフト, 能力: each character's second byte is 0x5C.
    {932, false, "C:\\Out\\\x95\x5c.csv", "\x95\x5c.csv"},
    {932, true, "\x83\x5c\x83t\x83g.txt", "\x83\x5c\x83t\x83g.txt"},
    {932, true, "\x94\x5c\x97\xcd.pdf", "\x94\x5c\x97\xcd.pdf"},
    {932, false, "C:\\\x95\x5c\\x.csv", "x.csv"},  // a directory 表, then a real separator
    {932, false, "\x95\x5c:x.csv", "\x95\x5c:x.csv"},  // a character before ':' is no drive
    {932, false, "C:\\" + Repeat("\x95\x5c", 150) + ".pdf", Repeat("\x95\x5c", 125) + ".pdf"},
    {932, true, "a.x" + Repeat("\x95\x5c", 150), ".x" + Repeat("\x95\x5c", 126)},
    {936, false, "C:\\Out\\\x81\x5c\xd6\xd0.csv", "\x81\x5c\xd6\xd0.csv"},  // 乗中
    {936, true, Repeat("\xd6\xd0", 130) + ".pdf", Repeat("\xd6\xd0", 125) + ".pdf"},
    {949, false, "C:\\Out\\\x81" "A\xc7\xd1.csv", "\x81" "A\xc7\xd1.csv"},  // 갂한: a letter trail byte
    {949, true, Repeat("\x81" "A", 130) + ".pdf", Repeat("\x81" "A", 125) + ".pdf"},
    {950, false, "C:\\\xb3\x5c\xa5\x5c\\\xb3\x5c\xa5\x5c.doc", "\xb3\x5c\xa5\x5c.doc"},  // 許功
    {950, true, "b." + Repeat("\xb3\x5c", 200), "." + Repeat("\xb3\x5c", 127)},
    {1250, false, "C:\\Raporty\\\xa3\xf3" "d\x9f.pdf", "\xa3\xf3" "d\x9f.pdf"},  // Łódź
    {1251, false, "C:\\\xce\xf2\xf7\xb8\xf2\\\xce\xf2\xf7\xb8\xf2.xls", "\xce\xf2\xf7\xb8\xf2.xls"},
    {1252, false, "C:\\Temp\\Gr\xf6\xdf" "e.txt", "Gr\xf6\xdf" "e.txt"},
    {1252, true, std::string(300, '\xe4') + ".pdf", std::string(251, '\xe4') + ".pdf"},
    {CP_UTF8, false, "C:\\Out\\\xe8\xa1\xa8.csv", "\xe8\xa1\xa8.csv"},  // 表
    {CP_UTF8, true, Repeat("\xe8\xa1\xa8", 100) + ".pdf", Repeat("\xe8\xa1\xa8", 83) + ".pdf"},
    {CP_UTF8, true, "c." + Repeat("\xf0\x9f\x93\x8a", 70), "." + Repeat("\xf0\x9f\x93\x8a", 63)},
};

class AttachmentNameCodePage : public testing_support::CodePageTest<> {};

TEST_P(AttachmentNameCodePage, SplitsAndCutsBetweenCharacters) {
    const std::vector<CodePageNameRow> table = RowsOfThisCodePage(kCodePageNameRows);
    std::vector<NameRow> rows;
    for (const CodePageNameRow& row : table) {
        const char* source = row.source.c_str();
        rows.push_back({{true, row.useFileName ? 1u : 0u, row.useFileName ? source : nullptr,
                         row.useFileName ? nullptr : source},
                        row.expected});
    }
    ExpectNames(rows);
}

INSTANTIATE_CODE_PAGE_TESTS(AttachmentNameCodePage, testing_support::AllCodePages);

TEST(AttachmentName, AFailedCopyStoresNoName) {
    JobInfo job({{true, 0, nullptr, "a.pdf"}});
    VIMDestination destination(nullptr, job.get());
    FailAllocationAt(1);
    EXPECT_EQ(destination.SetAttachmentName(job.get(), 0), 0);
    FailAllocationAt(0);
    EXPECT_EQ(destination.attachments.attachmentNames()[0], nullptr);
    EXPECT_EQ(destination.SetAttachmentName(job.get(), 0), 1);
    EXPECT_STREQ(destination.attachments.attachmentNames()[0], "a.pdf");
    EXPECT_EQ(destination.SetAttachmentName(job.get(), 1), 0);  // no such file
}

}  // namespace
