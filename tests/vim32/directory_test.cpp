// Address books served by a real directory (slapd with its sssvlv overlay),
// started by directory_test.py, which runs this program natively or under
// Wine with the servers' ports and files in the environment:
//   VIM32_LDAP_PORT          people; StartTLS offered (127.0.0.1 and 127.0.0.2)
//   VIM32_LDAPS_PORT         the same server over ldaps
//   VIM32_LDAP_NOVLV_PORT    the same people on a server without the overlay
//   VIM32_LDAP_BUSY_PORT     the same people on a server that holds one sorted list at a time
//   VIM32_LDAP_CROWD_PORT    1100 members "Member 0001"... on a server that sends 500 entries at most
//   VIM32_LDAP_CROWD_NOVLV_PORT  the same on a server without the overlay
//   VIM32_LDAP_SILENT_PORT   a listener that never answers
//   VIM32_LDAP_CLOSED_PORT   a port where nothing listens
//   VIM32_LDAP_CA, VIM32_LDAP_OTHER_CA  the CA of the certificate, and one nobody trusts
//   VIM32_LDAP_PASSWORD_FILE, VIM32_LDAP_WRONG_PASSWORD_FILE  the manager's bind
//   VIM32_LDAP_PEOPLE        how many entries the book holds
//   VIM32_LDAP_SECURITY      the books' security where a test does not choose it
//   VIM32_LDAP_DOOMED_PORT, VIM32_LDAP_SIGNALS  a server the driver ends when
//                            the test writes SIGNALS/browsing; it writes SIGNALS/gone.
//                            On SIGNALS/change it adds an entry that sorts first to
//                            the busy server and writes SIGNALS/changed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/code_pages.h"
#include "tests/vim32/vim32_test_support.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) ADD_FAILURE() << name << " is not set: run this program through directory_test.py";
    return value ? value : "";
}

std::string Quoted(const std::string& text) { return testing_support::JsonString(text); }

// The "ldap" object of a book on the test servers.
struct Ldap {
    std::string port = Env("VIM32_LDAP_PORT");
    std::string host = "127.0.0.1";
    // StartTLS natively; under Wine "none" (loopback), since its wldap32 lets
    // no certificate be checked and vim32 refuses TLS there.
    std::string security = Env("VIM32_LDAP_SECURITY");
    std::string caFile = Env("VIM32_LDAP_CA");
    std::string passwordFile = Env("VIM32_LDAP_PASSWORD_FILE");
    std::string timeouts = "{\"connect\": 5, \"search\": 5}";
    std::string extra;  // more keys, with their leading comma

    std::string Json() const {
        std::string json = "{\"host\": " + Quoted(host) + ", \"port\": " + port + ", \"security\": " + Quoted(security) +
                           ", \"base\": \"ou=people,dc=example,dc=com\", \"timeouts\": " + timeouts;
        if (!caFile.empty()) json += ", \"caFile\": " + Quoted(caFile);
        if (!passwordFile.empty())
            json += ", \"bind\": \"simple\", \"bindName\": \"cn=admin,dc=example,dc=com\", \"passwordFile\": " +
                    Quoted(passwordFile);
        return json + extra + "}";
    }
    // A configuration with the directory as VIM_PUBLIC beside a listed VIM_PRIVATE.
    std::string Config() const {
        return "{\"addressBooks\": {\"VIM_PUBLIC\": {\"ldap\": " + Json() +
               "}, \"VIM_PRIVATE\": [{\"name\": \"Pat Private\", \"address\": \"pat@example.com\"}]}}";
    }
};

struct Read {
    VIMSTATUS status = 0xFFFF;
    uint16_t delivered = 0xEE, more = 0xEE;
    uint64_t index = 0xDEAD, count = 0xDEAD;
    std::string name;
};

