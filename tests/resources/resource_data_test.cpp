// The readers of .res files and string-table blocks take bytes from disk: they
// must read what windres writes and refuse anything truncated or inconsistent
// without reading past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resmgr/resource_data.h"

namespace {

using qolrm::FindStringInBlock;
using qolrm::ParseResFile;
using qolrm::ResEntry;
using Bytes = std::vector<std::byte>;

void Put16(Bytes& out, uint16_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
void Pad4(Bytes& out) {
    while (out.size() % 4) out.push_back(std::byte(0));
}

// A type or name: a number is an ordinal, text a name.
struct Id {
    uint16_t ordinal;
    std::u16string name;
};
void PutId(Bytes& out, const Id& id) {
    if (id.name.empty()) {
        Put16(out, 0xFFFF);
        Put16(out, id.ordinal);
        return;
    }
    for (char16_t c : id.name) Put16(out, c);
    Put16(out, 0);
}

// One entry as windres writes it.
Bytes Entry(const Id& type, const Id& name, uint16_t language, const Bytes& data) {
    Bytes header;
    PutId(header, type);
    PutId(header, name);
    Pad4(header);
    Put32(header, 0);       // DataVersion
    Put16(header, 0x1030);  // MemoryFlags
    Put16(header, language);
    Put32(header, 0);  // Version
    Put32(header, 0);  // Characteristics
    Bytes out;
    Put32(out, static_cast<uint32_t>(data.size()));
    Put32(out, static_cast<uint32_t>(header.size() + 8));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    Pad4(out);
    return out;
}

// A string-table block holding `strings` at indexes 0, 1, ... and empty
// strings for the rest.
Bytes Block(const std::vector<std::u16string>& strings) {
    Bytes out;
    for (size_t i = 0; i < 16; ++i) {
        std::u16string s = i < strings.size() ? strings[i] : std::u16string();
        Put16(out, static_cast<uint16_t>(s.size()));
        for (char16_t c : s) Put16(out, c);
    }
    return out;
}

// The empty first entry, a string-table block and a named dialog. `ends` gets
// the offsets where a whole entry ends: after its data, and after each byte of
// its padding.
Bytes SampleFile(std::vector<size_t>* ends = nullptr) {
    Bytes file;
    Bytes entries[] = {
        Entry({0, u""}, {0, u""}, 0, {}),
        Entry({6, u""}, {63, u""}, 0x0407, Block({u"Lotus", u"Domino"})),
        Entry({5, u""}, {0, u"VIM_SPOOLER"}, 0x0407, Bytes(7, std::byte(0xAB))),
    };
    if (ends) ends->push_back(0);
    for (const Bytes& entry : entries) {
        uint32_t dataSize = std::to_integer<uint32_t>(entry[0]);  // below 256 here
        uint32_t headerSize = std::to_integer<uint32_t>(entry[4]);
        size_t start = file.size();
        file.insert(file.end(), entry.begin(), entry.end());
        if (ends)
            for (size_t end = start + headerSize + dataSize; end <= file.size(); ++end) ends->push_back(end);
    }
    return file;
}

TEST(ResFile, ReadsOrdinalAndNamedEntries) {
    Bytes file = SampleFile();
    std::vector<ResEntry> entries;
    ASSERT_TRUE(ParseResFile(file, entries));
    ASSERT_EQ(entries.size(), 2u);  // the empty first entry is no resource

    EXPECT_TRUE(entries[0].type.Matches(uint16_t{6}));
    EXPECT_TRUE(entries[0].name.Matches(uint16_t{63}));
    EXPECT_EQ(entries[0].language, 0x0407);
    std::u16string text;
    ASSERT_TRUE(FindStringInBlock(entries[0].data, 1, text));
    EXPECT_EQ(text, u"Domino");

    EXPECT_TRUE(entries[1].type.Matches(uint16_t{5}));
    EXPECT_TRUE(entries[1].name.Matches(u"VIM_SPOOLER"));
    EXPECT_TRUE(entries[1].name.Matches(u"vim_Spooler"));  // names match without regard to case
    EXPECT_FALSE(entries[1].name.Matches(u"VIM_SPOOLE"));
    EXPECT_FALSE(entries[1].name.Matches(uint16_t{0}));
    EXPECT_EQ(entries[1].data.size(), 7u);  // the padding is not data
}

// Cut anywhere, the file either still ends where a whole entry ends (and yields
// the entries before the cut) or is refused; never an entry from beyond the cut.
TEST(ResFile, EveryTruncationIsRefusedOrEndsAtAnEntry) {
    std::vector<size_t> ends;
    Bytes file = SampleFile(&ends);
    for (size_t n = 0; n < file.size(); ++n) {
        Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
        std::vector<ResEntry> entries;
        bool ok = ParseResFile(cut, entries);
        bool wholeEntries = std::find(ends.begin(), ends.end(), n) != ends.end();
        EXPECT_EQ(ok, wholeEntries) << "cut at " << n;
        if (!ok) {
            EXPECT_TRUE(entries.empty()) << "cut at " << n;
        }
        for (const ResEntry& e : entries)
            EXPECT_LE(e.data.data() + e.data.size(), cut.data() + cut.size()) << "cut at " << n;
    }
}

TEST(ResFile, RefusesInconsistentHeaders) {
    struct Row {
        const char* what;
        Bytes file;
    };
    Bytes good = Entry({6, u""}, {1, u""}, 0x0409, Block({u"x"}));
    auto patched = [&](size_t at, uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = std::byte((value >> (8 * i)) & 0xFF);
        return b;
    };
    Bytes unterminated;
    Put32(unterminated, 0);
    Put32(unterminated, 40);
    for (int i = 0; i < 16; ++i) Put16(unterminated, u'A');  // a name that never ends within the header
    Row rows[] = {
        {"data size past the end", patched(0, 0x7FFFFFF0)},
        {"data size one past the end", patched(0, static_cast<uint32_t>(good.size() - 32 + 1))},
        {"header size below its fields", patched(4, 16)},
        {"header size past the end", patched(4, 0x10000)},
        {"name without its NUL", unterminated},
        {"a few stray bytes", Bytes(5, std::byte(1))},
    };
    for (const Row& row : rows) {
        std::vector<ResEntry> entries;
        EXPECT_FALSE(ParseResFile(row.file, entries)) << row.what;
        EXPECT_TRUE(entries.empty()) << row.what;
    }
}

TEST(StringBlock, FindsEachStringAndRefusesShortBlocks) {
    Bytes block = Block({u"one", u"", u"three"});
    struct Row {
        unsigned index;
        bool found;
        std::u16string text;
    } rows[] = {
        {0, true, u"one"}, {1, true, u""}, {2, true, u"three"}, {15, true, u""}, {16, false, u""},
    };
    for (const Row& row : rows) {
        std::u16string text = u"sentinel";
        EXPECT_EQ(FindStringInBlock(block, row.index, text), row.found) << "index " << row.index;
        EXPECT_EQ(text, row.text) << "index " << row.index;
    }

    // A length that runs past the end of the block, and a block that ends
    // before the string's length.
    Bytes overlong;
    Put16(overlong, 100);
    Put16(overlong, u'a');
    std::u16string text;
    EXPECT_FALSE(FindStringInBlock(overlong, 0, text));
    EXPECT_FALSE(FindStringInBlock(overlong, 1, text));
    EXPECT_FALSE(FindStringInBlock(Bytes(block.begin(), block.begin() + 9), 2, text));
    EXPECT_FALSE(FindStringInBlock({}, 0, text));
}

}  // namespace
