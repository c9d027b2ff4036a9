// Messages: recipients from the entries the plug-in hands over, items, and the
// send into the outbox (what the mail holds is read back by Python's email
// package in mime_roundtrip.py; here, the envelope and the failure paths).
#include <string>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/vim32/vim32_test_support.h"

#ifndef _WIN32
// Every fsync of the process while a test watches: the path synced and the
// number of mails in new/ at that moment. The test program exports fsync, so
// vim32's calls come here first.
namespace {
struct SyncWatch {
    std::filesystem::path newFolder;
    std::vector<std::pair<std::string, size_t>> calls;
};
SyncWatch* syncWatch = nullptr;
}  // namespace

extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    if (syncWatch) {
        char target[4096];
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        std::error_code ec;
        size_t mails = 0;
        for (auto it = std::filesystem::directory_iterator(syncWatch->newFolder, ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            ++mails;
        syncWatch->calls.emplace_back(n > 0 ? std::string(target, static_cast<size_t>(n)) : "?", mails);
    }
    return real(fd);
}
#endif

namespace {

VIMMessage NewMessage(Vim32Session& s, const char* subject) {
    VIMMessage message = 0;
    EXPECT_EQ(s.vim.VIMCreateMessage(s.session, "VIM_MAIL", &message), 0);
    EXPECT_EQ(s.vim.VIMSetMessageHeader(message, 91, static_cast<uint16_t>(std::strlen(subject)), subject), 0);
    return message;
}

VIMSTATUS AddText(Vim32Session& s, VIMMessage message, const char* text) {
    VIMItemDescriptor item = {std::strlen(text), text, 0, nullptr};
    return s.vim.VIMSetMessageItem(message, 62, "VIM_TEXT", 0, "Message", &item);
}

VIMSTATUS AddFile(Vim32Session& s, VIMMessage message, const char* name, const std::string& path) {
    VIMItemDescriptor item = {0, nullptr, 0, path.c_str()};
    return s.vim.VIMSetMessageItem(message, 6, nullptr, 55, name, &item);
}

TEST(Vim32Message, SendWritesTheMailAndKeepsBccInTheEnvelopeOnly) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressBook pub = s.Book("VIM_PUBLIC");
    VIMAddressBook priv = s.Book("VIM_PRIVATE");
    VIMAddressEntry mary = EntryNamed(s, pub, "Mary Ann Smith");
    VIMAddressEntry anna = EntryNamed(s, pub, "Anna Baker");
    VIMAddressEntry person = EntryNamed(s, priv, "Person 0000042");
    VIMAddressEntry hidden = EntryNamed(s, pub, "Smithers Waylon");

    VIMMessage message = NewMessage(s, "Sales report");
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &mary), 0);
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &person), 0);
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 10, &anna), 0);
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 9, &hidden), 0);
    EXPECT_EQ(AddText(s, message, "Here it is.\r\n"), 0);
    std::string path = (s.mail.folder() / "report.csv").string();
    testing_support::WriteFile(path, "a;b\r\n1;2\r\n");
    EXPECT_EQ(AddFile(s, message, "Sales.csv", path), 0);
    ASSERT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_SUCCESS);
    EXPECT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_INVALID_ARGUMENT) << "a sent message is gone";

    std::vector<std::filesystem::path> mails = s.mail.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(s.mail.FilesInTmp().empty());
    vim32_fixture::Envelope e = s.mail.EnvelopeOf(mails[0]);
    EXPECT_EQ(e.from.address, "vim.user@example.com");
    ASSERT_EQ(e.to.size(), 2u);
    EXPECT_EQ(e.to[0].name, "Mary Ann Smith");
    EXPECT_EQ(e.to[0].address, "mary.smith@example.com");
    EXPECT_EQ(e.to[1].address, "person.0000042@example.com");
    ASSERT_EQ(e.cc.size(), 1u);
    EXPECT_EQ(e.cc[0].address, "anna.baker@example.com");
    ASSERT_EQ(e.bcc.size(), 1u);
    EXPECT_EQ(e.bcc[0].address, "waylon@example.com");

    std::string text = s.mail.MailText(mails[0]);
    EXPECT_NE(text.find("mary.smith@example.com"), std::string::npos);
    EXPECT_EQ(text.find("waylon"), std::string::npos) << "Bcc never shows in the mail";
    EXPECT_EQ(text.find("Bcc:"), std::string::npos);
}