Read Step(Vim32Session& s, VIMAddressBook book, VIMPosition& position, int64_t skip) {
    Read r;
    char name[256] = "sentinel";
    VIMAttributeDescriptor d[3] = {{VIM_ATTR_ENTRY_NAME, sizeof name, name},
                                   {VIM_ATTR_ENTRY_INDEX, 8, &r.index},
                                   {VIM_ATTR_ENTRY_COUNT, 8, &r.count}};
    r.status = s.vim.VIMEnumerateAddressBookEntries(book, ZeroPosition(), 0, &position, skip, 3, d, &r.delivered, 58,
                                                    0, &r.more);
    r.name = name;
    return r;
}

std::string StatusWords(Vim32Session& s, VIMSTATUS status) {
    char text[256] = "", extended[1024] = "";
    EXPECT_EQ(s.vim.VIMStatusText(s.session, status, sizeof text, text, sizeof extended, extended), 0);
    return std::string(text) + " | " + extended;
}

// The requests each call of a function sent to the directory, from the call log.
std::vector<int> Requests(Vim32Session& s, const std::string& function) {
    std::vector<int> counts;
    for (const std::string& line : s.mail.Calls(function)) {
        size_t at = line.find("directory requests=");
        counts.push_back(at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 19));
    }
    return counts;
}

int Sum(const std::vector<int>& v) {
    int sum = 0;
    for (int n : v) sum += n;
    return sum;
}

// Whole names, case ignored, in ASCII: the test's sorted names are ASCII but
// for a few placed apart.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

TEST(Vim32Directory, BrowsesTheWholeBookWindowByWindowAndBack) {
    Vim32Session s(Ldap().Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    const uint64_t people = std::stoull(Env("VIM32_LDAP_PEOPLE"));
    VIMPosition position = ZeroPosition();
    std::vector<std::string> names;
    Read r;
    for (uint64_t i = 0; i <= people; ++i) {
        r = Step(s, book, position, 1);
        ASSERT_EQ(r.status, VIM_STATUS_SUCCESS) << i;
        if (!r.delivered) break;
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.count, people) << "the count is the server's";
        EXPECT_EQ(r.more, i + 1 < people ? 1 : 0) << i;
        names.push_back(r.name);
    }
    EXPECT_EQ(r.delivered, 0) << "the book ends at the server's count";
    ASSERT_EQ(names.size(), people);
    for (size_t i = 1; i < names.size(); ++i) {
        const bool ascii = !names[i - 1].empty() && !names[i].empty() &&
                           static_cast<unsigned char>(names[i][0]) < 0x80 &&
                           static_cast<unsigned char>(names[i - 1][0]) < 0x80;
        if (ascii) {
            EXPECT_LE(Lower(names[i - 1]).substr(0, 1), Lower(names[i]).substr(0, 1)) << i;
        }
    }
    // Back from the last entry to the first: each entry is the one seen forwards.
    for (uint64_t i = people - 1; i-- > 0;) {
        r = Step(s, book, position, -1);
        ASSERT_EQ(r.status, VIM_STATUS_SUCCESS);
        ASSERT_EQ(r.delivered, 1);
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.name, names[i]) << "the same person at the same place";
    }
    // A jump far ahead reads the window there, by offset.
    position = ZeroPosition();
    r = Step(s, book, position, static_cast<int64_t>(people) - 3);
    EXPECT_EQ(r.index, people - 4);
    EXPECT_EQ(r.name, names[people - 4]);

    // One request per window, none for the entries inside it.
    std::vector<int> steps = Requests(s, "VIMEnumerateAddressBookEntries");
    for (int n : steps) EXPECT_LE(n, 1);
    const int windows = static_cast<int>((people + 80) / 81);
    EXPECT_LE(Sum(steps), 2 * windows + 1) << "forwards, backwards and the jump";
    EXPECT_EQ(Sum(Requests(s, "VIMOpenAddressBook")), 1);
}

