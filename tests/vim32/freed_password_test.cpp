// No copy of the right password is freed unwiped by vim32: every block freed
// while vim32 reads its configuration, checks a logon and ends is searched for
// the password (as bytes and as UTF-16), through AddressSanitizer's free hook
// (so the sanitizer build only). A copy freed by the test itself first shows
// that the hook sees what it should.
#include <cstring>
#include <string>

#include "tests/common/freed_blocks.h"
#include "tests/vim32/vim32_test_support.h"

namespace {

int freedCopies = 0;

void CountCopy(void*) { ++freedCopies; }

// Watches for `password` from here to the end of the scope.
struct Watch {
    explicit Watch(const std::string& password) {
        EXPECT_TRUE(WatchFreedBlocksFor(password.data(), password.size()));
        freedCopies = 0;
    }
    ~Watch() { WatchFreedBlocksFor("", 0); }
};

class Vim32FreedPassword : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InstallFreedBlockSearch(CountCopy)); }
};

TEST_F(Vim32FreedPassword, NoCopyIsFreedUnwiped) {
    // Short enough for a string's own bytes, long enough for the heap, in
    // a configuration that reads, one whose fault comes right after it, one
    // with an SMTP password file, one with a directory's and one with an
    // OAuth 2.0 client secret's.
    for (const char* text : {"Pw-7q", "Wipe-Me-7Qx2-Kp9-Long-Enough-For-The-Heap"}) {
        const std::string password = text;
        {
            Watch probe(password);
            delete new std::string(std::string(20, '.') + password);
            ASSERT_EQ(freedCopies, 1) << "the hook sees an unwiped copy";
        }
        const std::string logon = R"({"logon": {"require": "password", "password": ")" + password + R"("},)";
        const std::string books = R"("addressBooks": {"B": [{"name": "Ann Lee", "address": "ann@example.com"}]}})";
        // A directory's bind password comes from its file as well (the book is
        // opened where nothing listens: the password is read, never sent).
        const std::string directory = R"("addressBooks": {"D": {"ldap": {"host": "127.0.0.1", "port": 9,
                 "security": "none", "bind": "simple", "bindName": "cn=a", "passwordFile": "password.txt",
                 "base": "dc=example,dc=com", "timeouts": {"connect": 2}}}}})";
        for (const std::string& config : {logon + books, logon + "\n  \"callLog\" 7}", logon + R"( "smtp": {
                 "host": "127.0.0.1", "security": "none", "user": "u", "passwordFile": "password.txt"}, )" + books,
                                          logon + directory, logon + R"( "smtp": {
                 "host": "127.0.0.1", "security": "none", "user": "u@example.com", "oauth2": {
                 "tokenEndpoint": "https://127.0.0.1:9/token", "clientId": "c", "scope": "s",
                 "clientSecretFile": "password.txt"}}, )" + books}) {
            vim32_fixture::MailSystem mail("{}");
            testing_support::WriteFile(mail.configFile(), config);
            testing_support::WriteFile(mail.folder() / "password.txt", password + "\nthe rest\n");
            Vim32Library vim;
            ASSERT_NE(vim.module, nullptr);
            Watch watch(password);
            testing::internal::CaptureStderr();
            if (vim.VIMInitialize() == VIM_STATUS_SUCCESS) {
                VIMSession session = 0;
                EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, password.c_str(), 100, 16, &session), 0);
                EXPECT_EQ(vim.VIMOpenSession(nullptr, nullptr, "wrong", 100, 16, &session), 23);
                VIMAddressBook book = 0;
                vim.VIMOpenAddressBook(session, "D", &book);  // a directory book fails to connect
                vim.VIMTerminate();
            }
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(freedCopies, 0) << config;
        }
    }
}

}  // namespace
