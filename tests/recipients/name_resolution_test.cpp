// Resolving names against the address books, without any window: the order of
// the books, match modes, candidates, failures of the mail system, and the
// non-interactive path of an opening with options.
#include "recipients/name_resolution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/allocation_failures.h"
#include "tests/common/destination_fixture.h"
#include "tests/common/message_boxes.h"

namespace {

using Calls = std::vector<std::string>;

std::vector<std::string> Names(const VIMRecipient* head) {
    std::vector<std::string> names;
    for (; head; head = head->Next()) names.push_back(head->name ? head->name.get() : "<null>");
    return names;
}

std::vector<std::string> CandidateBooks(const VIMRecipientName* head) {
    std::vector<std::string> books;
    for (; head; head = head->Next()) books.push_back(std::string(head->entry.bookName) + ":" + head->entry.entryName);
    return books;
}

// The calls made to one function, with their arguments.
Calls CallsTo(const fake_vim::State& fake, const std::string& function) {
    Calls calls;
    for (const auto& call : fake.calls)
        if (call.rfind(function + " ", 0) == 0 || call == function) calls.push_back(call);
    return calls;
}

class NameResolution : public DestinationTest {
protected:
    // A typed-name recipient owned by the destination's To list.
    VIMRecipient* Typed(const char* name) {
        VIMRecipient* recipient = new VIMRecipient(destination, VIM_CLASS_TO, name);
        AppendElement(recipient, &destination->recipients[kToNames].list);
        return recipient;
    }
    // Non-interactive resolution must never show a window. On win64 a box
    // would stop the test until someone answers: the assertion is native.
    void ExpectNoWindow() {
#ifndef _WIN32
        EXPECT_TRUE(Win32TakeMessageBoxes().empty());
#endif
    }
};

TEST_F(NameResolution, BooksAreSearchedInTheOrderOfTheMailSystem) {
    fake->books[""] = {{"Smith Mary"}};
    fake->books["VIM_PRIVATE"] = {{"Smith Mary"}};
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}, {"Smith Maryanne"}};
    struct Row {
        uint32_t ccMail;
        Calls opened;
        std::vector<std::string> candidates;
    };
    const Row rows[] = {
        {0,
         {"VIMOpenAddressBook VIM_PUBLIC", "VIMOpenAddressBook VIM_PRIVATE"},
         {"VIM_PUBLIC:Smith Mary", "VIM_PRIVATE:Smith Mary"}},
        {1,
         {"VIMOpenAddressBook ", "VIMOpenAddressBook VIM_PRIVATE", "VIMOpenAddressBook VIM_PUBLIC"},
         {":Smith Mary", "VIM_PRIVATE:Smith Mary", "VIM_PUBLIC:Smith Mary"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ccMail ? "cc:Mail" : "Notes");
        fake->calls.clear();
        CcMailFlag = row.ccMail;
        VIMRecipientName* candidates = reinterpret_cast<VIMRecipientName*>(0x1);  // must be overwritten
        bool more = true;
        EXPECT_EQ(SearchAddressBooks(destination, destination->vim.Session(), "smith mary", 0, &candidates, &more), 0);
        EXPECT_FALSE(more);
        EXPECT_EQ(CallsTo(*fake, "VIMOpenAddressBook"), row.opened);
        EXPECT_EQ(CallsTo(*fake, "VIMCloseAddressBook").size(), row.opened.size());
        EXPECT_EQ(fake->openBooks, 0);
        EXPECT_EQ(CandidateBooks(candidates), row.candidates);
        for (const VIMRecipientName* c = candidates; c; c = c->Next()) {
            EXPECT_EQ(c->entry.bookTag, 55u);
            EXPECT_EQ(c->entry.displayTag, 55u);
            EXPECT_EQ(c->entry.displayName[0], '\0');
            EXPECT_NE(c->entry.attribute98[4], 0) << "attribute 98 read into the entry";
        }
        delete candidates;
    }
}