// The Address Book pages back as it does in its dialog: from the first entry
// of its page it steps back a page of 80 and reads the 81 entries there
// forward, up to the entry it came from. That page is one window: one request.
TEST(Vim32Directory, APageBackIsOneRequest) {
    Vim32Session s(Ldap().Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    VIMPosition position = ZeroPosition(), pageStart{};
    std::vector<std::string> names;
    for (int i = 0; i <= 170; ++i) {  // into the third window (162 to 242)
        Read r = Step(s, book, position, 1);
        ASSERT_EQ(r.delivered, 1) << i;
        names.push_back(r.name);
        if (i == 162) pageStart = position;
    }
    const size_t before = Requests(s, "VIMEnumerateAddressBookEntries").size();
    position = pageStart;
    Read r = Step(s, book, position, -80);
    ASSERT_EQ(r.delivered, 1);
    EXPECT_EQ(r.index, 82u);
    EXPECT_EQ(r.name, names[82]);
    for (size_t i = 83; i <= 162; ++i) {
        r = Step(s, book, position, 1);
        ASSERT_EQ(r.delivered, 1) << i;
        EXPECT_EQ(r.name, names[i]) << "the same person at the same place";
    }
    const std::vector<int> steps = Requests(s, "VIMEnumerateAddressBookEntries");
    ASSERT_EQ(steps.size(), before + 81);
    EXPECT_EQ(Sum(std::vector<int>(steps.begin() + static_cast<std::ptrdiff_t>(before), steps.end())), 1)
        << "the page back and the page read after it";
}

TEST(Vim32Directory, TypeAheadAndLettersFindThePlaceByValue) {
    Vim32Session s(Ldap().Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    struct Row {
        uint16_t attribute;
        const char* text;
        VIMSTATUS status;
        const char* name;  // the entry found
    } rows[] = {
        {VIM_ATTR_ENTRY_NAME, "person 012", VIM_STATUS_SUCCESS, "Person 0120"},
        {VIM_ATTR_ENTRY_NAME, "Mary", VIM_STATUS_SUCCESS, "Mary Ann Smith"},
        {VIM_ATTR_ENTRY_NAME, "Marz", VIM_STATUS_NO_MATCH, nullptr},
        {VIM_ATTR_FIRST_LETTER, "j", VIM_STATUS_SUCCESS, "John Smith"},
        {VIM_ATTR_FIRST_LETTER, "q", VIM_STATUS_NO_MATCH, nullptr},
        {VIM_ATTR_ENTRY_NAME, "zzz", VIM_STATUS_NO_MATCH, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        VIMPosition scratch = ZeroPosition(), position = ZeroPosition();
        ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, row.attribute, row.text, VIM_MATCH_BEGINNING,
                                            &scratch, &position),
                  row.status);
        if (!row.name) continue;
        Read here = Step(s, book, position, 0);
        EXPECT_EQ(here.name, row.name);
        // The place is the book's: the entry before it is the one enumeration gives there.
        VIMPosition before = position;
        Read previous = Step(s, book, before, -1);
        VIMPosition walk = ZeroPosition();
        Read same = Step(s, book, walk, static_cast<int64_t>(previous.index) + 1);
        EXPECT_EQ(same.name, previous.name);
    }
    for (int n : Requests(s, "VIMMatchAddressBook")) EXPECT_EQ(n, 1);
}

// Name resolution searches the shown name, surname, given name and address;
// a typed name is a value, never a piece of the filter.
// The names of a name search's matches, match after match as resolution reads
// them, up to `most`; `status` is the call's that ended them.
std::vector<std::string> MatchedNames(Vim32Session& s, VIMAddressBook book, const char* typed, uint16_t mode,
                                      size_t most, VIMSTATUS& status) {
    std::vector<std::string> names;
    VIMPosition position = ZeroPosition();
    while ((status = s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, VIM_ATTR_ENTRY_NAME, typed, mode, &position,
                                               nullptr)) == VIM_STATUS_SUCCESS &&
           names.size() < most) {
        char name[256] = "";
        VIMAttributeDescriptor d = {VIM_ATTR_ENTRY_NAME, sizeof name, name};
        EXPECT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 1, &d), VIM_STATUS_SUCCESS);
        names.push_back(name);
    }
    return names;
}

