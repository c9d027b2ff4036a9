// The configuration: what is refused and with which words (each mistake named
// with its mending), where the file is found, the password file, the JSON reader.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/vim32/vim32_test_support.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "platform/win32/posix/test_hooks.h"
#endif

namespace {

using vim32_fixture::MailSystem;

// vim32 loaded with the configuration file `config`, and its VIMInitialize
// with what it wrote to stderr.
struct ConfiguredVim {
    // The file and the variable must both be in place before VIMInitialize, which reads them. If
    // the library does not load, the constructor returns early and leaves status at
    // VIM_STATUS_SUCCESS and err empty, so a test checks vim->module before it trusts either of
    // them. Capturing begins only after the load, so err holds the words of VIMInitialize alone.
    explicit ConfiguredVim(const std::string& config) {
        testing_support::WriteFile(dir.path() / "bad.json", config);
        testing_support::SetEnv("VIM32_CONFIG", (dir.path() / "bad.json").string());
        vim.emplace();
        if (!vim->module) return;
        testing::internal::CaptureStderr();
        status = vim->VIMInitialize();
        err = testing::internal::GetCapturedStderr();
    }

    // Members are destroyed in reverse order, so dir, declared first, goes last: the library
    // object is gone before the folder that holds its configuration.
    testing_support::TempDir dir;
    // Optional, so that the library is loaded by emplace() in the constructor's body, after the
    // configuration is written, and not while the members are being initialized.
    std::optional<Vim32Library> vim;
    VIMSTATUS status = VIM_STATUS_SUCCESS;
    std::string err;
};

// Each row is a complete configuration with one mistake and a part of the message it must cause.
// The column in a message is that of the value, not of the key: in {"prodcut": "NOTES"} the key
// begins at column 2, but the error is placed at column 13, where "NOTES" begins. Several rows
// name files such as s.txt that are not written to the folder; the message about the other key
// must appear all the same.
TEST(Vim32Config, BadConfigurationIsRefusedWithAMessage) {
    // In the oauth2 rows the first macro argument is either empty or ends with its own comma,
    // because the "oauth2" key follows it directly. The thumbprint is split after \x8E since a hex
    // escape takes every hex digit that follows, and "5d" would be swallowed. Its three leading
    // bytes are an invisible left-to-right mark, which has to be tolerated along with the spaces
    // for the later mistake in those rows to be the one reported.
    struct Row {
        const char* config;
        const char* message;  // part of what stderr must say
    } rows[] = {
        {"{\"product\": \"NOTES\",}", "not valid JSON"},
        {"[1, 2]", "must be a JSON object"},
        {"{\"prodcut\": \"NOTES\"}", "line 1, column 13: prodcut: is not a key of its object"},
        {"{\"product\": 7}", ": product: must be a text"},
        {"{\"logon\": {\"require\": \"always\"}}", "logon.require"},
        {"{\"logon\": {\"require\": \"password\"}}", "logon.passwordFile: is required"},
        {"{\"logon\": {\"password\": \"pw\", \"passwordFile\": \"pw.txt\"}}", "logon: give \"passwordFile\""},
        {"{\"logon\": {\"require\": \"password\", \"passwordFile\": \"missing.txt\"}}",
         "logon.passwordFile: the file cannot be read"},
        {"{\"logon\": {\"require\": \"login\", \"password\": \"p\"}}", "needs loginName and postOfficePath"},
        {"{\"logon\": {\"wrongPasswordStatus\": 12}}", "must be 23 or 11"},
        {"{\"sender\": {\"address\": \"no-at-sign\"}}", "is not a mail address"},
        {"{\"addressBooks\": {\"VIM_PUBLIC\": [{\"name\": \"A\"}]}}", "needs name and address"},
        {"{\"addressBooks\": {\"VIM_PUBLIC\": [{\"name\": \"A\\u0000B\", \"address\": \"a@b.c\"}]}}",
         "holds a NUL character"},
        {"{\"addressBooks\": {\"X\": {\"generate\": 10000000}}}", "from 0 to 9999999"},
        {"{\"addressBooks\": {\"X\": {\"generate\": 5, \"prefix\": \"Two Words\"}}}", "prefix"},
        {"{\"failures\": [{\"function\": \"VIMSend\", \"call\": 1, \"status\": 16}]}", "is not a VIM function"},
        {"{\"failures\": [{\"function\": \"VIMSendMessage\", \"call\": 0, \"status\": 16}]}", "failures[0].call"},
        {"{\"transport\": \"mapi\"}", "transport: must be \"outbox\" or \"smtp\""},
        {"{\"transport\": \"smtp\"}", "smtp: is required"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"port\": 587}}", "smtp.host: is required"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp example.com\"}}", "is not a host name"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"security\": \"ssl\"}}", "smtp.security: must be"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"security\": \"none\"}}", "only to a loopback address"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"128.0.0.1\", \"security\": \"none\"}}", "only to a loopback address"},
        // The resolver reads a leading zero as octal: this is 87.0.0.1.
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"0127.0.0.1\", \"security\": \"none\"}}", "only to a loopback address"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"port\": 70000}}", "smtp.port: must be a whole number"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"user\": \"ann\"}}", "go together"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"password\": \"pw\"}}", "smtp.password: is not a key"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"user\": \"ann\", \"passwordFile\": \"missing.txt\"}}",
         "smtp.passwordFile: the file cannot be read"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"envelopeSender\": \"a b@c\"}}", "is not a mail address"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"timeouts\": {\"command\": 0}}}",
         "smtp.timeouts.command: must be a whole number from 1 to 3600"},
        // OAuth 2.0: an https endpoint, one way to prove the client, the mailbox as the user.
#define OAUTH2(user, block) \
    "{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", " user "\"oauth2\": {" block "}}}"
// A thumbprint as the certificate dialog shows it.
#define THUMBPRINT "\xE2\x80\x8E" "5d 8f 01 aa 23 9c 4e 17 b2 60 c8 93 0d 4f 7e 11 a9 3b 52 c6"
#define ENDPOINT "\"tokenEndpoint\": \"https://login.example.com/t/oauth2/v2.0/token\", \"clientId\": \"app\", "
        {OAUTH2("\"user\": \"r@example.com\", ", "\"clientId\": \"app\", \"scope\": \"s\""),
         "smtp.oauth2.tokenEndpoint: is required"},
        {OAUTH2("\"user\": \"r@example.com\", ",
                "\"tokenEndpoint\": \"http://login.example.com/token\", \"clientId\": \"a\", \"scope\": \"s\", "
                "\"clientSecretFile\": \"s.txt\""),
         "smtp.oauth2.tokenEndpoint: must be an https:// URL"},
        {OAUTH2("\"user\": \"r@example.com\", ",
                "\"tokenEndpoint\": \"https://u:p@login.example.com/token\", \"clientId\": \"a\", \"scope\": \"s\", "
                "\"clientSecretFile\": \"s.txt\""),
         "smtp.oauth2.tokenEndpoint: must be an https:// URL without user name"},
        {OAUTH2("", ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\""),
         "smtp.user: is required with oauth2: the mailbox the token is for"},
        {OAUTH2("\"user\": \"r@example.com\", \"passwordFile\": \"p.txt\", ",
                ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\""),
         "smtp.passwordFile: does not go with oauth2"},
        {OAUTH2("\"user\": \"r@example.com\", ", ENDPOINT "\"scope\": \"s\""),
         "smtp.oauth2: needs clientSecretFile, or certificateFile and keyFile"},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\", \"keyFile\": \"k.pem\""),
         "smtp.oauth2: give either clientSecretFile or certificateFile and keyFile, not both"},
        {OAUTH2("\"user\": \"r@example.com\", ", ENDPOINT "\"scope\": \"s\", \"grant\": \"jwtBearer\""),
         "smtp.oauth2.keyFile: is required for \"jwtBearer\""},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"grant\": \"password\", \"clientSecretFile\": \"s.txt\""),
         "smtp.oauth2.grant: must be \"clientCredentials\" or \"jwtBearer\""},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\", \"mechanism\": \"PLAIN\""),
         "smtp.oauth2.mechanism: must be \"OAUTHBEARER\" or \"XOAUTH2\""},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"certificateFile\": \"c.pem\", \"keyFile\": \"k.pem\", "
                "\"thumbprint\": \"sha1\""),
         "smtp.oauth2.thumbprint: must be \"x5t#S256\" or \"x5t\""},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"certificateThumbprint\": \"12:34\""),
         "smtp.oauth2.certificateThumbprint: must be the certificate's SHA-1 thumbprint: 40 hex digits"},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"certificateThumbprint\": \"" THUMBPRINT "\", "
                "\"certificateStore\": \"LocalMachine\\\\Root\""),
         "smtp.oauth2.certificateStore: must be \"LocalMachine\\\\My\" or \"CurrentUser\\\\My\""},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"certificateStore\": \"CurrentUser\\\\My\", \"clientSecretFile\": \"s.txt\""),
         "smtp.oauth2.certificateStore: goes only with certificateThumbprint"},