TEST_F(NameResolution, InteractiveSearchesMatchTheBeginningOfNames) {
    fake->books["VIM_PUBLIC"] = {{"Jones Bob"}, {"Smith Mary"}, {"Smith Maryanne"}, {"Smithers Al"}};
    struct Row {
        int32_t interactive;
        const char* mode;
        std::vector<std::string> candidates;
    };
    const Row rows[] = {
        {0, "36", {"VIM_PUBLIC:Smith Mary"}},
        {1, "67", {"VIM_PUBLIC:Smith Mary", "VIM_PUBLIC:Smith Maryanne"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.interactive ? "interactive" : "not interactive");
        fake->calls.clear();
        VIMRecipientName* candidates = nullptr;
        bool more = true;
        EXPECT_EQ(SearchAddressBooks(destination, destination->vim.Session(), "SMITH MARY", row.interactive, &candidates,
                                     &more),
                  0);
        EXPECT_FALSE(more);
        EXPECT_EQ(CandidateBooks(candidates), row.candidates);
        const Calls matches = CallsTo(*fake, "VIMMatchAddressBook");
        ASSERT_FALSE(matches.empty());
        for (const auto& call : matches) EXPECT_EQ(call, std::string("VIMMatchAddressBook SMITH MARY ") + row.mode);
        delete candidates;
    }
}

// A short prefix offers at most kMostCandidates entries, over all books
// together: a match beyond them is counted as there but not read, and no
// further book is opened once one more match is known.
TEST_F(NameResolution, APrefixOffersAtMostTheBoundAndTellsThatMoreMatch) {
    const uint32_t bound = kMostCandidates;
    struct Row {
        uint32_t inPublic, inPrivate;
        uint32_t candidates;
        bool more;
        size_t booksOpened;
        size_t attributeReads;
    };
    const Row rows[] = {
        {3, 2, 5, false, 2, 5},
        {bound - 1, 1, bound, false, 2, bound},
        {bound, 0, bound, false, 2, bound},
        {bound, 1, bound, true, 2, bound},
        {bound + 5, 1, bound, true, 1, bound},  // the private book is not opened
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.inPublic) + " + " + std::to_string(row.inPrivate));
        fake->books.clear();
        for (uint32_t i = 0; i < row.inPublic; ++i) fake->books["VIM_PUBLIC"].push_back({"Smith " + std::to_string(i)});
        for (uint32_t i = 0; i < row.inPrivate; ++i) fake->books["VIM_PRIVATE"].push_back({"Smith P" + std::to_string(i)});
        fake->calls.clear();
        VIMRecipientName* candidates = nullptr;
        bool more = !row.more;
        EXPECT_EQ(SearchAddressBooks(destination, destination->vim.Session(), "smith", 1, &candidates, &more), 0);
        EXPECT_EQ(CountElements(candidates), row.candidates);
        EXPECT_EQ(more, row.more);
        EXPECT_EQ(CallsTo(*fake, "VIMOpenAddressBook").size(), row.booksOpened);
        EXPECT_EQ(CallsTo(*fake, "VIMGetABEntryAttributes").size(), row.attributeReads);
        EXPECT_LE(CallsTo(*fake, "VIMMatchAddressBook").size(), bound + 2) << "one match more than is read, per book";
        EXPECT_EQ(fake->openBooks, 0);
        delete candidates;
    }
}

// Interactive, the user is told before choosing that more names match. (On
// win64 the Choose Name dialog would then open: ChooseNameDialog shows the
// same path with the real dialog.)
#ifndef _WIN32
TEST_F(NameResolution, MoreMatchesThanOfferedAreToldBeforeTheChoice) {
    for (uint32_t i = 0; i <= kMostCandidates; ++i) fake->books["VIM_PUBLIC"].push_back({"Smith " + std::to_string(i)});
    VIMRecipient* smith = Typed("smith");
    int32_t code = -99;
    const std::vector<ShownBox> boxes =
        AnswerMessageBoxes(1, [&] { code = ResolveRecipient(smith, destination->vim.Session(), 1, nullptr); });
    EXPECT_EQ(code, 6) << "natively no dialog can be made: the name stays unsettled";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "More names begin with <smith> than can be listed: only the first ones are offered. Type a longer "
              "name to narrow them.");
    EXPECT_EQ(boxes[0].icon, static_cast<unsigned>(MB_ICONINFORMATION));
    EXPECT_TRUE(boxes[0].systemCaption) << boxes[0].caption;
}
#endif