TEST(Vim32Directory, ResolvesNamesThroughAnEscapedFilter) {
    Vim32Session s(Ldap().Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    struct Row {
        const char* typed;
        uint16_t mode;
        std::vector<std::string> names;  // in name order
    } rows[] = {
        {"smith", VIM_MATCH_BEGINNING, {"John Smith", "Mary Ann Smith"}},
        {"Mary Ann Smith", VIM_MATCH_WHOLE_NAME, {"Mary Ann Smith"}},
        {"mary.smith@example.com", VIM_MATCH_WHOLE_NAME, {"Mary Ann Smith"}},
        {"Mary", VIM_MATCH_WHOLE_NAME, {"Mary Ann Smith"}},  // the given name
        {"Nobody", VIM_MATCH_BEGINNING, {}},
        {"*", VIM_MATCH_BEGINNING, {"*)(|(cn=*"}},
        {"*)(|(cn=*", VIM_MATCH_WHOLE_NAME, {"*)(|(cn=*"}},
        {"a\\2a(b)", VIM_MATCH_WHOLE_NAME, {"a\\2a(b)"}},
        {"a*", VIM_MATCH_WHOLE_NAME, {}},
        {"*", VIM_MATCH_WHOLE_NAME, {}},
        {")", VIM_MATCH_BEGINNING, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        VIMSTATUS status;
        EXPECT_EQ(MatchedNames(s, book, row.typed, row.mode, 10, status), row.names);
        EXPECT_EQ(status, VIM_STATUS_NO_MATCH);
    }
    // One search per name; its other matches cost nothing.
    std::vector<int> matches = Requests(s, "VIMMatchAddressBook");
    int searches = 0;
    for (int n : matches) {
        EXPECT_LE(n, 1);
        searches += n;
    }
    EXPECT_EQ(searches, static_cast<int>(std::size(rows)));
    EXPECT_EQ(Sum(Requests(s, "VIMGetABEntryAttributes")), 0);
    // The count of the book read at a match is the server's (one request, the first window).
    VIMPosition position = ZeroPosition();
    ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, VIM_ATTR_ENTRY_NAME, "smith", VIM_MATCH_BEGINNING,
                                        &position, nullptr),
              VIM_STATUS_SUCCESS);
    uint64_t count = 0;
    VIMAttributeDescriptor d = {VIM_ATTR_ENTRY_COUNT, 8, &count};
    EXPECT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 1, &d), VIM_STATUS_SUCCESS);
    EXPECT_EQ(count, std::stoull(Env("VIM32_LDAP_PEOPLE")));
    EXPECT_EQ(Requests(s, "VIMGetABEntryAttributes").back(), 1);
}

// A name search stops at the book's size limit: the first matches come, then
// no more (interactive resolution asks for one more than it offers, so that it
// can say that more names match).
TEST(Vim32Directory, ResolutionStopsAtTheSizeLimit) {
    Ldap ldap;
    ldap.extra = ", \"sizeLimit\": 5";
    Vim32Session s(ldap.Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    VIMPosition position = ZeroPosition();
    int found = 0;
    VIMSTATUS status;
    while ((status = s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, VIM_ATTR_ENTRY_NAME, "person", VIM_MATCH_BEGINNING,
                                               &position, nullptr)) == VIM_STATUS_SUCCESS &&
           found < 100)
        ++found;
    EXPECT_EQ(found, 5) << "240 people match";
    EXPECT_EQ(status, VIM_STATUS_NO_MATCH);
}

