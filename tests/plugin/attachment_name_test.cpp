// The name under which each report file travels.
#include <string>

#include "plugin/destination.h"
#include "tests/plugin/plugin_fixture.h"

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
    ASSERT_NE(destination.attachmentNames, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_NE(destination.attachmentNames[i], nullptr) << "row " << i;
        EXPECT_EQ(destination.attachmentNames[i], rows[i].expected) << "row " << i;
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

TEST(AttachmentName, AFailedCopyStoresNoName) {
    JobInfo job({{true, 0, nullptr, "a.pdf"}});
    VIMDestination destination(nullptr, job.get());
    FailAllocationAt(1);
    EXPECT_EQ(destination.SetAttachmentName(job.get(), 0), 0);
    FailAllocationAt(0);
    EXPECT_EQ(destination.attachmentNames[0], nullptr);
    EXPECT_EQ(destination.SetAttachmentName(job.get(), 0), 1);
    EXPECT_STREQ(destination.attachmentNames[0], "a.pdf");
    EXPECT_EQ(destination.SetAttachmentName(job.get(), 1), 0);  // no such file
}

}  // namespace
