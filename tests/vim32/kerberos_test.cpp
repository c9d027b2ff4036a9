// Sign-in by Kerberos against a real realm: kerberos_test.py starts an MIT
// KDC and slapd with SASL GSSAPI, then runs this program (natively, or under
// Wine) once for each case, with the case's credentials in the environment:
//   VIM32_KRB_HOST, VIM32_KRB_LDAP_PORT, VIM32_KRB_SECURITY, VIM32_KRB_CA  the directory
//   VIM32_KRB_LDAP_KEYS   more keys of the "ldap" object, with their leading comma
//   VIM32_KRB_PEOPLE      how many entries a signed-in bind sees (anonymous sees none)
//   VIM32_KRB_STATUS, VIM32_KRB_WORDS  a refusal's status and words, and what
//                         they must name besides (VIM32_KRB_NAMES, "|" between)
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/vim32/vim32_test_support.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) ADD_FAILURE() << name << " is not set: run this program through kerberos_test.py";
    return value ? value : "";
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        if (bar > start) parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return parts;
}

std::string BookConfig() {
    std::string ldap = "{\"host\": " + testing_support::JsonString(Env("VIM32_KRB_HOST")) +
                       ", \"port\": " + Env("VIM32_KRB_LDAP_PORT") +
                       ", \"security\": " + testing_support::JsonString(Env("VIM32_KRB_SECURITY")) +
                       ", \"base\": \"ou=people,dc=example,dc=com\", \"bind\": \"negotiate\"" +
                       ", \"timeouts\": {\"connect\": 5, \"search\": 5}";
    if (!Env("VIM32_KRB_CA").empty()) ldap += ", \"caFile\": " + testing_support::JsonString(Env("VIM32_KRB_CA"));
    return "{\"addressBooks\": {\"VIM_PUBLIC\": {\"ldap\": " + ldap + Env("VIM32_KRB_LDAP_KEYS") + "}}}}";
}

std::string StatusWords(Vim32Session& s, VIMSTATUS status) {
    char text[256] = "", extended[1024] = "";
    EXPECT_EQ(s.vim.VIMStatusText(s.session, status, sizeof text, text, sizeof extended, extended), 0);
    return std::string(text) + " | " + extended;
}

// The directory lets only a bound identity read: a book that counts the
// people was bound by Kerberos, not read anonymously.
TEST(Vim32Kerberos, SignedInBookBrowses) {
    Vim32Session s(BookConfig());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = 0;
    VIMSTATUS status = s.vim.VIMOpenAddressBook(s.session, "VIM_PUBLIC", &book);
    ASSERT_EQ(status, VIM_STATUS_SUCCESS) << StatusWords(s, status);
    VIMPosition position = ZeroPosition();
    char name[256] = "";
    uint64_t count = 0;
    uint16_t delivered = 0, more = 0;
    VIMAttributeDescriptor d[2] = {{VIM_ATTR_ENTRY_NAME, sizeof name, name}, {VIM_ATTR_ENTRY_COUNT, 8, &count}};
    status = s.vim.VIMEnumerateAddressBookEntries(book, ZeroPosition(), 0, &position, 1, 2, d, &delivered, 58, 0, &more);
    EXPECT_EQ(status, VIM_STATUS_SUCCESS) << StatusWords(s, status);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(count, std::stoull(Env("VIM32_KRB_PEOPLE")));
    EXPECT_STREQ(name, "Anna Baker");
    s.vim.VIMCloseAddressBook(book);
}

// A refused sign-in says what is wrong and names what it asked for.
TEST(Vim32Kerberos, RefusedSignInSaysWhy) {
    Vim32Session s(BookConfig());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = 0;
    VIMSTATUS status = s.vim.VIMOpenAddressBook(s.session, "VIM_PUBLIC", &book);
    EXPECT_EQ(status, static_cast<VIMSTATUS>(std::stoul(Env("VIM32_KRB_STATUS"))));
    const std::string words = StatusWords(s, status);
    for (const std::string& part : Split(Env("VIM32_KRB_WORDS") + "|" + Env("VIM32_KRB_NAMES")))
        EXPECT_NE(words.find(part), std::string::npos) << "\"" << part << "\" in: " << words;
    if (status == VIM_STATUS_SUCCESS) s.vim.VIMCloseAddressBook(book);
}

}  // namespace