// A name search that the server cuts at its own size limit (500 of 1100
// members, served anonymously: the manager's bind knows no limit) is read on
// as a sorted list in windows of 500, so that interactive resolution's 1001st
// match shows that more names match; the list's end or vim32's own limit ends
// the reading first. The list is read on a connection of its own (one more
// request), so that a book whose own list the server holds (it holds two per
// connection) is searched so again and again. A server that cannot list by
// position gives its 500, and is asked so once.
TEST(Vim32Directory, ANameSearchTheServerCutIsReadOnByPosition) {
    struct Row {
        const char* what;
        const char* port;
        const char* extra;
        const char* typed;
        uint16_t mode;
        size_t matches;
        int requests, again;  // of the first search and of the same one again
    } rows[] = {
        {"cut at 500", "VIM32_LDAP_CROWD_PORT", "", "member", VIM_MATCH_BEGINNING, 1001, 1 + 1 + 3, 1 + 1 + 3},
        {"the whole list", "VIM32_LDAP_CROWD_PORT", ", \"sizeLimit\": 5000", "member", VIM_MATCH_BEGINNING, 1100,
         1 + 1 + 3, 1 + 1 + 3},
        {"within vim32's limit", "VIM32_LDAP_CROWD_PORT", ", \"sizeLimit\": 300", "member", VIM_MATCH_BEGINNING, 300, 1, 1},
        {"below the server's limit", "VIM32_LDAP_CROWD_PORT", "", "Member 0007", VIM_MATCH_WHOLE_NAME, 1, 1, 1},
        {"no sorted lists", "VIM32_LDAP_CROWD_NOVLV_PORT", "", "member", VIM_MATCH_BEGINNING, 500, 1 + 1 + 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Ldap ldap;
        ldap.port = Env(row.port);
        ldap.security = "none";
        ldap.caFile.clear();
        ldap.passwordFile.clear();
        ldap.extra = row.extra;
        Vim32Session s(ldap.Config());
        ASSERT_TRUE(s.ready());
        VIMAddressBook book = s.Book("VIM_PUBLIC");
        VIMPosition browsed = ZeroPosition();
        Step(s, book, browsed, 1);  // the book's own list (none on the server without the overlay)
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const size_t before = Requests(s, "VIMMatchAddressBook").size();
            VIMSTATUS status;
            const std::vector<std::string> names = MatchedNames(s, book, row.typed, row.mode, 6000, status);
            EXPECT_EQ(status, VIM_STATUS_NO_MATCH);
            EXPECT_EQ(names.size(), row.matches);
            std::vector<std::string> distinct = names;
            std::sort(distinct.begin(), distinct.end());
            EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "a member twice";
            if (row.port == std::string("VIM32_LDAP_CROWD_PORT") && !names.empty()) {
                // The first ones of the sorted list, in name order.
                EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
                EXPECT_EQ(names.front(), row.matches == 1 ? "Member 0007" : "Member 0001");
                char last[16];
                std::snprintf(last, sizeof last, "Member %04zu", row.matches);
                if (row.matches > 1) {
                    EXPECT_EQ(names.back(), last);
                }
            }
            std::vector<int> requests = Requests(s, "VIMMatchAddressBook");
            ASSERT_GT(requests.size(), before);
            requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
            EXPECT_EQ(requests.front(), round == 0 ? row.requests : row.again);
            EXPECT_EQ(Sum(requests), requests.front()) << "the calls that continue ask nothing";
        }
    }
}

