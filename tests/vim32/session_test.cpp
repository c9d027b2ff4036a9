// The logon, the product name, the status texts, failure injection and the
// call log.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/vim32/vim32_test_support.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "platform/win32/posix/test_hooks.h"
#endif

namespace {

using vim32_fixture::MailSystem;

TEST(Vim32Session, ProductNameAndDefaultSessionInfo) {
    struct Row {
        const char* config;
        uint16_t bufferSize;
        const char* product;
    } rows[] = {
        {"{}", 256, "NOTES"},
        {"{\"product\": \"CCMAIL\"}", 256, "CCMAIL"},
        {"{\"product\": \"CCMAIL\"}", 4, "CCM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.config) + ", buffer of " + std::to_string(row.bufferSize));
        Vim32Session s(row.config);
        ASSERT_TRUE(s.ready());
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(s.vim.VIMQueryCapability(72, row.bufferSize, buffer), VIM_STATUS_SUCCESS);
        EXPECT_STREQ(buffer, row.product);
        EXPECT_EQ(s.vim.VIMQueryCapability(73, sizeof buffer, buffer), VIM_STATUS_INVALID_ARGUMENT);
    }
    Vim32Session s(R"({"logon": {"defaultLoginName": "jsmith", "defaultPostOfficePath": "\\\\MAIL\\PO1"}})");
    ASSERT_TRUE(s.ready());
    char path[256] = "x", name[256] = "x";
    EXPECT_EQ(s.vim.VIMGetDefaultSessionInfo(sizeof path, path, sizeof name, name), VIM_STATUS_SUCCESS);
    EXPECT_STREQ(path, "\\\\MAIL\\PO1");
    EXPECT_STREQ(name, "jsmith");
    EXPECT_EQ(s.vim.VIMGetDefaultSessionInfo(4, path, 3, name), VIM_STATUS_SUCCESS);
    EXPECT_STREQ(path, "\\\\M");
    EXPECT_STREQ(name, "js");
}

TEST(Vim32Session, LogonAsTheConfigurationRequires) {
    const std::string password = R"({"logon": {"require": "password", "password": "secret"}})";
    const std::string password11 = R"({"logon": {"require": "password", "password": "secret", "wrongPasswordStatus": 11}})";
    const std::string login =
        R"({"logon": {"require": "login", "password": "pw", "loginName": "jsmith", "postOfficePath": "\\\\MAIL\\PO1", "wrongPasswordStatus": 11}})";
    struct Row {
        const std::string* config;
        const char* path;
        const char* name;
        const char* password;
        VIMSTATUS expected;
    } rows[] = {
        {&password, nullptr, nullptr, nullptr, 23},
        {&password, nullptr, nullptr, "", 23},
        {&password, nullptr, nullptr, "wrong", 23},
        {&password, nullptr, nullptr, "SECRET", 23},  // passwords are compared exactly
        {&password, "any", "any", "secret", 0},
        {&password11, nullptr, nullptr, "wrong", 11},
        {&password11, nullptr, nullptr, nullptr, 23},
        {&login, nullptr, nullptr, "pw", 3},
        {&login, nullptr, "jsmith", "pw", 3},
        {&login, "\\\\MAIL\\PO1", "", "pw", 3},
        {&login, "\\\\MAIL\\PO2", "jsmith", "pw", 3},
        {&login, "\\\\MAIL\\PO1", "jsmit", "pw", 3},
        {&login, "\\\\MAIL\\PO1", "jsmith", "wrong", 11},
        {&login, "\\\\MAIL\\PO1", "jsmith", nullptr, 11},
        {&login, "\\\\mail\\po1", "JSMITH", "pw", 0},  // name and path ignore case
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path ? row.path : "null") + " / " + (row.name ? row.name : "null") + " / " +
                     (row.password ? row.password : "null"));
        MailSystem mail(*row.config);
        Vim32Library vim;
        ASSERT_EQ(vim.VIMInitialize(), VIM_STATUS_SUCCESS);
        VIMSession session = 0;
        VIMSTATUS status = vim.VIMOpenSession(row.path, row.name, row.password, 100, 16, &session);
        EXPECT_EQ(status, row.expected) << *row.config << " / " << (row.path ? row.path : "null") << " / "
                                        << (row.name ? row.name : "null") << " / "
                                        << (row.password ? row.password : "null");
        EXPECT_EQ(session != 0, row.expected == 0);
        if (status == 0) {
            EXPECT_EQ(vim.VIMCloseSession(session), VIM_STATUS_SUCCESS);
        }
        EXPECT_EQ(vim.VIMTerminate(), VIM_STATUS_SUCCESS);
    }
    Vim32Session none("{}");
    EXPECT_TRUE(none.ready()) << "\"none\": already logged on, without any argument";
}

