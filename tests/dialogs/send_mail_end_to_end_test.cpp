// A person addresses a report in the dialogs and sends it, through the
// plug-in's exports as a host calls them (win64 under Wine): vimdest.dll is
// loaded, the destination opened without options, and in the Send Mail dialog
// the person types names, checks them, settles one in Choose Name and adds one
// from the Address Book; the mail in the outbox goes to exactly those people.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/proc_address.h"
#include "contracts/uxd.h"
#include "resources/resource.h"
#include "tests/common/test_support.h"
#include "tests/common/vim32_fixture.h"
#include "tests/dialogs/people_books.h"
#include "tests/ui/scripted_user.h"

namespace {

using Names = std::vector<std::string>;

Names NamesOf(const std::vector<vim32_fixture::EnvelopeAddress>& addresses) {
    Names names;
    for (const auto& a : addresses) names.push_back(a.name);
    return names;
}


TEST(SendMailEndToEnd, TheMailGoesToExactlyThePeopleChosenInTheDialogs) {
    UI_SKIP_WITHOUT_DISPLAY();
    vim32_fixture::MailSystem mail("{\"addressBooks\":" + PeopleBooks() + "}");
    testing_support::TempDir reports;
    std::string report = (reports.path() / "figures.csv").string();
    testing_support::WriteFile(report, "quarter,total\nQ1,100\n");

    HMODULE plugin = LoadLibraryA((testing_support::BinDir() / "vimdest.dll").string().c_str());
    ASSERT_NE(plugin, nullptr);
    auto initialize = ProcAddress<UXDInitializeFn>(plugin, "UXDInitialize");
    auto open = ProcAddress<UXDInitExportDestinationFn>(plugin, "UXDInitExportDestination");
    auto deliver = ProcAddress<UXDExportToDestinationFn>(plugin, "UXDExportToDestination");
    auto errorText = ProcAddress<UXDGetErrorTextFn>(plugin, "UXDGetErrorText");
    auto close = ProcAddress<UXDTermExportDestinationFn>(plugin, "UXDTermExportDestination");
    auto terminate = ProcAddress<UXDTerminateFn>(plugin, "UXDTerminate");
    ASSERT_TRUE(initialize && open && deliver && errorText && close && terminate);
    ASSERT_EQ(initialize(0), UXD_OK);

    ExportFileEntry file{};
    file.filePath = report.c_str();
    ExportFileEntry* files[] = {&file};
    ExportJobInfo job{};
    job.structSize = sizeof job;
    job.fileCount = 1;
    job.files = files;
    job.allowDialogs = 1;
    job.localeId = 1033;

    const char kSendMail[] = "Send Mail";
    const char kAddressBook[] = "Address Book";
    const char kChooseJohn[] = "Check name:  john";
    ui::ScriptedUser user({
        ui::SetText(kSendMail, IDC_TO, "mary; john"),
        ui::SetText(kSendMail, IDC_CC, "bob"),
        ui::SetText(kSendMail, IDC_SUBJECT, "Quarterly figures"),
        ui::SetText(kSendMail, IDC_MESSAGE, "The figures are attached."),
        ui::Click(kSendMail, IDC_CHECK_NAMES),
        ui::SelectRow(kChooseJohn, IDC_ENTRY_LIST, 0),
        ui::Click(kChooseJohn, IDOK),
        ui::Click(kSendMail, IDC_ADDRESS_LIST),
        ui::SelectRow(kAddressBook, IDC_ENTRY_LIST, 3),  // Lind, Carl
        ui::Click(kAddressBook, IDC_ADD_BCC),
        ui::Click(kAddressBook, IDOK),
        ui::Click(kSendMail, IDOK),
    });
    UXDHandle handle = nullptr;
    UXDHostRecord* record = nullptr;
    int32_t code = -99;
    user.Run([&] { code = open(nullptr, 0, nullptr, &job, &handle, &record); });
    ASSERT_TRUE(user.Finished()) << user.Transcript();
    ASSERT_EQ(code, UXD_OK) << errorText(nullptr);

    const char* paths[] = {report.c_str()};
    ExportFileList list{};
    list.paths = paths;
    EXPECT_EQ(deliver(handle, &list), UXD_OK) << errorText(handle);
    close(handle, 0);
    terminate();
    FreeLibrary(plugin);

    auto mails = mail.Mails();
    ASSERT_EQ(mails.size(), 1u);
    vim32_fixture::Envelope envelope = mail.EnvelopeOf(mails[0]);
    EXPECT_EQ(NamesOf(envelope.to), (Names{"Mary Ann Smith", "John Baker"}));
    EXPECT_EQ(NamesOf(envelope.cc), Names{"Bob Jones"});
    EXPECT_EQ(NamesOf(envelope.bcc), Names{"Carl Lind"});
    std::string text = mail.MailText(mails[0]);
    EXPECT_NE(text.find("Subject: Quarterly figures"), std::string::npos);
    EXPECT_NE(text.find("figures.csv"), std::string::npos);
    EXPECT_EQ(text.find("Carl Lind"), std::string::npos) << "Bcc stays out of the mail";
}

}  // namespace