// The mail goes to the entry that was shown, under its name in UTF-8; a
// directory book and a listed one mix in one message.
TEST(Vim32Directory, ResolvedEntriesReceiveTheMail) {
    Vim32Session s(Ldap().Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook pub = s.Book("VIM_PUBLIC");
    VIMAddressBook priv = s.Book("VIM_PRIVATE");
    VIMAddressEntry mary = EntryNamed(s, pub, "Mary Ann Smith");
    VIMAddressEntry juergen = EntryNamed(s, pub, "J\xfcrgen M\xfcller");  // code page 1252
    VIMAddressEntry pat = EntryNamed(s, priv, "Pat Private");
    VIMMessage message = 0;
    ASSERT_EQ(s.vim.VIMCreateMessage(s.session, "VIM_MAIL", &message), 0);
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &mary), 0);
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 10, &juergen), 0);
    EXPECT_EQ(s.vim.VIMSetMessageRecipient(message, 9, &pat), 0);
    ASSERT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_SUCCESS);
    std::vector<std::filesystem::path> mails = s.mail.Mails();
    ASSERT_EQ(mails.size(), 1u);
    vim32_fixture::Envelope e = s.mail.EnvelopeOf(mails[0]);
    ASSERT_EQ(e.to.size(), 1u);
    EXPECT_EQ(e.to[0].address, "mary.smith@example.com");
    ASSERT_EQ(e.cc.size(), 1u);
    EXPECT_EQ(e.cc[0].name, "J\u00fcrgen M\u00fcller");
    EXPECT_EQ(e.cc[0].address, "juergen@example.com");
    ASSERT_EQ(e.bcc.size(), 1u);
    EXPECT_EQ(e.bcc[0].address, "pat@example.com");
}

// Names in the caller's code page exactly; a name it cannot hold is shown by
// the entry's address and keeps its place in the server's count.
class Vim32DirectoryCodePage : public testing_support::CodePageTest<> {};

TEST_P(Vim32DirectoryCodePage, NamesReachTheCallerExactlyOrByTheirAddress) {
    struct Row {
        UINT codePage;
        const char* typed;   // the given name or the address, in the code page
        const char* shown;   // the name shown, in the code page
    };
    const std::vector<Row> table = {
        {932, "\x91\xbe\x98\x59", "\x8e\x52\x93\x63 \x91\xbe\x98\x59"},  // 太郎, 山田 太郎
        {1252, "taro.yamada@example.com", "taro.yamada@example.com"},
    };
    for (const Row& row : RowsOfThisCodePage(table)) {
        Vim32Session s(Ldap().Config());
        ASSERT_TRUE(s.ready());
        VIMAddressBook book = s.Book("VIM_PUBLIC");
        VIMPosition position = ZeroPosition();
        ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, VIM_ATTR_ENTRY_NAME, row.typed,
                                            VIM_MATCH_WHOLE_NAME, &position, nullptr),
                  VIM_STATUS_SUCCESS);
        char name[256] = "";
        VIMAttributeDescriptor d = {VIM_ATTR_ENTRY_NAME, sizeof name, name};
        ASSERT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 1, &d), VIM_STATUS_SUCCESS);
        EXPECT_STREQ(name, row.shown);
        // Browsing shows it in the same form and counts it.
        const uint64_t people = std::stoull(Env("VIM32_LDAP_PEOPLE"));
        VIMPosition walk = ZeroPosition();
        uint64_t seen = 0;
        bool shown = false;
        Read r;
        while ((r = Step(s, book, walk, 1)).delivered && seen <= people) {
            ++seen;
            shown = shown || r.name == row.shown;
        }
        EXPECT_EQ(seen, people);
        EXPECT_TRUE(shown);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, Vim32DirectoryCodePage, ::testing::Values(932u, 1252u),
                         ::testing_support::CodePageTestName);