TEST_F(NameResolution, BooksThatDoNotOpenAreSkippedSilently) {
    fake->books["VIM_PRIVATE"] = {{"Lee Ann"}};  // no VIM_PUBLIC
    VIMRecipient* ann = Typed("lee ann");
    EXPECT_EQ(ResolveRecipient(ann, destination->vim.Session(), 1, nullptr), 0);
    EXPECT_STREQ(ann->name.get(), "Lee Ann");
    ExpectNoWindow();

    fake->books.clear();  // no book at all: every name ends without a candidate
    VIMRecipient* bob = Typed("Bob");
    EXPECT_EQ(ResolveRecipient(bob, destination->vim.Session(), 0, nullptr), -1);
    EXPECT_STREQ(destination->error.errorText(), "No match could be found for <Bob>.");
}

TEST_F(NameResolution, OneCandidateResolvesTheName) {
    fake->books["VIM_PUBLIC"] = {{"Jones Bob"}, {"Smith Mary"}};
    VIMRecipient* mary = Typed("smith MARY");
    for (int32_t interactive : {0, 1}) {
        SCOPED_TRACE(interactive ? "interactive" : "not interactive");
        mary->resolved = 0;
        EXPECT_EQ(ResolveRecipient(mary, destination->vim.Session(), interactive, nullptr), 0);
        EXPECT_STREQ(mary->name.get(), "Smith Mary") << "the entry's name replaces the typed one";
        ASSERT_NE(mary->entry, nullptr);
        EXPECT_STREQ(mary->entry->entryName, "Smith Mary");
        EXPECT_STREQ(mary->entry->bookName, "VIM_PUBLIC");
        EXPECT_EQ(mary->resolved, 1);
        ExpectNoWindow();
    }
    // Resolved elements are never searched again.
    fake->calls.clear();
    EXPECT_EQ(ResolveRecipient(mary, destination->vim.Session(), 1, nullptr), 0);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(NameResolution, WithoutMatchTheTextIsStoredAndShownOnlyWhenInteractive) {
    SKIP_WITHOUT_MESSAGE_BOXES();
    fake->books["VIM_PUBLIC"] = {{"Jones Bob"}};
    for (int32_t interactive : {0, 1}) {
        SCOPED_TRACE(interactive ? "interactive" : "not interactive");
        VIMRecipient* nobody = Typed("Nobody");
        int32_t code = 0;
        const auto boxes = AnswerMessageBoxes(interactive ? 1 : 0, [&] {
            code = ResolveRecipient(nobody, destination->vim.Session(), interactive, nullptr);
        });
        EXPECT_EQ(code, -1);
        EXPECT_STREQ(destination->error.errorText(), "No match could be found for <Nobody>.");
        EXPECT_EQ(nobody->entry, nullptr);
        EXPECT_EQ(nobody->resolved, 0);
        if (!interactive) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "No match could be found for <Nobody>.");
        EXPECT_TRUE(boxes[0].systemCaption) << boxes[0].caption;
        EXPECT_EQ(boxes[0].icon, static_cast<unsigned>(MB_ICONHAND));
    }
}

