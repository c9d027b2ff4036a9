// A person addresses a report in the dialogs and sends it (win64 under Wine):
// types names, checks them, settles one in Choose Name, adds one from the
// Address Book, sends; the mail in the outbox goes to exactly those people.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dialogs/dialog_fixture.h"
#include "vim/send_report.h"

namespace {

using Addresses = std::vector<std::string>;

Addresses NamesOf(const std::vector<vim32_fixture::EnvelopeAddress>& addresses) {
    Addresses names;
    for (const auto& a : addresses) names.push_back(a.name);
    return names;
}

class SendMailEndToEnd : public DialogTest {};

TEST_F(SendMailEndToEnd, TheMailGoesToExactlyThePeopleChosenInTheDialogs) {
    testing_support::TempDir reports;
    std::filesystem::path report = reports.path() / "figures.csv";
    testing_support::WriteFile(report, "quarter,total\nQ1,100\n");
    std::string reportPath = report.string();
    ExportFileEntry file{};
    file.filePath = reportPath.c_str();
    ExportFileEntry* files[] = {&file};
    jobInfo.fileCount = 1;
    jobInfo.files = files;
    Open();

    EXPECT_EQ(ShowWhile({
                  ui::SetText(kSendMail, IDC_TO, "mary; john"),
                  ui::SetText(kSendMail, IDC_CC, "bob"),
                  ui::SetText(kSendMail, IDC_SUBJECT, "Quarterly figures"),
                  ui::SetText(kSendMail, IDC_MESSAGE, "The figures are attached."),
                  ui::Click(kSendMail, IDC_CHECK_NAMES),
                  ui::SelectRow("Check name:  john", IDC_ENTRY_LIST, 0),
                  ui::Click("Check name:  john", IDOK),
                  ui::Click(kSendMail, IDC_ADDRESS_LIST),
                  ui::SelectRow(kAddressBook, IDC_ENTRY_LIST, 3),  // Lind, Carl
                  ui::Click(kAddressBook, IDC_ADD_BCC),
                  ui::Click(kAddressBook, IDOK),
                  ui::Click(kSendMail, IDOK),
              }),
              UXD_OK);
    ASSERT_TRUE(user->Finished()) << user->Transcript();

    const char* paths[] = {reportPath.c_str()};
    ExportFileList list{};
    list.paths = paths;
    ASSERT_EQ(SendReport(destination, &list), UXD_OK) << (destination->errorText ? destination->errorText : "");

    auto mails = mail->Mail().Mails();
    ASSERT_EQ(mails.size(), 1u);
    vim32_fixture::Envelope envelope = mail->Mail().EnvelopeOf(mails[0]);
    EXPECT_EQ(NamesOf(envelope.to), (Addresses{"Mary Ann Smith", "John Baker"}));
    EXPECT_EQ(NamesOf(envelope.cc), Addresses{"Bob Jones"});
    EXPECT_EQ(NamesOf(envelope.bcc), Addresses{"Carl Lind"});
    std::string text = mail->Mail().MailText(mails[0]);
    EXPECT_NE(text.find("Subject: Quarterly figures"), std::string::npos);
    EXPECT_EQ(text.find("Carl Lind"), std::string::npos) << "Bcc stays out of the mail";
}

}  // namespace
