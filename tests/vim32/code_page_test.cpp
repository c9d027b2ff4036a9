// vim32 in every ANSI code page: the books of the UTF-8 configuration reach the
// caller in its code page, an entry the code page cannot show is not offered,
// names match ignoring case in every script, and a caller's text that is not
// text of its code page is refused. (The mails themselves are read back by
// Python's email package in mime_roundtrip.py.)
#include <string>
#include <vector>

#include "tests/common/code_pages.h"
#include "tests/vim32/vim32_test_support.h"

namespace {

// One listed book in several scripts, in book order (by the folded sort key's
// code points: a j ł ω ж 中 田 表 김). "表" is 0x95 0x5C in code page 932: its
// second byte is the byte of "\".
const char* kScripts = R"({"addressBooks": {"VIM_PUBLIC": [
  {"name": "김민준", "address": "minjun@example.com"},
  {"name": "表 Hyou", "address": "hyou@example.com"},
  {"name": "田中 太郎", "address": "tanaka@example.com"},
  {"name": "中文 Name", "address": "zhongwen@example.com"},
  {"name": "Жанна Иванова", "address": "zhanna@example.com"},
  {"name": "Ωmega Ødegård", "address": "omega@example.com"},
  {"name": "Łukasz Nowak", "address": "lukasz@example.com"},
  {"name": "Jürgen Müller", "address": "juergen@example.com"},
  {"name": "Anna Baker", "address": "anna@example.com"}
]}})";

struct Row {
    UINT codePage;
    std::vector<std::string> offered;  // UTF-8, in book order
    const char* notText;               // bytes that are no text of the code page; null: every byte is one
};

const std::vector<Row> kRows = {
    {932, {"Anna Baker", "Жанна Иванова", "中文 Name", "田中 太郎", "表 Hyou"}, "ab\x95"},
    {936, {"Anna Baker", "Jürgen Müller", "Жанна Иванова", "中文 Name", "田中 太郎", "表 Hyou"}, "ab\x81"},
    {949, {"Anna Baker", "Łukasz Nowak", "Жанна Иванова", "中文 Name", "表 Hyou", "김민준"}, "ab\x81"},
    {950, {"Anna Baker", "中文 Name", "田中 太郎", "表 Hyou"}, "ab\x81"},  // Wine's 950 lacks Cyrillic letters that Python's cp950 has
    {1250, {"Anna Baker", "Jürgen Müller", "Łukasz Nowak"}, nullptr},
    {1251, {"Anna Baker", "Жанна Иванова"}, nullptr},
    {1252, {"Anna Baker", "Jürgen Müller"}, nullptr},
    {CP_UTF8,
     {"Anna Baker", "Jürgen Müller", "Łukasz Nowak", "Ωmega Ødegård", "Жанна Иванова", "中文 Name", "田中 太郎",
      "表 Hyou", "김민준"},
     "ab\xC3"},
};

// The same names in other cases, as a person may type them.
const std::vector<std::pair<std::string, std::string>> kOtherCase = {
    {"Anna Baker", "aNNA bAKER"},       {"Jürgen Müller", "JÜRGEN MÜLLER"}, {"Łukasz Nowak", "łUKASZ nOWAK"},
    {"Ωmega Ødegård", "ωMEGA øDEGÅRD"}, {"Жанна Иванова", "ЖАННА иванова"}, {"中文 Name", "中文 NAME"},
    {"田中 太郎", "田中 太郎"},         {"表 Hyou", "表 hYOU"},             {"김민준", "김민준"},
};

// A UTF-8 text in the process's code page, as a caller passes it; false when
// the code page cannot hold it.
bool Ansi(const std::string& utf8, std::string& ansi) {
    WCHAR wide[256];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide, 256);
    char bytes[512];
    BOOL usedDefault = FALSE;
    int m = WideCharToMultiByte(CP_ACP, 0, wide, n, bytes, sizeof bytes, nullptr,
                                GetACP() == CP_UTF8 ? nullptr : &usedDefault);
    if (n <= 0 || m <= 0 || usedDefault) return false;
    ansi.assign(bytes, static_cast<size_t>(m));
    return true;
}

std::string Utf8(const std::string& ansi) {
    WCHAR wide[256];
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide, 256);
    char bytes[512];
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, bytes, sizeof bytes, nullptr, nullptr);
    return m > 0 ? std::string(bytes, static_cast<size_t>(m)) : std::string();
}

class Vim32CodePage : public testing_support::CodePageTest<> {};