#ifndef _WIN32
// A crash after a reported send must not leave an empty or cut mail: the mail
// and its envelope are on the disk, and so is tmp/, before the mail enters
// new/; new/ is synced after. Mails, envelopes and the call log are the
// owner's alone.
TEST(Vim32Message, MailsAreSyncedBeforeTheyEnterNewAndOwnerOnly) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressEntry mary = EntryNamed(s, s.Book("VIM_PUBLIC"), "Mary Ann Smith");
    VIMMessage message = NewMessage(s, "Synced");
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &mary), 0);
    EXPECT_EQ(AddText(s, message, "text"), 0);
    SyncWatch watch{s.mail.outbox() / "new", {}};
    syncWatch = &watch;
    VIMSTATUS status = s.vim.VIMSendMessage(message, nullptr, 0);
    syncWatch = nullptr;
    ASSERT_EQ(status, VIM_STATUS_SUCCESS);
    std::vector<std::filesystem::path> mails = s.mail.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string name = mails[0].filename().string();
    const std::filesystem::path box = std::filesystem::canonical(s.mail.outbox());
    auto synced = [&](const std::filesystem::path& path) -> const std::pair<std::string, size_t>* {
        for (const auto& call : watch.calls)
            if (call.first == path.string()) return &call;
        return nullptr;
    };
    for (const std::filesystem::path& before : {box / "tmp" / name, box / "tmp" / (name + ".json"), box / "tmp"}) {
        const auto* call = synced(before);
        ASSERT_NE(call, nullptr) << before << " is never synced";
        EXPECT_EQ(call->second, 0u) << before << " is synced after the mail entered new/";
    }
    const auto* after = synced(box / "new");
    ASSERT_NE(after, nullptr) << "new/ is never synced";
    EXPECT_EQ(after->second, 1u);

    for (const std::filesystem::path& file :
         {mails[0], s.mail.outbox() / "envelope" / (name + ".json"), s.mail.callLogFile()}) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}
#endif

TEST(Vim32Message, UnreadableFileFailsTheSendAndLeavesNoMail) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressEntry mary = EntryNamed(s, s.Book("VIM_PUBLIC"), "Mary Ann Smith");
    VIMMessage message = NewMessage(s, "Report");
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &mary), 0);
    std::string good = (s.mail.folder() / "good.bin").string();
    testing_support::WriteFile(good, std::string(200000, 'g'));
    std::string missing = (s.mail.folder() / "missing.pdf").string();
    EXPECT_EQ(AddFile(s, message, "good.bin", good), 0);
    EXPECT_EQ(AddFile(s, message, "missing.pdf", missing), 0) << "the file is read when the message is sent";
    EXPECT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_FAILURE);
    EXPECT_TRUE(s.mail.Mails().empty());
    EXPECT_TRUE(s.mail.FilesInTmp().empty()) << "no half mail is left behind";

    char text[255], extended[255];
    ASSERT_EQ(s.vim.VIMStatusText(s.session, 16, sizeof text, text, sizeof extended, extended), 0);
    EXPECT_NE(std::string(extended).find("missing.pdf"), std::string::npos) << extended;

    // The message is still there: once the file exists it can be sent.
    testing_support::WriteFile(missing, "%PDF-1.4");
    EXPECT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_SUCCESS);
    EXPECT_EQ(s.mail.Mails().size(), 1u);
}

TEST(Vim32Message, AMessageWithoutRecipientsIsNotSent) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMMessage message = NewMessage(s, "To nobody");
    EXPECT_EQ(AddText(s, message, "Lost?"), 0);
    EXPECT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_FAILURE);
    EXPECT_TRUE(s.mail.Mails().empty());
    char text[255], extended[255];
    ASSERT_EQ(s.vim.VIMStatusText(s.session, 16, sizeof text, text, sizeof extended, extended), 0);
    EXPECT_NE(std::string(extended).find("no recipient"), std::string::npos) << extended;
}

TEST(Vim32Message, BadMessagesAreRefused) {
    Vim32Session s(kListedBooks);
    ASSERT_TRUE(s.ready());
    VIMAddressEntry mary = EntryNamed(s, s.Book("VIM_PUBLIC"), "Mary Ann Smith");
    VIMMessage message = 0;
    EXPECT_EQ(s.vim.VIMCreateMessage(s.session, "VIM_NOTE", &message), VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(s.vim.VIMCreateMessage(s.session + 7, "VIM_MAIL", &message), VIM_STATUS_INVALID_ARGUMENT);
    message = NewMessage(s, "x");

    VIMAddressEntry forged = mary;
    std::memset(forged.attribute98, 0, 8);
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &forged), VIM_STATUS_INVALID_ARGUMENT)
        << "an entry that no book gave";
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 98, &mary), VIM_STATUS_INVALID_ARGUMENT) << "unknown class";
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 97, nullptr), VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(s.vim.VIMSetMessageHeader(message, 92, 1, "x"), VIM_STATUS_INVALID_ARGUMENT);
    VIMItemDescriptor text = {3, "abc", 0, nullptr};
    EXPECT_EQ(s.vim.VIMSetMessageItem(message, 62, "VIM_RTF", 0, "Message", &text), VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(s.vim.VIMSetMessageItem(message, 7, nullptr, 55, "a", &text), VIM_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(s.vim.VIMSetMessageItem(message, 6, nullptr, 55, "a", &text), VIM_STATUS_INVALID_ARGUMENT)
        << "a file item without a path";
    EXPECT_EQ(s.vim.VIMSetMessageItem(message, 62, "VIM_TEXT", 0, "Message", nullptr), VIM_STATUS_INVALID_ARGUMENT);
}

TEST(Vim32Message, WithoutAnOutboxNothingIsSent) {
    Vim32Session s(R"({"outbox": ""})");
    ASSERT_TRUE(s.ready());
    VIMMessage message = NewMessage(s, "x");
    EXPECT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_FAILURE);
}

}  // namespace