#ifdef _WIN32
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"certificateThumbprint\": \"" THUMBPRINT "\", \"keyFile\": \"k.pem\""),
         "smtp.oauth2: certificateThumbprint names the client's certificate and key: it goes with none of"},
#else
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"certificateThumbprint\": \"" THUMBPRINT "\""),
         "smtp.oauth2.certificateThumbprint: names a certificate of the Windows certificate store, which this "
         "system does not have"},
#endif
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\", \"clientSecret\": \"x\""),
         "smtp.oauth2.clientSecret: is not a key of its object"},
        {OAUTH2("\"user\": \"r@example.com\", ", ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"missing.txt\""),
         "smtp.oauth2.clientSecretFile: the file cannot be read"},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"certificateFile\": \"c.pem\", \"keyFile\": \"missing.pem\""),
         "smtp.oauth2.keyFile: the file cannot be read"},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\", \"timeouts\": {\"request\": 0}"),
         "smtp.oauth2.timeouts.request: must be a whole number from 1 to 3600"},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\", \"proxy\": \"proxy.example.com\""),
         "smtp.oauth2.proxy: must be the proxy as \"host:port\""},
        {OAUTH2("\"user\": \"r@example.com\", ",
                ENDPOINT "\"scope\": \"s\", \"clientSecretFile\": \"s.txt\", \"proxy\": \"u:p@proxy:3128\""),
         "smtp.oauth2.proxy: must be the proxy as \"host:port\""},
