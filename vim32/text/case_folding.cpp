/*
 * Folds case one code point at a time from a table of runs, and compares whole texts by their
 * folded code points. UTF-8 is decoded and folded in a single pass.
 */
#include "text/case_folding.h"

#include <algorithm>
#include <iterator>

#include "text/case_folding_table.h"
#include "text/utf8.h"

namespace vim32 {

char32_t FoldCase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // The last run that starts at or before c.
    const CaseFoldRun* run = std::upper_bound(std::begin(kCaseFoldRuns), std::end(kCaseFoldRuns), c,
                                              [](char32_t value, const CaseFoldRun& r) { return value < r.first; });
    // Without this return, --run would step before the table.
    if (run == std::begin(kCaseFoldRuns)) return c;
    --run;
    // In a run from 0x100 with step 2 and distance 1, 0x102 becomes 0x103 while 0x101 stays as it
    // is.
    if (c > run->last || (c - run->first) % run->step != 0) return c;
    return static_cast<char32_t>(static_cast<int32_t>(c) + run->distance);
}

std::u32string Folded(std::string_view utf8) {
    std::u32string out;
    // A code point takes at least one byte, so this is enough room.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        if (!DecodeUtf8(utf8, i, cp)) {
            cp = 0xFFFD;
            ++i;
        }
        out += FoldCase(cp);
    }
    return out;
}

// Both texts must be folded already.
int CompareFolded(std::u32string_view a, std::u32string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool EqualIgnoringCase(std::string_view utf8a, std::string_view utf8b) { return Folded(utf8a) == Folded(utf8b); }

}  // namespace vim32
