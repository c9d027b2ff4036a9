// How name resolution scales with the size of the address book: resolves 100
// names (not interactive, each matching one entry) against vim32 books of
// 1 000, 100 000 and 1 000 000 entries and prints the VIM calls and the time.
// The calls per name must stay the same for every size: each name opens,
// matches, reads and closes each book once, whatever the book holds. For
// contrast it also times one interactive name that begins every entry's name
// (books up to 100 000 entries): there every entry is read and held.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/address_book_calls.h"
#include "plugin/destination.h"
#include "recipients/name_resolution.h"
#include "tests/common/test_support.h"
#include "vim/vim_binding.h"

namespace {

constexpr int kNames = 100;
// The interactive prefix search holds every entry as a candidate: measured up
// to this size only.
constexpr long kLargestBroadSearch = 100000;

bool BindByHand(HMODULE module) {
    VimEntryPoints bound;
    if (int count = BindVimFunctions(module, bound); count < VIM_FUNCTION_COUNT) {
        std::fprintf(stderr, "vim32 lacks %s\n", kVimFunctionNames[count]);
        return false;
    }
    Vim = bound;
    CountAddressBookCalls();
    return true;
}

std::string JsonPath(const std::filesystem::path& path) {
    std::string out;
    for (char c : path.string()) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool RunBook(long entries) {
    testing_support::TempDir folder;
    const auto config = folder.path() / "vim32.json";
    testing_support::WriteFile(config, "{\"outbox\": \"" + JsonPath(folder.path() / "outbox") +
                                           "\", \"addressBooks\": {\"VIM_PUBLIC\": {\"generate\": " +
                                           std::to_string(entries) +
                                           ", \"prefix\": \"Person\"}, \"VIM_PRIVATE\": [{\"name\": \"Jane Doe\", "
                                           "\"address\": \"jane.doe@example.com\"}]}}");
    testing_support::SetEnv("VIM32_CONFIG", config.string());

    HMODULE module = LoadLibraryA("vim32.dll");
    if (!module || !BindByHand(module)) {
        std::fprintf(stderr, "cannot load vim32\n");
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    VIMSession session = 0;
    if (Vim.VIMInitialize() != 0 || Vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session) != 0) {
        std::fprintf(stderr, "vim32 does not start\n");
        return false;
    }
    const double startMs = Milliseconds(std::chrono::steady_clock::now() - start);

    ExportJobInfo jobInfo{};
    jobInfo.structSize = sizeof jobInfo;
    auto* destination = new VIMDestination(nullptr, &jobInfo);
    destination->session = session;
    // Names spread over the whole book, each the name of exactly one entry.
    std::string names;
    for (int i = 0; i < kNames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%sPerson %07ld", i ? "; " : "", 1 + (entries - 1) * i / (kNames - 1));
        names += name;
    }
    counters = {};
    start = std::chrono::steady_clock::now();
    int32_t code = ParseRecipients(destination, names.c_str(), &destination->toList, VIM_CLASS_TO);
    if (code == 0) code = ResolveRecipientList(destination, &destination->toList, 0, nullptr);
    const double resolveMs = Milliseconds(std::chrono::steady_clock::now() - start);
    const uint32_t resolved = CountElements(destination->toList);

    // The other end: one interactive name that is the beginning of every
    // entry's name. Every entry becomes a candidate (read and held) before the
    // Choose Name dialog can be shown; natively no dialog opens, which ends it
    // as a cancel would.
    AddressBookCalls exact = counters;
    double broadMs = 0;
    long broadCalls = 0;
    int32_t broadCode = 0;
    if (entries <= kLargestBroadSearch) {
        VIMRecipient* broad = new VIMRecipient(destination, VIM_CLASS_TO, "Person");
        counters = {};
        start = std::chrono::steady_clock::now();
        broadCode = ResolveRecipient(broad, session, 1, nullptr);
        broadMs = Milliseconds(std::chrono::steady_clock::now() - start);
        broadCalls = counters.Total();
        delete broad;
    }
    counters = exact;

    std::printf("%9ld entries  %3u of %d names resolved (code %d)  calls %5ld = %.1f per name "
                "(open %ld, match %ld, attributes %ld, close %ld)  %8.2f ms (%7.1f us per name)  "
                "vim32 start %8.1f ms\n",
                entries, resolved, kNames, code, counters.Total(), double(counters.Total()) / kNames,
                counters.open, counters.match, counters.attributes, counters.close, resolveMs,
                1000.0 * resolveMs / kNames, startMs);
    if (entries <= kLargestBroadSearch)
        std::printf("%9s          one interactive prefix of every name (code %d): calls %ld, %.2f ms, "
                    "%.1f MB of candidates held\n",
                    "", broadCode, broadCalls, broadMs, entries * double(sizeof(VIMRecipientName)) / 1e6);
    delete destination;
    Vim.VIMCloseSession(session);
    Vim.VIMTerminate();
    FreeLibrary(module);
    return resolved == kNames;
}

}  // namespace

int main() {
    std::printf("Resolving %d names against VIM_PUBLIC (generated) and VIM_PRIVATE, not interactive\n", kNames);
    bool ok = true;
    for (long entries : {1000L, 100000L, 1000000L}) ok = RunBook(entries) && ok;
    std::fflush(stdout);
    return ok ? 0 : 1;
}