// The text of the error and of its box; the box's caption is the system's,
// in the system's language.
TEST_F(NameResolution, TheNoMatchTextSpeaksTheRecipientsLanguage) {
    SKIP_WITHOUT_MESSAGE_BOXES();
    struct Row {
        uint32_t localeId;
        const char* text;
    };
    const Row rows[] = {
        {1033, "No match could be found for <Nobody>."},
        {1031, "F\xFCr <Nobody> wurde keine \xDC" "bereinstimmung gefunden."},
        {1036, "Aucune correspondance n'a \xE9t\xE9 trouv\xE9" "e pour <Nobody>."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("locale " + std::to_string(row.localeId));
        destination->localeId = row.localeId;  // a recipient takes its owner's locale when it is made
        VIMRecipient* nobody = Typed("Nobody");
        const VIMSession session = destination->vim.Session();
        const std::vector<ShownBox> boxes =
            AnswerMessageBoxes(1, [&] { EXPECT_EQ(ResolveRecipient(nobody, session, 1, nullptr), -1); });
        EXPECT_STREQ(destination->error.errorText(), row.text) << "locale " << row.localeId;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, row.text);
        EXPECT_TRUE(boxes[0].systemCaption) << boxes[0].caption;
    }
}

TEST_F(NameResolution, TheNoMatchTextIsBoundedForTheLongestNames) {
    const std::string longName(1024, 'x');
    VIMRecipient* recipient = Typed(longName.c_str());
    EXPECT_EQ(ResolveRecipient(recipient, destination->vim.Session(), 0, nullptr), -1);
    const std::string text = destination->error.errorText();
    EXPECT_EQ(text.size(), 1023u) << "what wsprintfA can write: 1024 bytes with the NUL";
    EXPECT_EQ(text.rfind("No match could be found for <xxx", 0), 0u);
}

TEST_F(NameResolution, SeveralCandidatesAreNotSettledWithoutTheUser) {
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}};
    fake->books["VIM_PRIVATE"] = {{"Smith Mary"}};
    VIMRecipient* mary = Typed("Smith Mary");
    EXPECT_EQ(ResolveRecipient(mary, destination->vim.Session(), 0, nullptr), 6);
    EXPECT_EQ(mary->entry, nullptr);
    ExpectNoWindow();
#ifndef _WIN32
    // Natively no dialog can be created: the choice fails as a cancel would.
    EXPECT_EQ(ResolveRecipient(mary, destination->vim.Session(), 1, nullptr), 6);
    EXPECT_EQ(mary->entry, nullptr);
#endif
}

TEST_F(NameResolution, AFirstMatchOfStatus19MeansNoCandidateInThatBook) {
    fake->books["VIM_PUBLIC"] = {{"Jones Bob"}};
    fake->books["VIM_PRIVATE"] = {{"Smith Mary"}};
    VIMRecipient* mary = Typed("Smith Mary");
    EXPECT_EQ(ResolveRecipient(mary, destination->vim.Session(), 0, nullptr), 0);
    EXPECT_STREQ(mary->entry->bookName, "VIM_PRIVATE");
    EXPECT_EQ(CallsTo(*fake, "VIMMatchAddressBook").size(), 3u) << "19 in VIM_PUBLIC, a match, 19 in VIM_PRIVATE";
}

