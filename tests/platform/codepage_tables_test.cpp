// Every character of every ANSI code page converts, steps and changes case as
// Wine does it. The dump of codepage_dump.h lists what each function does with
// each byte, pair of bytes and UTF-16 unit of a code page; its digest is the
// same natively (our layer, switched to each code page) and under Wine (in the
// locale of each code page), which proves the two agree byte for byte. The
// digests below are those of Wine 8.0's dumps. When a digest differs, the dump
// is written beside the test program for comparing, line by line, with the
// dump of the other target.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "tests/platform/ansi_code_page.h"
#include "tests/platform/codepage_dump.h"

namespace {

struct Expected {
    UINT codePage;
    uint64_t digest;
};

const Expected kWineDigests[] = {
    {932, 0x41b53c6998dc593f},  {936, 0x8e6d42aec122f007},  {949, 0x476b8bf01fb24f20},
    {950, 0x5452aa56c7351294},  {1250, 0x5b568136da36e5ae}, {1251, 0x91c50942864f4beb},
    {1252, 0x4d350e26cdecb5e2},
};

#ifdef _WIN32
const char* const kTarget = "wine";
#else
const char* const kTarget = "native";
#endif

TEST(CodePageTables, EveryCharacterIsTreatedAsWineTreatsIt) {
    int checked = 0;
    for (const Expected& page : kWineDigests) {
        AnsiCodePage ansi(page.codePage);
        if (!ansi.active()) continue;
        ++checked;
        std::string dump = codepage_dump::Dump();
        uint64_t digest = codepage_dump::Digest(dump);
        if (digest == page.digest) continue;
        std::string name = "codepage-" + std::to_string(page.codePage) + "-" + kTarget + ".txt";
        std::ofstream(name, std::ios::binary) << dump;
        ADD_FAILURE() << "code page " << page.codePage << ": digest 0x" << std::hex << digest
                      << ", Wine's is 0x" << page.digest << "; the dump is in " << name;
    }
    if (!checked) GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no digest";
}

}  // namespace
