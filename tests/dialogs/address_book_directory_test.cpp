// The Address Book dialog on a book served by a real directory (slapd with its
// sssvlv overlay, started by tests/vim32/directory_test.py around this
// program, whose environment names its port): the first window in the
// server's order, scrolling into the next window, the search box finding a
// name outside the window by value, and a double-click that puts the entry
// into To; and the VIM calls each step costs, with their directory requests.
// Check Names on a directory that cuts a search at its size limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/address_book_dialog.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using Selection = std::vector<int>;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) ADD_FAILURE() << name << " is not set: run this program through directory_test.py";
    return value ? value : "";
}

// The directory as VIM_PUBLIC, in plain text to the loopback address (vim32
// refuses TLS to a directory under Wine).
std::string DirectoryBooks() {
    return "{\"VIM_PUBLIC\": {\"ldap\": {\"host\": \"127.0.0.1\", \"port\": " + Env("VIM32_LDAP_PORT") +
           ", \"security\": \"none\", \"base\": \"ou=people,dc=example,dc=com\"}}}";
}

class AddressBookDirectory : public DialogTest {};

TEST_F(AddressBookDirectory, BrowsesScrollsSearchesAndPicksFromTheDirectory) {
    Open(DirectoryBooks());
    ShowWhile({
        ui::Click(kSendMail, IDC_ADDRESS_LIST),
        ui::Look(kAddressBook),                                          // 1: the first window
        ui::Scroll(kAddressBook, IDC_SCROLL, SB_PAGEDOWN),
        ui::Look(kAddressBook),                                          // 3
        ui::Focus(kAddressBook, IDC_SEARCH),
        ui::SetText(kAddressBook, IDC_SEARCH, "person 02"),
        ui::Look(kAddressBook),                                          // 6: a window by value
        ui::DoubleClickRow(kAddressBook, IDC_ENTRY_LIST, 1),
        ui::Look(kAddressBook),                                          // 8
        ui::PressEscape(kAddressBook),
        ui::Click(kSendMail, IDCANCEL),
    });
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const Rows first = Before(1).Rows(IDC_ENTRY_LIST);
    ASSERT_EQ(first.size(), 81u) << "a window of the book, not the whole of it";
    // The server's order (cn, caseIgnoreOrderingMatch): punctuation first, then the names.
    EXPECT_EQ(first[0], "*)(|(cn=*");
    EXPECT_EQ(first[2], "Anna Baker");
    EXPECT_EQ(first[6], "Person 0001");
    EXPECT_EQ(Before(3).Rows(IDC_ENTRY_LIST).size(), 81u);
    const Rows found = Before(6).Rows(IDC_ENTRY_LIST);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0], "Person 0200") << "the window starts at the first name at or after the text";
    EXPECT_EQ(Before(6).Selected(IDC_ENTRY_LIST), Selection{0});
    EXPECT_EQ(Before(8).Rows(IDC_TO), Rows{"Person 0201"});

    // Each VIM call asked the directory at most one request.
    int requests = 0;
    for (const std::string& line : mail->CallLinesSinceMark()) {
        size_t at = line.find("directory requests=");
        if (at == std::string::npos) continue;
        const int n = std::atoi(line.c_str() + at + 19);
        EXPECT_LE(n, 1) << line;
        requests += n;
    }
    EXPECT_GT(requests, 0);
}

// A name that more people begin with than the directory sends at once (1100
// members, a size limit of 500): Check Names tells the user that more names
// match, then offers the first 1000 of them, as for any book.
TEST_F(AddressBookDirectory, ANameTheDirectoryCutsIsToldToMatchMoreNames) {
    Open("{\"VIM_PUBLIC\": {\"ldap\": {\"host\": \"127.0.0.1\", \"port\": " + Env("VIM32_LDAP_CROWD_PORT") +
         ", \"security\": \"none\", \"base\": \"ou=people,dc=example,dc=com\"}}}");
    const char choose[] = "Check name:  member";
    ShowWhile({
        ui::SetText(kSendMail, IDC_TO, "member"),
        ui::Click(kSendMail, IDC_CHECK_NAMES),
        ui::AnswerMessageBox(IDOK),
        ui::Look(choose),                                                // 3: the names offered
        ui::Click(choose, IDCANCEL),
        ui::Click(kSendMail, IDCANCEL),
    });
    ASSERT_TRUE(user->Finished()) << user->Transcript();
    const auto boxes = user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << user->Transcript();
    EXPECT_EQ(boxes[0].messageText,
              "More names begin with <member> than can be listed: only the first ones are offered. Type a longer "
              "name to narrow them.");
    const Rows offered = Before(3).Rows(IDC_ENTRY_LIST);
    ASSERT_EQ(offered.size(), 1000u);
    EXPECT_EQ(offered.front(), "Member 0001");
    EXPECT_EQ(offered.back(), "Member 1000");
}

}  // namespace