TEST_P(Vim32CodePage, BooksOfferWhatTheCodePageShowsAndMatchInEveryScript) {
    const Row row = RowsOfThisCodePage(kRows).at(0);
    testing::internal::CaptureStderr();
    Vim32Session s(kScripts);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(s.ready());
    if (row.offered.size() < 9) {
        EXPECT_NE(err.find("not offered"), std::string::npos) << err;
    }
    VIMAddressBook book = s.Book("VIM_PUBLIC");

    std::vector<std::string> names;
    VIMPosition position = ZeroPosition();
    for (;;) {
        char name[256] = "";
        uint64_t count = 0;
        uint16_t delivered = 0, more = 0;
        VIMAttributeDescriptor d[2] = {{VIM_ATTR_ENTRY_NAME, sizeof name, name}, {VIM_ATTR_ENTRY_COUNT, 8, &count}};
        ASSERT_EQ(s.vim.VIMEnumerateAddressBookEntries(book, ZeroPosition(), 0, &position, 1, 2, d, &delivered, 0, 0,
                                                       &more), 0);
        if (!delivered) break;
        EXPECT_EQ(count, row.offered.size());
        names.push_back(Utf8(name));
    }
    EXPECT_EQ(names, row.offered) << "the entries the code page shows, in book order";

    for (const auto& [name, otherCase] : kOtherCase) {
        bool offered = false;
        for (const std::string& o : row.offered) offered |= o == name;
        if (!offered) continue;
        std::string typed;  // the other case, where the code page has it
        if (!Ansi(otherCase, typed)) {
            ASSERT_TRUE(Ansi(name, typed)) << name;
        }
        VIMPosition found = ZeroPosition();
        ASSERT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, typed.c_str(), 36, &found, nullptr), 0)
            << name << " typed as " << Utf8(typed);
        char got[256] = "";
        VIMAttributeDescriptor d = {VIM_ATTR_ENTRY_NAME, sizeof got, got};
        ASSERT_EQ(s.vim.VIMGetABEntryAttributes(book, found, 0, 1, &d), 0);
        EXPECT_EQ(Utf8(got), name);

        // The first character as the letter of attribute 53: a whole
        // character of the code page, one or two bytes (up to four in UTF-8).
        std::string first;
        size_t cut = 1;
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
        ASSERT_TRUE(Ansi(name.substr(0, cut), first));
        found = ZeroPosition();
        EXPECT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 53, first.c_str(), 67, &found, nullptr), 0)
            << name;
        char letter[8] = "";
        VIMAttributeDescriptor l = {VIM_ATTR_FIRST_LETTER, sizeof letter, letter};
        ASSERT_EQ(s.vim.VIMGetABEntryAttributes(book, found, 0, 1, &l), 0);
        EXPECT_EQ(std::string(letter), first) << name;
    }

    if (row.notText) {
        VIMPosition found = ZeroPosition();
        EXPECT_EQ(s.vim.VIMMatchAddressBook(book, ZeroPosition(), 0, 73, row.notText, 67, &found, nullptr),
                  VIM_STATUS_INVALID_ARGUMENT);
        VIMMessage message = 0;
        ASSERT_EQ(s.vim.VIMCreateMessage(s.session, "VIM_MAIL", &message), 0);
        EXPECT_EQ(s.vim.VIMSetMessageHeader(message, 91, 3, row.notText), VIM_STATUS_INVALID_ARGUMENT);
        VIMItemDescriptor text = {3, row.notText, 0, nullptr};
        EXPECT_EQ(s.vim.VIMSetMessageItem(message, 62, "VIM_TEXT", 0, "Message", &text), VIM_STATUS_INVALID_ARGUMENT);
    }
}

// A letter of each code page's script (in 932 and UTF-8 "表", whose second
// byte in 932 is 0x5C).
std::string LetterOf(UINT codePage) {
    const struct {
        UINT codePage;
        const char* letter;
    } letters[] = {{932, "表"},  {936, "中"},  {949, "김"},  {950, "中"},
                   {1250, "Ł"}, {1251, "Ж"}, {1252, "Ä"}, {CP_UTF8, "表"}};
    for (const auto& l : letters)
        if (l.codePage == codePage) return l.letter;
    return std::string();
}