TEST(Vim32Session, VimStaysInitializedUntilTheLastTerminate) {
    MailSystem mail(R"({"addressBooks": {"VIM_PUBLIC": []}})");
    Vim32Library vim;
    ASSERT_EQ(vim.VIMInitialize(), 0);
    VIMSession first = 0, second = 0, after = 0;
    ASSERT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &first), 0);
    VIMAddressBook book = 0;
    ASSERT_EQ(vim.VIMOpenAddressBook(first, "VIM_PUBLIC", &book), 0);
    ASSERT_EQ(vim.VIMInitialize(), 0);  // a second destination binds the library
    EXPECT_EQ(vim.VIMTerminate(), 0);
    EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &second), 0) << "one user is left";
    EXPECT_EQ(vim.VIMCloseSession(first), 0) << "sessions live while VIM does";
    EXPECT_EQ(vim.VIMCloseAddressBook(book), VIM_STATUS_INVALID_ARGUMENT) << "its books ended with the session";
    EXPECT_EQ(vim.VIMTerminate(), 0);
    EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &after), VIM_STATUS_FAILURE);
    EXPECT_EQ(vim.VIMTerminate(), VIM_STATUS_FAILURE) << "not initialized";
    EXPECT_EQ(vim.VIMInitialize(), 0) << "initialized again from the configuration";
    EXPECT_EQ(vim.VIMCloseSession(second), VIM_STATUS_INVALID_ARGUMENT) << "the old sessions ended with VIM";
    EXPECT_EQ(vim.VIMTerminate(), 0);
}

TEST(Vim32Session, StatusTextGivesTwoTextsWithinTheBuffers) {
    Vim32Session s(R"({"logon": {"require": "password", "password": "pw"}})");
    ASSERT_TRUE(s.vim.module && s.initialized);
    for (VIMSTATUS status : {3, 5, 8, 11, 14, 16, 19, 23, 12}) {
        char text[255] = "", extended[255] = "";
        EXPECT_EQ(s.vim.VIMStatusText(0, status, sizeof text, text, sizeof extended, extended), 0) << status;
        EXPECT_GT(std::strlen(text), 3u) << status;
        EXPECT_GT(std::strlen(extended), std::strlen(text)) << status;
    }
    char text[255], extended[255];
    EXPECT_EQ(s.vim.VIMStatusText(0, 23, sizeof text, text, sizeof extended, extended), 0);
    EXPECT_STREQ(text, "Password required.");
    char small[6];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(s.vim.VIMStatusText(0, 23, sizeof small, small, 0, nullptr), 0);
    EXPECT_STREQ(small, "Passw");
}

TEST(Vim32Session, InjectedFailuresCountCallsOverTheProcess) {
    MailSystem mail(R"({"failures": [
        {"function": "VIMOpenSession", "call": 2, "status": 23},
        {"function": "VIMInitialize", "call": 3, "status": 16}]})");
    {
        Vim32Library vim;
        ASSERT_EQ(vim.VIMInitialize(), 0);
        VIMSession a = 0, b = 0, c = 0;
        EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &a), 0);
        EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &b), 23);
        EXPECT_EQ(b, 0u) << "an injected failure does no work";
        EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &c), 0);
        EXPECT_EQ(vim.VIMTerminate(), 0);
    }
    {   // unloaded and loaded again, as each destination binds the library anew
        Vim32Library vim;
        ASSERT_EQ(vim.VIMInitialize(), 0) << "second call";
        EXPECT_EQ(vim.VIMTerminate(), 0);
        EXPECT_EQ(vim.VIMInitialize(), 16) << "third call";
        VIMSession d = 0;
        EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &d), VIM_STATUS_FAILURE)
            << "an injected VIMInitialize leaves VIM uninitialized";
        EXPECT_EQ(vim.VIMInitialize(), 0) << "fourth call";
        EXPECT_EQ(vim.VIMTerminate(), 0);
    }
    std::vector<std::string> opens = mail.Calls("VIMOpenSession");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_NE(opens[1].find(") = 23; injected"), std::string::npos) << opens[1];
    EXPECT_EQ(mail.Calls("VIMInitialize").size(), 4u);
}