#undef ENDPOINT
#undef OAUTH2
        // Books served by a directory.
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"base\": \"dc=x\"}}}}", "addressBooks.D.ldap.host: is required"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"ldap.example.com\"}}}}", "addressBooks.D.ldap.base: is required"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"ldap.example.com\", \"base\": \"dc=x\", \"security\": \"none\"}}}}",
         "line 1, column 90: addressBooks.D.ldap.security: \"none\" is allowed only to a loopback address"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"security\": \"tls\"}}}}",
         "addressBooks.D.ldap.security: must be \"starttls\", \"ldaps\" or \"none\""},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"bind\": \"simple\", \"bindName\": \"cn=a\"}}}}",
         "addressBooks.D.ldap: a \"simple\" bind needs bindName and passwordFile"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"password\": \"pw\"}}}}",
         "addressBooks.D.ldap.password: is not a key of its object"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"bind\": \"simple\", \"bindName\": \"cn=a\", "
         "\"passwordFile\": \"missing.txt\"}}}}",
         "addressBooks.D.ldap.passwordFile: the file cannot be read"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"filter\": \"(cn=a))(\"}}}}",
         "addressBooks.D.ldap.filter: must be one LDAP filter in parentheses"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"sort\": {\"attribute\": \"c n\"}}}}}",
         "addressBooks.D.ldap.sort.attribute: is not an LDAP attribute name"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"timeouts\": {\"search\": 0}}}}}",
         "addressBooks.D.ldap.timeouts.search: must be a whole number from 1 to 3600"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\"}, \"generate\": 3}}}",
         "addressBooks.D.generate: is not a key of its object"},
        // Kerberos: its keys only with "negotiate", a service principal names a service.
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"servicePrincipal\": \"ldap/l\"}}}}",
         "addressBooks.D.ldap.servicePrincipal: belongs to a \"negotiate\" sign-in"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"bind\": \"negotiate\", "
         "\"servicePrincipal\": \"ldap\"}}}}",
         "addressBooks.D.ldap.servicePrincipal: must be a service principal such as \"ldap/dc1.example.com\""},
