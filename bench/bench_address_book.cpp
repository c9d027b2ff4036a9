// What browsing the address book costs as the book grows: for books of 10, 80,
// 81, 10 000 and 1 000 000 entries (names under all 26 initials, sorted by
// last name as a mail system keeps them), the VIM calls and the time of
// opening the Address Book, of one step past the window's last row, and of a
// type-ahead search inside and outside the window. Opening a large book must
// cost the same calls whatever its size: 26 matches, 26 reads for the letter
// index, 1 for the count and 81 for the first window.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/address_book_calls.h"
#include "dialogs/address_book_state.h"
#include "tests/common/test_support.h"
#include "tests/common/mail_system.h"
#include "tests/common/memory_list_box.h"
#include "base/vim_entry_points.h"

namespace {

const char* const kSurnames[26] = {"Adams",  "Baker",  "Clark",     "Davis", "Evans",  "Fisher", "Garcia",
                                   "Harris", "Irving", "Jones",     "King",  "Lewis",  "Miller", "Nelson",
                                   "Owens",  "Parker", "Quinn",     "Reed",  "Smith",  "Turner", "Underwood",
                                   "Vance",  "Walker", "Xu",        "Young", "Zimmer"};
const char* const kFirstNames[8] = {"Anna", "Ben", "Clara", "David", "Emma", "Frank", "Grace", "Henry"};

// Syllables that make every surname of a large book its own: n written in
// base 16 with one syllable per digit.
std::string Syllables(long n) {
    static const char* const kSyllables[16] = {"ba", "de", "ki", "lo", "mu", "na", "pe", "ri",
                                               "so", "tu", "va", "we", "xi", "yo", "za", "ne"};
    std::string out;
    for (; n > 0; n /= 16) out += kSyllables[n % 16];
    return out;
}

// The name of entry `i` of a book made by Book, as stored ("Anna Adams").
std::string StoredName(long i) {
    return std::string(kFirstNames[(i / 26) % 8]) + " " + kSurnames[i % 26] + Syllables(i / 208);
}

// A book of `count` people under every initial, sorted by last name.
std::string Book(long count) {
    std::string json;
    json.reserve(static_cast<size_t>(count) * 96);
    json += "[";
    char entry[256];
    for (long i = 0; i < count; ++i) {
        std::string last = kSurnames[i % 26] + Syllables(i / 208);
        const char* first = kFirstNames[(i / 26) % 8];
        std::snprintf(entry, sizeof entry,
                      "%s{\"name\":\"%s %s\",\"address\":\"p%ld@example.com\",\"sortKey\":\"%s %s\"}",
                      i ? "," : "", first, last.c_str(), i, last.c_str(), first);
        json += entry;
    }
    return "{\"VIM_PUBLIC\":" + json + "],\"VIM_PRIVATE\":[]}";
}

struct Figure {
    long calls = 0;
    double ms = 0;
};

template <typename F>
Figure Measure(F&& f) {
    AddressBookCalls before = counters;
    auto start = std::chrono::steady_clock::now();
    f();
    auto end = std::chrono::steady_clock::now();
    return {counters.Total() - before.Total(), std::chrono::duration<double, std::milli>(end - start).count()};
}

void Row(long size) {
    auto setUpStart = std::chrono::steady_clock::now();
    std::string books = Book(size);
    testing_support::BookSession mail(books, "NOTES", "[]", false);
    double setUpSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setUpStart).count();
    if (!mail.ok()) {
        std::printf("%10ld  the mail system did not start\n", size);
        return;
    }
    CountAddressBookCalls();
    MemoryBrowser b;
    AddressBookCalls beforeOpen = counters;
    Figure open = Measure([&] {
        if (b.state.LoadAddressBook(mail.session()) == 0) b.state.FillEntryList();
    });
    long matches = counters.match - beforeOpen.match;
    long reads = counters.enumerate - beforeOpen.enumerate;

    // One step past the last row of the window (inside a small book: the
    // selection only moves).
    int lastRow = static_cast<int>(b.rows.rows.size()) - 1;
    b.rows.SetSelection(lastRow);
    b.state.selectedIndex = b.state.firstIndex + lastRow;
    Figure step = Measure([&] { b.state.ScrollLineDown(); });

    // A search for the entry in the middle of the window, then for one far
    // outside it: the name of the book's last-made entry, as it is stored,
    // since names are matched from their beginning.
    std::string inside = b.rows.rows[b.rows.rows.size() / 2];
    Figure within = Measure([&] { b.state.ApplySearchText(inside.substr(0, kSearchTextSize - 1).c_str()); });
    b.state.searchText[0] = '\0';
    std::string distant = StoredName(size - 1).substr(0, kSearchTextSize - 1);
    Figure outside = Measure([&] { b.state.ApplySearchText(distant.c_str()); });

    std::printf("%10ld  %6ld calls (%2ld match, %3ld read) %9.3f ms  %5ld calls %8.3f ms  %3ld calls %7.3f ms  "
                "%3ld calls %7.3f ms   (book set up in %.1f s)\n",
                size, open.calls, matches, reads, open.ms, step.calls, step.ms, within.calls, within.ms,
                outside.calls, outside.ms, setUpSeconds);
    std::fflush(stdout);
}

}  // namespace

int main() {
    // vim32 sits beside this program, as the tests find it through VIMDEST_BIN.
    if (!std::getenv("VIMDEST_BIN")) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, sizeof self);
        testing_support::SetEnv("VIMDEST_BIN", std::filesystem::path(self).parent_path().string());
    }
    std::printf("Address Book: VIM calls and time by book size\n");
    std::printf("%10s  %-44s  %-20s  %-17s  %s\n", "entries", "opening", "step to next window", "search inside",
                "search outside");
    for (long size : {10L, 80L, 81L, 10000L, 1000000L}) Row(size);
    return 0;
}