// A name cut to a caller's small buffer keeps whole characters: in 932 the
// two bytes of "表" stay together or go together.
TEST_P(Vim32CodePage, NamesAreCutToWholeCharacters) {
    const std::string letter = LetterOf(GetParam());
    ASSERT_FALSE(letter.empty());
    const std::string name = letter + letter + " x";
    Vim32Session s(R"({"addressBooks": {"B": [{"name": ")" + name + R"(", "address": "a@b.c"}]}})");
    ASSERT_TRUE(s.ready());
    VIMAddressBook book = s.Book("B");
    VIMPosition position = ZeroPosition();
    uint16_t delivered = 0;
    char probe[8];
    VIMAttributeDescriptor p = {VIM_ATTR_ENTRY_NAME, sizeof probe, probe};
    ASSERT_EQ(s.vim.VIMEnumerateAddressBookEntries(book, ZeroPosition(), 0, &position, 1, 1, &p, &delivered, 0, 0,
                                                   nullptr), 0);
    ASSERT_EQ(delivered, 1);
    std::string full, one;
    ASSERT_TRUE(Ansi(name, full));
    ASSERT_TRUE(Ansi(letter, one));
    const size_t c = one.size();  // 1, 2, or 3 in UTF-8
    const size_t ends[] = {0, c, 2 * c, 2 * c + 1, 2 * c + 2};  // where a character ends
    for (size_t size = 1; size <= full.size() + 1; ++size) {
        std::vector<char> buffer(size, '#');
        VIMAttributeDescriptor d = {VIM_ATTR_ENTRY_NAME, size, buffer.data()};
        ASSERT_EQ(s.vim.VIMGetABEntryAttributes(book, position, 0, 1, &d), 0);
        size_t expected = 0;
        for (size_t end : ends)
            if (end <= size - 1) expected = end;
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, expected)) << "buffer of " << size;
    }
}

// Explanations quote paths in the caller's code page: the attachment's path as
// the caller gave it, and a path of the configuration whose characters the
// code page cannot show as \uXXXX.
TEST_P(Vim32CodePage, ExplanationsAreInTheCallersCodePage) {
    const std::string letter = LetterOf(GetParam());
    Vim32Session s(kScripts);
    ASSERT_TRUE(s.ready());
    VIMMessage message = 0;
    ASSERT_EQ(s.vim.VIMCreateMessage(s.session, "VIM_MAIL", &message), 0);
    VIMAddressEntry anna = EntryNamed(s, s.Book("VIM_PUBLIC"), "Anna Baker");
    ASSERT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &anna), 0);
    std::string path, name;
    ASSERT_TRUE(Ansi((s.mail.folder() / "missing").string() + "/" + letter + letter + ".pdf", path));
    ASSERT_TRUE(Ansi(letter + ".pdf", name));
    VIMItemDescriptor item = {0, nullptr, 0, path.c_str()};
    ASSERT_EQ(s.vim.VIMSetMessageItem(message, 6, nullptr, 55, name.c_str(), &item), 0);
    ASSERT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_FAILURE);
    char text[256], extended[1024];
    ASSERT_EQ(s.vim.VIMStatusText(s.session, 16, sizeof text, text, sizeof extended, extended), 0);
    EXPECT_NE(Utf8(extended).find("/" + letter + letter + ".pdf\" cannot be opened"), std::string::npos)
        << Utf8(extended);

}

// A path of the configuration holds a character that no code page but UTF-8
// has: the explanation shows it as an escape.
TEST_P(Vim32CodePage, ExplanationsShowWhatTheCodePageCannotHoldAsEscapes) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir.path() / "file", "x");  // an outbox below a file cannot be made
    Vim32Session s(R"({"outbox": ")" + (dir.path() / "file").generic_string() + R"(/\ud83d\ude00",
                       "addressBooks": {"B": [{"name": "Ann", "address": "ann@example.com"}]}})");
    ASSERT_TRUE(s.ready());
    VIMMessage message = 0;
    ASSERT_EQ(s.vim.VIMCreateMessage(s.session, "VIM_MAIL", &message), 0);
    VIMAddressEntry ann = EntryNamed(s, s.Book("B"), "Ann");
    ASSERT_EQ(s.vim.VIMSetMessageRecipient(message, 97, &ann), 0);
    ASSERT_EQ(s.vim.VIMSendMessage(message, nullptr, 0), VIM_STATUS_FAILURE);
    char text[256], extended[1024];
    ASSERT_EQ(s.vim.VIMStatusText(s.session, 16, sizeof text, text, sizeof extended, extended), 0);
    const std::string shown = extended;
    if (GetParam() == CP_UTF8) {
        EXPECT_NE(shown.find("/\xF0\x9F\x98\x80"), std::string::npos) << shown;
    } else {
        EXPECT_NE(shown.find("/\\U0001F600"), std::string::npos) << shown;
    }
}

INSTANTIATE_CODE_PAGE_TESTS(Vim32CodePage, testing_support::AllCodePages);

}  // namespace