#ifdef _WIN32
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"bind\": \"negotiate\", "
         "\"keytab\": \"k\"}}}}",
         "addressBooks.D.ldap.keytab: is not used on Windows: the service's own account signs in"},
        // NTLM signs the service's own account in: no password, no Kerberos key, no token.
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"s\", \"auth\": \"ntlm\", \"user\": \"ann\", "
         "\"passwordFile\": \"p\"}}",
         "smtp: \"user\" and \"passwordFile\" belong to \"auth\": \"password\"; NTLM signs in as the service's account"},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"s\", \"auth\": \"ntlm\", \"servicePrincipal\": \"smtp/s\"}}",
         "smtp.servicePrincipal: belongs to a \"negotiate\" sign-in"},
#else
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"s\", \"auth\": \"ntlm\"}}",
         "smtp.auth: \"ntlm\" is for Windows only: it signs the service's Windows account in through SSPI"},
        {"{\"addressBooks\": {\"D\": {\"ldap\": {\"host\": \"l\", \"base\": \"dc=x\", \"bind\": \"simple\", "
         "\"bindName\": \"cn=a\", \"passwordFile\": \"p\", \"keytab\": \"k\"}}}}",
         "addressBooks.D.ldap.keytab: belongs to a \"negotiate\" sign-in"},
#endif
    };
    // Each row gets its own folder and its own library object, so no state of one refused
    // configuration reaches the next row.
    for (const Row& row : rows) {
        // The rows share the assertions below, so the trace is what tells which configuration
        // failed.
        SCOPED_TRACE(row.config);
        ConfiguredVim configured(row.config);
        // Fatal, because the calls below go through the loaded module, and without it status would
        // still hold its starting value.
        ASSERT_NE(configured.vim->module, nullptr);
        EXPECT_EQ(configured.status, VIM_STATUS_FAILURE);
        // Only a part is compared, since the full line also carries the path of the temporary
        // folder, which differs from run to run.
        EXPECT_NE(configured.err.find(row.message), std::string::npos) << "stderr: " << configured.err;
        // The refusal has to last: after the failed VIMInitialize a session cannot be opened
        // either, so a host that ignores the first status does not go on with default settings.
        VIMSession session = 0;
        EXPECT_EQ(configured.vim->VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session), VIM_STATUS_FAILURE)
            << "nothing works without a configuration";
    }
}

// The mistakes an administrator makes are named with their mending: the
// comma to remove, the backslash to double, the file to save as UTF-8, the
// key meant, the quotes to drop. An enumeration is taken in any case.
TEST(Vim32Config, EachMistakeIsNamedWithItsMending) {
    // config is a std::string and not a const char*, because two rows hold UTF-16 text with NUL
    // bytes inside. Those are built with an explicit length of 6; a C string would end at the
    // first NUL. One has the byte order mark FF FE and the other has none, so the encoding must be
    // recognized both ways.
    struct Row {
        std::string config;
        // Not each row is a refusal: "Outbox" and "None" differ from the documented spelling only
        // in case and must be accepted.
        VIMSTATUS status;
        const char* message;  // part of what stderr must say
        // For the misspelt "transprot" this is "configuration.", since a key at the top level is
        // named without any prefix. For "colour" it is "did you mean", since no known key is near
        // enough to be suggested.
        const char* absent;   // what it must not say
    } rows[] = {
        {"{\n  \"product\": \"NOTES\",\n}", VIM_STATUS_FAILURE,
         "line 2, column 21: not valid JSON: a comma before the closing '}': remove it", ""},
        {"{\"addressBooks\": {\"B\": [{\"name\": \"A\", \"address\": \"a@b.c\"}, ]}}", VIM_STATUS_FAILURE,
         "line 1, column 58: not valid JSON: a comma before the closing ']': remove it", ""},
        {"{\"outbox\": \"C:\\Program Files\\vimdest\"}", VIM_STATUS_FAILURE,
         "line 1, column 15: not valid JSON: \\P is not an escape: double each backslash", ""},
        {std::string("\xFF\xFE{\0}\0", 6), VIM_STATUS_FAILURE,
         "line 1, column 1: not valid JSON: the file is UTF-16: save it as UTF-8", ""},
        {std::string("{\0\"\0p\0", 6), VIM_STATUS_FAILURE, "the file is UTF-16: save it as UTF-8", ""},
        {"{\"transprot\": \"smtp\"}", VIM_STATUS_FAILURE,
         "line 1, column 15: transprot: is not a key of its object: did you mean transport?", "configuration."},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"h\", \"Port\": 25}}", VIM_STATUS_FAILURE,
         "smtp.Port: is not a key of its object: did you mean port?", ""},
        {"{\"colour\": \"blue\"}", VIM_STATUS_FAILURE, "colour: is not a key of its object", "did you mean"},
        {"{\"logon\": {\"wrongPasswordStatus\": \"23\"}}", VIM_STATUS_FAILURE,
         "logon.wrongPasswordStatus: is a text: write 23 or 11 without quotes", ""},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"h\", \"port\": \"587\"}}", VIM_STATUS_FAILURE,
         "smtp.port: is a text: write a whole number from 1 to 65535 without quotes", ""},
        {"{\"transport\": \"Outbox\", \"logon\": {\"require\": \"None\"}}", VIM_STATUS_SUCCESS, "", ""},
        // Taken as "none": refused for a host that is not this machine.
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"security\": \"NONE\"}}", VIM_STATUS_FAILURE,
         "smtp.security: \"none\" is allowed only to a loopback address", ""},
        {"{\"transport\": \"smtp\", \"smtp\": {\"host\": \"smtp.example.com\", \"security\": \"SSL\"}}", VIM_STATUS_FAILURE,
         "smtp.security: must be \"starttls\", \"tls\" or \"none\"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.config);
        ConfiguredVim configured(row.config);
        ASSERT_NE(configured.vim->module, nullptr);
        EXPECT_EQ(configured.status, row.status);
        // An empty message matches whatever was written, because find("") returns 0; the row that
        // succeeds relies on this.
        EXPECT_NE(configured.err.find(row.message), std::string::npos) << "stderr: " << configured.err;
        // An empty text must be skipped here: find("") returns 0 and not npos, so the check would
        // fail for each row that has nothing to exclude.
        if (*row.absent) {
            EXPECT_EQ(configured.err.find(row.absent), std::string::npos) << "stderr: " << configured.err;
        }
        // VIMTerminate pairs with a VIMInitialize that succeeded; after a refusal there is nothing
        // to end.
        if (configured.status == VIM_STATUS_SUCCESS) configured.vim->VIMTerminate();
    }
}

