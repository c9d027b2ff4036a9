// How name resolution scales with the size of the address book, against vim32
// books of 10^3 to 10^6 generated entries:
// - 100 names, not interactive, each matching one entry: the VIM calls per
//   name must stay the same for every size (each name opens, matches, reads
//   and closes each book once, whatever the book holds);
// - one interactive name that begins every entry's name: what it costs before
//   the Choose Name dialog can open (calls, time, entries read and held, and
//   the growth of the process's peak resident memory). The entries read are
//   bounded by kMostCandidates, whatever the book holds.
// Natively the figures include the sanitizers' cost.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/address_book_calls.h"
#include "tests/common/peak_memory.h"
#include "destination/destination.h"
#include "recipients/name_resolution.h"
#include "tests/common/test_support.h"
#include "tests/common/vim_link_state.h"
#include "base/vim_entry_points.h"

namespace {

constexpr int kNames = 100;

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

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool RunBook(long entries) {
    testing_support::TempDir folder;
    const auto config = folder.path() / "vim32.json";
    const std::string outbox = testing_support::JsonString((folder.path() / "outbox").string());
    testing_support::WriteFile(config, "{\"outbox\": " + outbox +
                                           ", \"addressBooks\": {\"VIM_PUBLIC\": {\"generate\": " +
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
    VimLinkState::UseSession(destination->vim, session);
    // Names spread over the whole book, each the name of exactly one entry.
    std::string names;
    for (int i = 0; i < kNames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%sPerson %07ld", i ? "; " : "", 1 + (entries - 1) * i / (kNames - 1));
        names += name;
    }
    counters = {};
    start = std::chrono::steady_clock::now();
    int32_t code = ParseRecipients(destination, names.c_str(), &destination->recipients[kToNames].list, VIM_CLASS_TO);
    if (code == 0) code = ResolveRecipientList(destination, &destination->recipients[kToNames].list, 0, nullptr);
    const double resolveMs = Milliseconds(std::chrono::steady_clock::now() - start);
    const uint32_t resolved = CountElements(destination->recipients[kToNames].list);

    // The other end: one interactive name that is the beginning of every
    // entry's name. Natively no Choose Name dialog opens, which ends the
    // resolution as a cancel would, after the candidates were read.
    AddressBookCalls exact = counters;
    VIMRecipient* broad = new VIMRecipient(destination, VIM_CLASS_TO, "Person");
    counters = {};
    ResetPeak();
    const long baselineKiB = PeakKiBSinceReset();
    start = std::chrono::steady_clock::now();
    const int32_t broadCode = ResolveRecipient(broad, session, 1, nullptr);
    const double broadMs = Milliseconds(std::chrono::steady_clock::now() - start);
    const long peakGrowthKiB = PeakKiBSinceReset() - baselineKiB;
    const AddressBookCalls broadCalls = counters;
    delete broad;
    counters = exact;

    std::printf("%9ld entries  %3u of %d names resolved (code %d)  calls %5ld = %.1f per name "
                "(open %ld, match %ld, attributes %ld, close %ld)  %8.2f ms (%7.1f us per name)  "
                "vim32 start %8.1f ms\n",
                entries, resolved, kNames, code, counters.Total(), double(counters.Total()) / kNames,
                counters.open, counters.match, counters.attributes, counters.close, resolveMs,
                1000.0 * resolveMs / kNames, startMs);
    char peak[48] = "peak resident not measured here";
    if (baselineKiB >= 0) std::snprintf(peak, sizeof peak, "peak resident +%.1f MB", peakGrowthKiB / 1024.0);
    std::printf("%9s          one interactive prefix of every name (code %d): calls %ld (match %ld, attributes "
                "%ld), %.2f ms, %ld entries read, %.1f MB of candidates held, %s\n",
                "", broadCode, broadCalls.Total(), broadCalls.match, broadCalls.attributes, broadMs,
                broadCalls.attributes, broadCalls.attributes * double(sizeof(VIMRecipientName)) / 1e6, peak);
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
    for (long entries : {1000L, 10000L, 100000L, 1000000L}) ok = RunBook(entries) && ok;
    std::fflush(stdout);
    return ok ? 0 : 1;
}
