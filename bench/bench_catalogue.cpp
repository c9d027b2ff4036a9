// Figures for the catalogue, through the built plug-in as a host calls it: a
// lookup in the per-locale cache (a linear walk) as the cache grows, and the
// building of a new catalogue (two localized strings loaded).
#include <chrono>
#include <cstdio>

#include "platform/win32/proc_address.h"
#include "contracts/uxd.h"

namespace {
using Clock = std::chrono::steady_clock;

double NanosecondsPer(Clock::duration elapsed, long count) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(count);
}
}  // namespace

int main() {
    HMODULE plugin = LoadLibraryA("vimdest.dll");
    if (!plugin) {
        std::fprintf(stderr, "bench_catalogue: cannot load the plug-in\n");
        return 1;
    }
    auto initialize = ProcAddress<UXDInitializeFn>(plugin, "UXDInitialize");
    auto terminate = ProcAddress<UXDTerminateFn>(plugin, "UXDTerminate");
    auto catalogueOf = ProcAddress<UXDGetExportDestinationsExFn>(plugin, "UXDGetExportDestinationsEx");
    if (!initialize || !terminate || !catalogueOf || initialize(0) != UXD_OK) {
        std::fprintf(stderr, "bench_catalogue: the plug-in did not initialize\n");
        return 1;
    }

    const long builds = 2000;
    Clock::time_point start = Clock::now();
    for (long i = 0; i < builds; ++i) catalogueOf(0);  // never cached: built each time
    std::printf("new catalogue (locale 0):           %10.0f ns each\n", NanosecondsPer(Clock::now() - start, builds));

    uint32_t cached = 0;
    for (uint32_t size : {1u, 10u, 100u, 1000u}) {
        for (; cached < size; ++cached) catalogueOf(5000 + cached);
        const long lookups = 200000;
        volatile uintptr_t sink = 0;
        start = Clock::now();
        for (long i = 0; i < lookups; ++i)
            sink = sink + reinterpret_cast<uintptr_t>(catalogueOf(5000 + static_cast<uint32_t>(i) % size));
        std::printf("cached lookup, %4u locales cached: %10.1f ns each\n", size,
                    NanosecondsPer(Clock::now() - start, lookups));
    }
    terminate();
    FreeLibrary(plugin);
    return 0;
}