// A host started as a service cannot set VIM32_CONFIG: vim32.json beside the
// library is read then, and its relative paths are taken from its folder.
TEST(Vim32Config, ConfigurationBesideTheLibraryWhenTheVariableIsUnset) {
    // The test first succeeds with the password file in place and then fails once it is removed.
    // Together the two halves show that the relative path "password.txt" is resolved against the
    // library's folder and not against the current directory.
    testing_support::TempDir dir;
    // The copy keeps the library's file name and only changes its folder, so vim32.json can be put
    // beside it without touching the folder of the built library.
    const std::filesystem::path library = dir.path() / std::filesystem::path(vim32_fixture::LibraryPath()).filename();
    std::filesystem::copy_file(vim32_fixture::LibraryPath(), library);
    testing_support::WriteFile(dir.path() / "password.txt", "pw\r\n");
    // Readable by the owner alone: a password file open to other accounts is accepted with a
    // warning on stderr, and the first half below demands that stderr stays empty.
    std::filesystem::permissions(dir.path() / "password.txt",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The indentation inside the raw string is part of the file and counts in the column expected
    // at the end of this test. The second line has 35 spaces, then 79 characters up to the value
    // of passwordFile, which therefore begins at column 115. Indenting this text differently means
    // changing that number too.
    testing_support::WriteFile(dir.path() / "vim32.json",
                               R"({"product": "BESIDE", "transport": "smtp",
                                   "smtp": {"host": "127.0.0.1", "security": "none", "user": "u", "passwordFile": "password.txt"}})");
    // Other tests in this process set the variable, and the file beside the library is looked for
    // only when it is unset.
    testing_support::UnsetEnv("VIM32_CONFIG");
    {
        // The block ends the first library object before the second one is made from the same
        // path, so the second half starts anew.
        Vim32Library vim(library.string());
        ASSERT_NE(vim.module, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(vim.VIMInitialize(), VIM_STATUS_SUCCESS);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The product name read back through the interface shows which file was used: "BESIDE"
        // occurs only in the vim32.json written above.
        char product[64] = "";
        EXPECT_EQ(vim.VIMQueryCapability(72, sizeof product, product), VIM_STATUS_SUCCESS);
        EXPECT_STREQ(product, "BESIDE");
        vim.VIMTerminate();
    }
    // The configuration stays as it was and only the file it points to is gone, so the refusal
    // below can come from nothing but the password file.
    std::filesystem::remove(dir.path() / "password.txt");
    Vim32Library vim(library.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(vim.VIMInitialize(), VIM_STATUS_FAILURE);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 2, column 115: smtp.passwordFile: the file cannot be read"), std::string::npos) << err;
}

// The password file is read only when it is a regular file named by its own
// path, at most 4096 bytes of it; one that other accounts can read is taken
// with a word on stderr.
// SMTP's password file and a directory's are read alike, through one bounded
// reader: nothing that a file is can hang VIMInitialize, fill the memory or be
// followed.
TEST(Vim32Config, PasswordFilesAreRegularFilesReadUpToALimit) {
    namespace fs = std::filesystem;
    // The files are crossed with the two kinds of owner below: every row is tried once as SMTP's
    // password file and once as a directory's, and must give the same result under a different key
    // path.
    testing_support::TempDir files;
    const fs::path good = files.path() / "good.txt", shared = files.path() / "shared.txt",
                   long_ = files.path() / "long.txt", huge = files.path() / "huge.txt";
    testing_support::WriteFile(good, "pw\n");
    testing_support::WriteFile(shared, "pw\n");
    // 5000 bytes without a line end, so the limit of 4096 is passed before the first line is
    // complete.
    testing_support::WriteFile(long_, std::string(5000, 'x'));
    // Created empty and then stretched to 64 MiB, which reads as zero bytes with no line end among
    // them. The message must be the same as for the 5000 byte file, so the size alone does not
    // lead to another outcome.
    testing_support::WriteFile(huge, "");
    fs::resize_file(huge, 64u << 20);  // one line of 64 MiB, sparse
    // Closed to other accounts, so that the good file can be required to leave stderr empty. Only
    // shared.txt is meant to bring the warning.
    for (const fs::path& p : {good, long_, huge}) fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    struct Row {
        fs::path file;
        VIMSTATUS status;
        const char* err;  // part of what stderr says after the key; "" for nothing at all
    };
    // A vector, because the rows for links, pipes and devices can be made only on a POSIX system
    // and are appended there. The last row here is the folder itself, which exists but is no
    // regular file.
    std::vector<Row> rows = {
        {good, VIM_STATUS_SUCCESS, ""},
        {long_, VIM_STATUS_FAILURE, "passwordFile: the first line is longer than 4096 bytes"},
        {huge, VIM_STATUS_FAILURE, "passwordFile: the first line is longer than 4096 bytes"},
        {files.path(), VIM_STATUS_FAILURE, "passwordFile: is not a regular file"},
    };
#ifndef _WIN32
    const fs::path link = files.path() / "link.txt", fifo = files.path() / "fifo";
    // The link points to the good file, so its content and permissions are acceptable and the
    // refusal can be due only to its being a link.
    fs::create_symlink(good, link);
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. A reader that opened it in the plain way would stop this test for good instead of
    // failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    rows.push_back({link, VIM_STATUS_FAILURE, "passwordFile: is a symbolic link"});
    rows.push_back({fifo, VIM_STATUS_FAILURE, "passwordFile: is not a regular file"});          // no hang
    rows.push_back({"/dev/zero", VIM_STATUS_FAILURE, "passwordFile: is not a regular file"});     // no endless read
    rows.push_back({"/dev/urandom", VIM_STATUS_FAILURE, "passwordFile: is not a regular file"});  // nor an endless wait
#endif
    // Pairs the key path that begins the error with a function that builds an otherwise valid
    // configuration around the password file. The lambdas capture nothing, which is what lets them
    // convert to a plain function pointer.
    struct Owner {
        const char* key;  // the key path the errors name
        std::string (*config)(const std::string& file);
    } owners[] = {
        {"smtp.", [](const std::string& file) {
             return R"({"transport": "smtp", "smtp": {"host": "127.0.0.1", "security": "none", "user": "u",
                        "passwordFile": )" + file + "}}";
         }},
        {"addressBooks.D.ldap.", [](const std::string& file) {
             return R"({"addressBooks": {"D": {"ldap": {"host": "127.0.0.1", "security": "none", "base": "o=x",
                        "bind": "simple", "bindName": "cn=a", "passwordFile": )" + file + "}}}}";
         }},
    };
    for (const Owner& owner : owners) {
        for (const Row& row : rows) {
            // The path goes through JsonString because a Windows path holds backslashes, which
            // JSON would otherwise take for escapes.
            ConfiguredVim c(owner.config(testing_support::JsonString(row.file.string())));
            ASSERT_TRUE(c.vim->module);
            EXPECT_EQ(c.status, row.status) << owner.key << row.file;
            // The key path and the row's text make up the expected message: "smtp." and
            // "passwordFile: is not a regular file" become "smtp.passwordFile: is not a regular
            // file". An empty err stays empty, without the prefix, and then means that nothing at
            // all may be written.
            const std::string err = *row.err ? std::string(owner.key) + row.err : "";
            if (!err.empty()) EXPECT_NE(c.err.find(err), std::string::npos) << row.file << ": " << c.err;
            else EXPECT_EQ(c.err, "") << row.file;
            if (c.status == VIM_STATUS_SUCCESS) c.vim->VIMTerminate();
        }
    }
