// A stored options block given back to UXDInitExportDestination, on a real
// mail system: the new destination gets the same seven texts as the one whose
// options were stored, the message and the logon included.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "destination/destination.h"
#include "tests/common/vim32_fixture.h"
#include "tests/common/plugin_fixture.h"

namespace {

const char kMailSystem[] = R"({
  "logon": {"require": "password", "password": "pw"},
  "addressBooks": {"VIM_PUBLIC": [{"name": "Ann Lee", "address": "ann@example.com"},
                                  {"name": "Bob Stone", "address": "bob@example.com"},
                                  {"name": "Carl Berg", "address": "carl@example.com"}]}
})";

class OptionsOpening : public LoadedPlugin {
protected:
    vim32_fixture::MailSystem mail_{kMailSystem};
};

std::string Texts(UXDHandle handle) {
    VIMDestination* d = static_cast<VIMDestination*>(handle);
    std::string all;
    for (int f = 0; f < kOptionFieldCount; ++f) all += std::string(d->Text(OptionField(f)).Text()) + '|';
    return all;
}

TEST_F(OptionsOpening, StoredBlockOpensADestinationWithTheSameTexts) {
    std::string message(28395, 'm');
    message.replace(0, 6, "Dear\r\n");
    const std::string to = "Ann Lee", cc = "Bob Stone", bcc = "Carl Berg", subject = "Monthly \x80 report",
                      user = "mary", password = "pw";
    VIMMailOptions record{};
    record.structSize = sizeof record;
    auto address = [](const std::string& s) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s.c_str())); };
    record.toNames = address(to);
    record.ccNames = address(cc);
    record.bccNames = address(bcc);
    record.subject = address(subject);
    record.message = address(message);
    record.userName = address(user);
    record.password = address(password);

    JobInfo job({});
    UXDHandle first = nullptr;
    ASSERT_EQ(UXDInitExportDestination(nullptr, 0, &record, job.get(), &first, nullptr), UXD_OK)
        << UXDGetErrorText(nullptr);
    EXPECT_EQ(Texts(first), to + '|' + cc + '|' + bcc + '|' + subject + '|' + message + '|' + user + '|' + password + '|');

    VIMMailOptions* block = nullptr;
    ASSERT_EQ(UXDEncodeDestinationOptions(first, &block, nullptr), UXD_OK);
    UXDHandle fromBlock = nullptr;
    ASSERT_EQ(UXDInitExportDestination(nullptr, 0, block, job.get(), &fromBlock, nullptr), UXD_OK)
        << UXDGetErrorText(nullptr);
    EXPECT_EQ(Texts(fromBlock), Texts(first));

    VIMMailOptions* decoded = nullptr;
    ASSERT_EQ(UXDDecodeDestinationOptions(fromBlock, &decoded), UXD_OK);
    UXDHandle fromRecord = nullptr;
    ASSERT_EQ(UXDInitExportDestination(nullptr, 0, decoded, job.get(), &fromRecord, nullptr), UXD_OK);
    EXPECT_EQ(Texts(fromRecord), Texts(first));

    // Each opening logged on with the stored password (the mail system asks
    // for one and no dialog may be shown).
    int loggedOn = 0;
    for (const std::string& call : mail_.Calls("VIMOpenSession"))
        if (call.find("password=\"***\"") != std::string::npos && call.find(") = 0;") != std::string::npos) ++loggedOn;
    EXPECT_EQ(loggedOn, 3);
    for (UXDHandle handle : {first, fromBlock, fromRecord}) UXDTermExportDestination(handle, 0);
    UXDFreeDestinationOptions(0, block);
    UXDFreeDestinationOptions(0, decoded);
}

// To of 102 names in 1019 characters: joined with "; " they would take 1120,
// more than a record's 1023. The mail goes to all 102, and the options are not
// stored in a block or record that would name only 93 of them: encoding and
// decoding refuse with 5, and the error text says from which name on.
TEST_F(OptionsOpening, NamesThatDoNotFitTheirTextAreAllSentAndNotStored) {
    std::string book, to;
    for (int i = 1; i <= 102; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Name %04d", i);
        book += std::string(i > 1 ? ", " : "") + "{\"name\": \"" + name + "\", \"address\": \"n" +
                std::to_string(i) + "@example.com\"}";
        to += std::string(i > 1 ? ";" : "") + name;
    }
    ASSERT_EQ(to.size(), 1019u);
    mail_.Configure("{\"addressBooks\": {\"VIM_PUBLIC\": [" + book + "]}}");
    testing_support::TempDir folder;
    const std::string report = (folder.path() / "report.txt").string();
    testing_support::WriteFile(report, "figures");

    VIMMailOptions record{};
    record.structSize = sizeof record;
    record.toNames = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(to.c_str()));
    JobInfo job({{true, 0, nullptr, report.c_str()}});
    UXDHandle handle = nullptr;
    ASSERT_EQ(UXDInitExportDestination(nullptr, 0, &record, job.get(), &handle, nullptr), UXD_OK)
        << UXDGetErrorText(nullptr);
    EXPECT_EQ(static_cast<VIMDestination*>(handle)->recipients[kToNames].text.Text(), to) << "the text keeps the names as given";
    const char* paths[] = {report.c_str()};
    ExportFileList files{};
    files.paths = paths;
    ASSERT_EQ(UXDExportToDestination(handle, &files), UXD_OK) << UXDGetErrorText(handle);
    ASSERT_EQ(mail_.Mails().size(), 1u);
    EXPECT_EQ(mail_.EnvelopeOf(mail_.Mails().at(0)).to.size(), 102u);

    const std::string refusal =
        "Too many names: from <Name 0094> on, they do not fit in the 1023 characters of the To, Cc or Bcc text. "
        "Remove some names.";
    VIMMailOptions* block = &record;
    uint16_t size = 99;
    EXPECT_EQ(UXDEncodeDestinationOptions(handle, &block, &size), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(UXDGetErrorText(handle), refusal);
    VIMMailOptions* decoded = &record;
    EXPECT_EQ(UXDDecodeDestinationOptions(handle, &decoded), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(decoded, nullptr);
    UXDTermExportDestination(handle, 0);
}

}  // namespace