#ifndef _WIN32
// A call log path where someone put a link to another file, or a file readable
// by others: the log is a new owner-only file, and the other file is never
// written. (Windows takes the folder's ACL for a new file, see system.h.)
TEST(Vim32Session, CallLogIsANewOwnerOnlyFileNeverWrittenThroughALink) {
    namespace fs = std::filesystem;
    for (bool link : {true, false}) {
        MailSystem mail;
        const fs::path other = mail.folder() / "other.txt";
        testing_support::WriteFile(other, "someone else's line\n");
        fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
        if (link) fs::create_symlink(other, mail.callLogFile());
        else fs::rename(other, mail.callLogFile());
        Vim32Library vim;
        ASSERT_EQ(vim.VIMInitialize(), 0);
        EXPECT_EQ(vim.VIMTerminate(), 0);
        SCOPED_TRACE(link ? "a link" : "a file of mode 0644");
        EXPECT_FALSE(fs::is_symlink(mail.callLogFile()));
        EXPECT_EQ(fs::status(mail.callLogFile()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(mail.CalledFunctions(), (std::vector<std::string>{"VIMInitialize", "VIMTerminate"}));
        if (link) EXPECT_EQ(testing_support::ReadFile(other), "someone else's line\n");
    }
}
#endif

TEST(Vim32Session, CallLogMasksPasswords) {
    MailSystem mail(R"({"logon": {"require": "password", "password": "s3cr3t-word"}})");
    Vim32Library vim;
    ASSERT_EQ(vim.VIMInitialize(), 0);
    VIMSession session = 0;
    EXPECT_EQ(vim.VIMOpenSession("\\\\MAIL\\PO1", "jsmith", "guess-w0rd", 100, 16, &session), 23);
    EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session), 23);
    EXPECT_EQ(vim.VIMOpenSession(nullptr, "jsmith", "s3cr3t-word", 100, 16, &session), 0);
    EXPECT_EQ(vim.VIMCloseSession(session), 0);
    EXPECT_EQ(vim.VIMTerminate(), 0);

    std::string log = testing_support::ReadFile(mail.callLogFile());
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(log.find("guess"), std::string::npos);
    std::vector<std::string> opens = mail.Calls("VIMOpenSession");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0],
              "VIMOpenSession(postOfficePath=\"\\\\MAIL\\PO1\", loginName=\"jsmith\", password=\"***\", version=100, "
              "characterSet=16, session=&) = 23");
    EXPECT_NE(opens[1].find("password=null"), std::string::npos) << opens[1];
    EXPECT_NE(opens[2].find(") = 0; session=0x"), std::string::npos) << opens[2];
    EXPECT_EQ(mail.CalledFunctions(),
              (std::vector<std::string>{"VIMInitialize", "VIMOpenSession", "VIMOpenSession", "VIMOpenSession",
                                        "VIMCloseSession", "VIMTerminate"}));
}

TEST(Vim32Library, PartialBuildLacksOnlyGetABEntryAttributes) {
    HMODULE partial = LoadLibraryA(vim32_fixture::PartialLibraryPath().c_str());
    ASSERT_NE(partial, nullptr);
    int missing = 0;
#define VIM32_PROBE(name, params)                                             \
    if (!GetProcAddress(partial, #name)) {                                    \
        ++missing;                                                            \
        EXPECT_STREQ(#name, "VIMGetABEntryAttributes");                       \
    }
    VIM_FUNCTIONS(VIM32_PROBE)
#undef VIM32_PROBE
    EXPECT_EQ(missing, 1);
    FreeLibrary(partial);

    Vim32Library full;
#define VIM32_PRESENT(name, params) EXPECT_NE(reinterpret_cast<void*>(full.name), nullptr) << #name;
    VIM_FUNCTIONS(VIM32_PRESENT)
#undef VIM32_PRESENT
}

}  // namespace