#ifndef _WIN32
    // Other accounts' reading is said for either file.
    for (const Owner& owner : owners) {
        // A warning and not a refusal: VIMInitialize must succeed and still say it. The check is
        // left to POSIX systems, where the permission bits set above decide who can read the file.
        ConfiguredVim c(owner.config(testing_support::JsonString(shared.string())));
        EXPECT_EQ(c.status, VIM_STATUS_SUCCESS) << owner.key;
        EXPECT_NE(c.err.find("can be read by other accounts"), std::string::npos) << owner.key << ": " << c.err;
        if (c.status == VIM_STATUS_SUCCESS) c.vim->VIMTerminate();
    }
#endif
}

// An error says where it is (line, column, key) and what is wrong, and never
// repeats what the file holds: not the password next to a fault, nor the
// wrong value itself, nor a key's control characters.
TEST(Vim32Config, AnErrorNamesItsPlaceAndNothingTheFileHolds) {
    // Each configuration holds "Sekret-42" somewhere, as a password, a name, an address or another
    // wrong value, so one search serves for all rows. Columns count characters and not bytes: in
    // the row with the book name that ends in an a with two dots, that letter takes two bytes in
    // UTF-8 but one column, and the value 5 is at column 69.
    struct Row {
        const char* config;
        const char* message;
    } rows[] = {
        {"{\"logon\": {\"require\": \"password\",\n  \"password\": \"Sekret-42\" \"loginName\": \"x\"}}",
         "line 2, column 27: not valid JSON: a ',' or '}' is expected here"},
        {"{\"logon\": {\"password\": \"Sekret-42\n\"}}", "line 1, column 34: not valid JSON: a text holds a control"},
        {"{\"logon\": {\"password\": \"Sekret-42\\q\"}}",
         "line 1, column 34: not valid JSON: a backslash that is not an escape: double each backslash"},
        {"{\"logon\": {\"password\": \"Sekret-42\"", "line 1, column 35: not valid JSON: a ',' or '}' is expected"},
        {"{\"logon\": {\"password\": \"Sekret-42\"},\n \"logon\": {}}",
         "line 2, column 2: not valid JSON: this key appears twice"},
        {"// comment\n{\"logon\": {\"password\": \"Sekret-42\", \"require\": \"Sekret-42\"}}",
         "line 2, column 48: logon.require: must be"},
        {"{\"logon\": {\"password\": \"Sekret-42\"},\n\n   \"sender\": {\"address\": \"Sekret-42\"}}",
         "line 3, column 26: sender.address: is not a mail address"},
        {"{\"addressBooks\": {\"B\\u001b[31m\u00e4\": [{\"name\": \"Sekret-42\", \"address\": 5}]}}",
         "line 1, column 69: addressBooks[\"B\\u001b[31m\\u00e4\"][0].address: must be a text"},
        {"{\"addressBooks\": {\"B\": [{\"name\": \"Sekret-42\", \"address\": \"a@b.c\", \"\\u001bSekret\": 1}]}}",
         "line 1, column 83: addressBooks.B[0][\"\\u001bSekret\"]: is not a key of its object"},
        {"{\"failures\": [{\"function\": \"Sekret-42\", \"call\": 1, \"status\": 1}]}",
         "line 1, column 28: failures[0].function: is not a VIM function"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.config);
        ConfiguredVim configured(row.config);
        ASSERT_NE(configured.vim->module, nullptr);
        EXPECT_EQ(configured.status, VIM_STATUS_FAILURE);
        const std::string& err = configured.err;
        EXPECT_NE(err.find(row.message), std::string::npos) << "stderr: " << err;
        // The search for the secret leaves out the path of the temporary folder, which is not
        // content of the file.
        std::string shown = err.substr(err.find(": line"));  // after the file's path
        EXPECT_EQ(shown.find("Sekret-42"), std::string::npos) << shown;
        // 0x1B is the escape character that begins terminal control sequences. Two rows put it
        // into a key, and written out raw it could change the display of whoever reads the log.
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    }
}