TEST_F(NameResolution, FailuresOfTheMailSystemEndTheSearch) {
    SKIP_WITHOUT_MESSAGE_BOXES();
    struct Row {
        const char* function;
        int call;
        VIMSTATUS status;
        int32_t code;
        const char* text;
        size_t booksOpened;
    };
    // Each book holds one match: match, read it, match again (19), then the
    // next book.
    const Row rows[] = {
        {"VIMMatchAddressBook", 1, 12, -1, "Error 12 returned by function <VIMMatchAddressBook>.", 1},
        {"VIMMatchAddressBook", 2, 5, 5, "", 1},
        {"VIMMatchAddressBook", 3, 8, 2, "", 2},  // a candidate of the first book is held
        {"VIMGetABEntryAttributes", 1, 16, 1, "", 1},
        {"VIMGetABEntryAttributes", 2, 30, -1, "Error 30 returned by function <VIMGetABEntryAttributes>.", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " call " + std::to_string(row.call));
        fake = &fake_vim::Install();
        fake->books["VIM_PUBLIC"] = {{"Smith Mary"}};
        fake->books["VIM_PRIVATE"] = {{"Smith Mary"}};
        fake->failures[row.function] = {row.call, row.status};
        VIMRecipient* mary = Typed("Smith Mary");
        std::vector<ShownBox> boxes;
        for (int32_t interactive : {0, 1}) {
            SCOPED_TRACE(interactive ? "interactive" : "not interactive");
            fake->callCounts.clear();
            fake->calls.clear();
            int32_t code = 0;
            const auto shown = AnswerMessageBoxes(interactive, [&] {
                code = ResolveRecipient(mary, destination->vim.Session(), interactive, nullptr);
            });
            boxes.insert(boxes.end(), shown.begin(), shown.end());
            EXPECT_EQ(code, row.code);
            EXPECT_STREQ(destination->error.errorText(), row.text);
            EXPECT_EQ(mary->entry, nullptr);
            EXPECT_EQ(fake->openBooks, 0) << "the book in use is closed";
            EXPECT_EQ(CallsTo(*fake, "VIMOpenAddressBook").size(), row.booksOpened)
                << "no book is searched after the failure";
        }
        // The destination allows dialogs, so the interactive search shows
        // the failure; the other one does not.
        ASSERT_EQ(boxes.size(), 1u) << "only the interactive search shows the failure";
        EXPECT_EQ(boxes[0].caption, "VIM Destination");
        EXPECT_EQ(boxes[0].text.substr(0, 6), "Error ");
        EXPECT_EQ(boxes[0].icon, static_cast<unsigned>(MB_ICONINFORMATION));
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
}

TEST_F(NameResolution, AMatchThatDoesNotMoveThePositionEndsTheBook) {
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}};
    fake->books["VIM_PRIVATE"] = {{"Smith Mary"}};
    fake->positionStaysPut = true;
    VIMRecipient* mary = Typed("Smith Mary");
    EXPECT_EQ(ResolveRecipient(mary, destination->vim.Session(), 0, nullptr), -1);
    EXPECT_EQ(CallsTo(*fake, "VIMMatchAddressBook").size(), 2u) << "once per book, no endless loop";
}

TEST_F(NameResolution, ANameThatFillsTheWholeBufferIsCutToIt) {
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}};
    fake->unterminatedNames = true;
    VIMRecipient* mary = Typed("Smith Mary");
    EXPECT_EQ(ResolveRecipient(mary, destination->vim.Session(), 0, nullptr), 0);
    EXPECT_EQ(std::strlen(mary->name.get()), 1023u);
}

TEST_F(NameResolution, AListKeepsOnlyTheNamesThatWereResolved) {
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}, {"Lee Ann"}};
    fake->books["VIM_PRIVATE"] = {{"Lee Ann"}};
    VIMRecipient** list = &destination->recipients[kToNames].list;
    ASSERT_EQ(ParseRecipients(destination, "Nobody; smith mary; Lee Ann", list, VIM_CLASS_TO), 0);
    EXPECT_EQ(ResolveRecipientList(destination, list, 0, nullptr), 6)
        << "the code of the last name that failed";
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"Smith Mary"}));
    EXPECT_EQ(CallsTo(*fake, "VIMOpenAddressBook").size(), 6u) << "every name is tried";

    // The list as it is now needs no search at all.
    fake->calls.clear();
    EXPECT_EQ(ResolveRecipientList(destination, list, 1, nullptr), 0);
    EXPECT_TRUE(fake->calls.empty());
}