// ldaps, the certificate trusted through the CA file and made out to the
// host: the book browses (natively; under Wine TLS to a directory is refused,
// since no certificate can be checked there).
TEST(Vim32Directory, BrowsesOverTlsFromTheFirstByte) {
    Ldap ldap;
    ldap.security = "ldaps";
    ldap.port = Env("VIM32_LDAPS_PORT");
    Vim32Session s(ldap.Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = 0;
    const VIMSTATUS opened = s.vim.VIMOpenAddressBook(s.session, "VIM_PUBLIC", &book);
#ifdef _WIN32
    EXPECT_EQ(opened, 212u);
#else
    ASSERT_EQ(opened, VIM_STATUS_SUCCESS);
    VIMPosition position = ZeroPosition();
    EXPECT_EQ(Step(s, book, position, 1).delivered, 1);
    s.vim.VIMCloseAddressBook(book);
#endif
}

// What stands in the way is said with the status and the words of what to change.
TEST(Vim32Directory, FailuresSayWhatHappened) {
    struct Row {
        const char* what;
        Ldap ldap;
        bool atOpen;  // else at the first window
        VIMSTATUS status;
        const char* words;
    };
    std::vector<Row> rows;
    auto add = [&](const char* what, bool atOpen, VIMSTATUS status, const char* words, auto change) {
        Row row{what, Ldap(), atOpen, status, words};
        change(row.ldap);
        rows.push_back(row);
    };
    add("wrong password", true, 213, "refuses the bind", [](Ldap& l) { l.passwordFile = Env("VIM32_LDAP_WRONG_PASSWORD_FILE"); });
#ifdef _WIN32
    // Wine's wldap32 takes no certificate callback: TLS is refused, whatever the certificate.
    add("TLS that cannot be checked", true, 212, "does not let vim32 check the certificate",
        [](Ldap& l) { l.security = "starttls"; });
#endif
    add("untrusted CA", true, 212, "No trusted TLS connection", [](Ldap& l) {
        l.security = "starttls";
        l.caFile = Env("VIM32_LDAP_OTHER_CA");
    });
    add("name not in the certificate", true, 212, "No trusted TLS connection", [](Ldap& l) {
        l.security = "starttls";
        l.host = "127.0.0.2";
    });
    add("ldaps, untrusted", true, 212, "No trusted TLS connection", [](Ldap& l) {
        l.security = "ldaps";
        l.port = Env("VIM32_LDAPS_PORT");
        l.caFile = Env("VIM32_LDAP_OTHER_CA");
    });
    add("nothing listens", true, 210, "cannot be reached", [](Ldap& l) {
        l.security = "none";
        l.port = Env("VIM32_LDAP_CLOSED_PORT");
    });
    add("no answer", false, 211, "did not answer in time", [](Ldap& l) {
        l.security = "none";
        l.passwordFile.clear();
        l.caFile.clear();
        l.port = Env("VIM32_LDAP_SILENT_PORT");
        l.timeouts = "{\"connect\": 2, \"search\": 2}";
    });
    add("no VLV", false, 214, "sssvlv", [](Ldap& l) {
        l.security = "none";
        l.caFile.clear();
        l.port = Env("VIM32_LDAP_NOVLV_PORT");
    });
    add("no ordering rule", false, 214, "ordering rule", [](Ldap& l) {
        l.extra = ", \"sort\": {\"attribute\": \"cn\", \"orderingRule\": \"\"}";
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Vim32Session s(row.ldap.Config());
        ASSERT_TRUE(s.ready());
        const auto start = std::chrono::steady_clock::now();
        VIMAddressBook book = 0;
        VIMSTATUS status = s.vim.VIMOpenAddressBook(s.session, "VIM_PUBLIC", &book);
        if (!row.atOpen) {
            ASSERT_EQ(status, VIM_STATUS_SUCCESS);
            VIMPosition position = ZeroPosition();
            status = Step(s, book, position, 1).status;
            s.vim.VIMCloseAddressBook(book);
        }
        EXPECT_EQ(status, row.status);
        const std::string words = StatusWords(s, status);
        EXPECT_NE(words.find(row.words), std::string::npos) << words;
        EXPECT_EQ(words.find("adm1n"), std::string::npos) << "never the password";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "bounded in time";
    }
}

// A server that holds fewer sorted lists than the books open on it: the book
// past its limit says so, and the first one browses on.
TEST(Vim32Directory, AServerThatHoldsNoMoreSortsIsBusy) {
    Ldap ldap;
    ldap.port = Env("VIM32_LDAP_BUSY_PORT");
    ldap.security = "none";
    Vim32Session s("{\"addressBooks\": {\"VIM_PUBLIC\": {\"ldap\": " + ldap.Json() +
                   "}, \"VIM_PRIVATE\": {\"ldap\": " + ldap.Json() + "}}}");
    ASSERT_TRUE(s.ready());
    VIMAddressBook first = s.Book("VIM_PUBLIC");
    VIMAddressBook second = s.Book("VIM_PRIVATE");
    VIMPosition a = ZeroPosition(), b = ZeroPosition();
    ASSERT_EQ(Step(s, first, a, 1).delivered, 1);
    Read refused = Step(s, second, b, 1);
    EXPECT_EQ(refused.status, 215u);
    const std::string words = StatusWords(s, refused.status);
    EXPECT_NE(words.find("olcSssVlvMax"), std::string::npos) << words;
    EXPECT_EQ(Step(s, first, a, 100).delivered, 1) << "the first book keeps its sort";
}

// Waits for the driver's answer to a signal.
bool Signal(const std::filesystem::path& signals, const char* name, const char* answer) {
    std::ofstream(signals / name).put('1');
    for (int i = 0; i < 300 && !std::filesystem::exists(signals / answer); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::filesystem::exists(signals / answer);
}

// A position names the person shown there: once the directory has put another
// entry at its place, reading it says so instead of showing someone else.
TEST(Vim32Directory, APositionNeverShowsAnotherPersonWhenTheDirectoryChanged) {
    Ldap ldap;
    ldap.port = Env("VIM32_LDAP_BUSY_PORT");  // a server of its own: its count changes
    ldap.security = "none";
    Vim32Session s(ldap.Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook before = 0;
    ASSERT_EQ(s.vim.VIMOpenAddressBook(s.session, "VIM_PUBLIC", &before), VIM_STATUS_SUCCESS);
    VIMPosition position = ZeroPosition();
    Read shown = Step(s, before, position, 10);
    ASSERT_EQ(shown.delivered, 1);
    EXPECT_EQ(s.vim.VIMCloseAddressBook(before), VIM_STATUS_SUCCESS);  // the server holds one sort
    ASSERT_TRUE(Signal(Env("VIM32_LDAP_SIGNALS"), "change", "changed"));
    VIMAddressBook after = s.Book("VIM_PUBLIC");
    char name[256] = "sentinel";
    VIMAttributeDescriptor d = {VIM_ATTR_ENTRY_NAME, sizeof name, name};
    const VIMSTATUS status = s.vim.VIMGetABEntryAttributes(after, position, 0, 1, &d);
    EXPECT_EQ(status, 216u);
    EXPECT_STREQ(name, "sentinel") << "nothing of the other entry is written";
    EXPECT_NE(StatusWords(s, status).find("has changed"), std::string::npos);
    // Read anew from the start, the same person is one place further on.
    VIMPosition walk = ZeroPosition();
    EXPECT_EQ(Step(s, after, walk, 11).name, shown.name);
}

// The server ends while the book is open: the next window says so, and the
// one after it connects anew once the server is back... or says so again.
TEST(Vim32Directory, ServerGoneMidBrowse) {
    Ldap ldap;
    ldap.port = Env("VIM32_LDAP_DOOMED_PORT");
    const std::filesystem::path signals = Env("VIM32_LDAP_SIGNALS");
    Vim32Session s(ldap.Config());
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("VIM_PUBLIC");
    VIMPosition position = ZeroPosition();
    ASSERT_EQ(Step(s, book, position, 1).delivered, 1);
    Read inside = Step(s, book, position, 1);
    EXPECT_EQ(inside.delivered, 1) << "inside the window: nothing asked";
    ASSERT_TRUE(Signal(signals, "browsing", "gone"));
    Read beyond = Step(s, book, position, 100);
    EXPECT_EQ(beyond.status, 210u);
    EXPECT_NE(StatusWords(s, beyond.status).find("cannot be reached"), std::string::npos);
    EXPECT_EQ(Step(s, book, position, 100).status, 210u) << "still gone: connecting again fails the same way";
}

}  // namespace