// What JSON allows is read as JSON means it: a byte order mark, comments,
// every escape (a surrogate pair as one character), numbers in any form.
TEST(Vim32Config, TheReaderTakesWhatJsonAllows) {
    MailSystem mail;
    const std::string config =
        "\xEF\xBB\xBF// vim32\n{ /* the product */ \"product\": \"N\\\"O\\\\T\\/E\\tS\\u00e4\","
        " \"addressBooks\": {\"B\\ud83d\\ude00\": {\"generate\": 2}},"
        " \"failures\": [{\"function\": \"VIMTerminate\", \"call\": 1e3, \"status\": 1}]}";
    testing_support::WriteFile(mail.configFile(), config);
    Vim32Library vim;
    testing::internal::CaptureStderr();
    ASSERT_EQ(vim.VIMInitialize(), VIM_STATUS_FAILURE) << "1e3 is a number, but not a whole one";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 2, column 157: failures[0].call: must be a whole number"), std::string::npos) << err;

    std::string whole = config;
    // Only the number's form changes, from 1e3 to 1000; everything else that JSON allows stays in
    // and must now be accepted.
    whole.replace(whole.find("1e3"), 3, "1000");
    testing_support::WriteFile(mail.configFile(), whole);
#ifndef _WIN32
    // Texts cross the interface in the ANSI code page, and code page 1252 has no character for
    // U+1F600. With UTF-8 the book can be asked for by its four bytes F0 9F 98 80.
    Win32SetAnsiCodePage(CP_UTF8);  // for the book's name
#endif
    // The same library object is initialized again: a refused VIMInitialize must not stop a later
    // one from reading the corrected file.
    ASSERT_EQ(vim.VIMInitialize(), VIM_STATUS_SUCCESS);
    char product[64] = "";
    ASSERT_EQ(vim.VIMQueryCapability(72, sizeof product, product), VIM_STATUS_SUCCESS);
#ifdef _WIN32
    // The same character as in the other branch, here as the single byte E4 of the Windows code
    // page and there as the UTF-8 bytes C3 A4.
    EXPECT_STREQ(product, "N\"O\\T/E\tS\xE4");
#else
    EXPECT_STREQ(product, "N\"O\\T/E\tS\xC3\xA4");
    VIMSession session = 0;
    VIMAddressBook book = 0;
    ASSERT_EQ(vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session), 0);
    EXPECT_EQ(vim.VIMOpenAddressBook(session, "B\xF0\x9F\x98\x80", &book), 0);
    // The code page set above is put back to 1252 for the tests that run after this one.
    Win32SetAnsiCodePage(1252);
#endif
    vim.VIMTerminate();
}

// One loaded library is asked twice with a different environment, so the variable has to be read
// at each VIMInitialize and not once at load time.
TEST(Vim32Config, MissingConfigurationIsRefused) {
    Vim32Library vim;
    ASSERT_NE(vim.module, nullptr);
    // The empty text stands for an unset variable and is not itself put into the environment. For
    // that case no vim32.json may lie beside the library under test, since it would be read
    // instead and the expected message would not come.
    for (const char* value : {"", "no-such-folder/vim32.json"}) {
        if (*value) testing_support::SetEnv("VIM32_CONFIG", value);
        else testing_support::UnsetEnv("VIM32_CONFIG");
        testing::internal::CaptureStderr();
        EXPECT_EQ(vim.VIMInitialize(), VIM_STATUS_FAILURE) << value;
        std::string err = testing::internal::GetCapturedStderr();
        // The two cases need different words: without the variable the administrator is told to
        // set it, and with a wrong path that the file cannot be read.
        EXPECT_NE(err.find(*value ? "cannot read the configuration file" : "VIM32_CONFIG is not set"), std::string::npos)
            << err;
    }
}

}  // namespace
