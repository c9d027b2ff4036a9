// Prints what the resource-locale library costs: opening a session and the
// first string of a locale (which loads its module), a string from a module
// already loaded, and a locale resolved along the fallback chain.
#include <chrono>
#include <cstdio>

#include "platform/resmgr/resmgr.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

const WCHAR kPattern[] = {'q', 'o', 'l', 'r', 'a', '%', 'L', '.', '%', 'X', 0};

}  // namespace

int main() {
    char buffer[1024];
    const WORD locales[] = {1033, 1031, 1036};
    for (WORD locale : locales) {
        const int rounds = 200;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            RMSession session = RMInitResMgrSession(nullptr, 0, kPattern, 1);
            if (!RMLoadStringA(session, locale, 1011, buffer, 1020)) {
                std::printf("locale %u: no module\n", locale);
                return 1;
            }
            RMTermResMgrSession(session);
        }
        std::printf("locale %u: session + first string (module load): %.1f us\n", locale,
                    MicrosecondsSince(start) / rounds);
    }

    RMSession session = RMInitResMgrSession(nullptr, 0, kPattern, 1);
    const int calls = 200000;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) RMLoadStringA(session, 1031, 1000 + i % 12, buffer, 255);
    std::printf("cached module: RMLoadStringA %.3f us per call\n", MicrosecondsSince(start) / calls);

    // 1024 to 1279: each locale resolved once, most of them along the whole
    // chain to English (their files do not exist).
    start = Clock::now();
    int found = 0;
    for (WORD locale = 1024; locale < 1280; ++locale) found += RMLoadStringA(session, locale, 1005, buffer, 255) != 0;
    std::printf("first look-up of 256 locales (fallback chain, missing files): %.1f us each, %d answered\n",
                MicrosecondsSince(start) / 256, found);
    RMTermResMgrSession(session);
    return 0;
}