// What the Send Mail dialog does with a field at each check: parse its text,
// merge it into the field's list, resolve, write the names back.
TEST_F(NameResolution, CheckingAFieldAgainSearchesOnlyNewNames) {
    fake->books["VIM_PUBLIC"] = {{"Jones Bob"}, {"Lee Ann"}, {"Smith Mary"}};
    char text[kNamesBufferSize];
    auto check = [&] {
        VIMRecipient* fresh = nullptr;
        EXPECT_EQ(ParseRecipients(destination, text, &fresh, VIM_CLASS_TO), 0);
        MergeRecipientLists(&destination->recipients[kToNames].list, &fresh);
        fake->calls.clear();
        const int32_t code = ResolveRecipientList(destination, &destination->recipients[kToNames].list, 1, nullptr);
        JoinRecipientNames(destination->recipients[kToNames].list, text);
        return code;
    };
    std::strcpy(text, "smith; lee");
    EXPECT_EQ(check(), 0);
    EXPECT_STREQ(text, "Smith Mary; Lee Ann");

    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(fake->calls.empty()) << "nothing changed, nothing searched";
    EXPECT_STREQ(text, "Smith Mary; Lee Ann");

    std::strcpy(text, "Lee Ann; jon");  // one name gone, one new
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(CallsTo(*fake, "VIMMatchAddressBook").front(), "VIMMatchAddressBook jon 67") << "only the new name";
    EXPECT_STREQ(text, "Lee Ann; Jones Bob");
    EXPECT_EQ(Names(destination->recipients[kToNames].list), (std::vector<std::string>{"Lee Ann", "Jones Bob"}));
    ExpectNoWindow();
}

TEST_F(NameResolution, OptionRecipientsAreResolvedAndWrittenBack) {
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}, {"Jones Bob"}, {"Lee Ann"}};
    destination->recipients[kToNames].text.Set(" smith mary ;jones bob");
    destination->recipients[kCcNames].text.Set("LEE ANN");
    destination->recipients[kBccNames].text.Set(";;");
    EXPECT_EQ(ResolveOptionRecipients(destination), 0);
    EXPECT_STREQ(destination->recipients[kToNames].text.Text(), "Smith Mary; Jones Bob");
    EXPECT_STREQ(destination->recipients[kCcNames].text.Text(), "Lee Ann");
    EXPECT_STREQ(destination->recipients[kBccNames].text.Text(), "");
    EXPECT_EQ(CountElements(destination->recipients[kToNames].list), 2u);
    EXPECT_EQ(destination->recipients[kCcNames].list->recipientClass, VIM_CLASS_CC);
    EXPECT_EQ(destination->recipients[kBccNames].list, nullptr);
    ExpectNoWindow();
}

TEST_F(NameResolution, TheFirstFieldThatFailsEndsTheOptionPath) {
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}, {"Smith Mary"}, {"Lee Ann"}};
    destination->recipients[kToNames].text.Set("lee ann");
    destination->recipients[kCcNames].text.Set("Smith Mary");
    destination->recipients[kBccNames].text.Set("Lee Ann");
    EXPECT_EQ(ResolveOptionRecipients(destination), 6);
    EXPECT_EQ(CallsTo(*fake, "VIMOpenAddressBook").size(), 4u) << "To and Cc searched, Bcc not";
    EXPECT_STREQ(destination->recipients[kToNames].text.Text(), "lee ann") << "the texts are not rewritten";
    EXPECT_STREQ(destination->recipients[kCcNames].text.Text(), "Smith Mary");
    ExpectNoWindow();
}

TEST_F(NameResolution, AFailedAllocationOnTheOptionPathGives2AndLeavesNothing) {
    fake->books["VIM_PUBLIC"] = {{"Smith Mary"}, {"Jones Bob"}};
    fake->books["VIM_PRIVATE"] = {{"Lee Ann"}};
    ForEachFailingAllocation([&](long k) {
        delete destination->recipients[kToNames].list;
        delete destination->recipients[kCcNames].list;
        destination->recipients[kToNames].list = destination->recipients[kCcNames].list = nullptr;
        destination->recipients[kToNames].text.Set("Smith Mary; Jones Bob");
        destination->recipients[kCcNames].text.Set("Lee Ann");
        int32_t code = -99;
        long made = WithFailingAllocation(k, [&] { code = ResolveOptionRecipients(destination); });
        EXPECT_EQ(code, k == 0 ? 0 : 2);
        EXPECT_EQ(fake->openBooks, 0);
        if (k == 0) {
            EXPECT_STREQ(destination->recipients[kCcNames].text.Text(), "Lee Ann");
        }
        return made;
    });
}

}  // namespace
