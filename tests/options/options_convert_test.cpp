// The conversions between the ANSI and the wide options record, in both forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "options/options.h"
#include "base/memory.h"
#include "tests/common/code_pages.h"
#include "tests/options/options_fixtures.h"
#ifndef _WIN32
#include "platform/win32/posix/test_hooks.h"
#endif

using namespace options_test;

namespace {

// Every byte of the ANSI code page but NUL.
std::string AllAnsiBytes() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += char(b);
    return bytes;
}

// The seven texts as stored by a plug-in-made record, "" for an absent one
// told apart by `present`.
template <typename Char>
std::vector<std::basic_string<Char>> RecordTexts(const void* record, std::vector<bool>* present = nullptr) {
    std::vector<std::basic_string<Char>> texts;
    if (present) present->clear();
    for (int f = 0; f < kOptionFieldCount; ++f) {
        const Char* text = FieldText<Char>(record, OptionField(f));
        texts.push_back(text ? text : std::basic_string<Char>());
        if (present) present->push_back(text != nullptr);
    }
    return texts;
}

TEST(ConvertOptions, NullInputGivesNullResultAndZero) {
    VIMMailOptionsW* wide = reinterpret_cast<VIMMailOptionsW*>(&wide);
    VIMMailOptions* ansi = reinterpret_cast<VIMMailOptions*>(&ansi);
    uint16_t size = 9;
    EXPECT_EQ(UXDDestinationOptionsA2W(nullptr, &wide, &size), UXD_OK);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(UXDW2ADestinationOptions(nullptr, &ansi, nullptr), UXD_OK);
    EXPECT_EQ(ansi, nullptr);
}

TEST(ConvertOptions, EmptyPointerRecordStaysEmpty) {
    VIMMailOptions empty{};
    empty.structSize = 60;
    VIMMailOptionsW* wide = nullptr;
    uint16_t size = 9;
    ASSERT_EQ(UXDA2WDestinationOptions(&empty, &wide, &size), UXD_OK);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(size, 0);
    unsigned char expected[60] = {60};
    EXPECT_EQ(std::memcmp(wide, expected, 60), 0);
    VIMMailOptions* back = nullptr;
    ASSERT_EQ(UXDDestinationOptionsW2A(wide, &back, &size), UXD_OK);
    EXPECT_EQ(std::memcmp(back, expected, 60), 0);
    UXDFreeDestinationOptions(0, wide);
    UXDFreeDestinationOptions(0, back);
}

TEST(ConvertOptions, The69ByteBlockBecomesThe76ByteWideBlockAndBack) {
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    VIMMailOptions* block = nullptr;
    ASSERT_EQ(UXDEncodeDestinationOptions(d.get(), &block, nullptr), UXD_OK);

    VIMMailOptionsW* wide = nullptr;
    uint16_t size = 0;
    ASSERT_EQ(UXDDestinationOptionsA2W(block, &wide, &size), UXD_OK);
    EXPECT_EQ(size, 76);
    EXPECT_EQ(wide->structSize, 60);
    EXPECT_EQ(wide->encodedSize, 76);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(wide);
    EXPECT_EQ(bytes[60] | bytes[61] << 8, 14);
    for (int i = 62; i < 76; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
    // To, Cc, Subject, Message, Bcc, login name, password: one wide NUL each.
    EXPECT_EQ(uint64_t(wide->toNames), 62u);
    EXPECT_EQ(uint64_t(wide->ccNames), 64u);
    EXPECT_EQ(uint64_t(wide->subject), 66u);
    EXPECT_EQ(uint64_t(wide->message), 68u);
    EXPECT_EQ(uint64_t(wide->bccNames), 70u);
    EXPECT_EQ(uint64_t(wide->userName), 72u);
    EXPECT_EQ(uint64_t(wide->password), 74u);

    // Back to ANSI, sized by what the texts take: the encoder's own block again.
    VIMMailOptions* back = nullptr;
    ASSERT_EQ(UXDDestinationOptionsW2A(wide, &back, &size), UXD_OK);
    EXPECT_EQ(size, 69);
    EXPECT_EQ(std::memcmp(back, block, 69), 0);
    UXDFreeDestinationOptions(0, block);
    UXDFreeDestinationOptions(0, wide);
    UXDFreeDestinationOptions(0, back);
}

TEST(ConvertOptions, EveryCharacterOfTheAnsiCodePageSurvivesTheRoundTrip) {
    const std::string all = AllAnsiBytes();
    std::vector<std::string> strings(kOptionFieldCount, all);
    std::vector<bool> present(kOptionFieldCount, true);
    strings[kCcField] = "";
    strings[kBccField] = "";
    present[kBccField] = false;
    FlatBlock flat(strings, present, 1);

    VIMMailOptions pointers{};
    pointers.structSize = 60;
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (present[f]) WriteField(&pointers, OptionField(f), reinterpret_cast<uintptr_t>(strings[f].c_str()));

    for (const VIMMailOptions* record : {flat.ansi(), static_cast<const VIMMailOptions*>(&pointers)}) {
        const char* form = record == flat.ansi() ? "flat" : "pointer";
        VIMMailOptionsW* wide = nullptr;
        ASSERT_EQ(UXDDestinationOptionsA2W(record, &wide, nullptr), UXD_OK) << form;
        std::vector<bool> widePresent;
        auto wideTexts = RecordTexts<WCHAR>(wide, &widePresent);
        EXPECT_EQ(widePresent, present) << form;
        EXPECT_EQ(wideTexts[kToField].size(), all.size()) << form << ": one character per byte";
        EXPECT_EQ(wideTexts[kToField][0x80 - 1], WCHAR(0x20AC)) << form;

        VIMMailOptions* back = nullptr;
        ASSERT_EQ(UXDDestinationOptionsW2A(wide, &back, nullptr), UXD_OK) << form;
        std::vector<bool> backPresent;
        auto backTexts = RecordTexts<char>(back, &backPresent);
        EXPECT_EQ(backPresent, present) << form;
        for (int f = 0; f < kOptionFieldCount; ++f) EXPECT_EQ(backTexts[f], strings[f]) << form << " field " << f;
        UXDFreeDestinationOptions(0, wide);
        UXDFreeDestinationOptions(0, back);
    }
}

TEST(ConvertOptions, WideBlockTooLargeFor16BitSizesIsRefused) {
    // 62 + 2 * count must fit the 16-bit size: a count of 32736 does, 32737 not.
    struct Row {
        size_t messageLength;  // plus its NUL: the whole count
        int32_t code;
    } rows[] = {{32735, UXD_OK}, {32736, UXD_INVALID_ARGUMENT}};
    for (const Row& row : rows) {
        SCOPED_TRACE("a message of " + std::to_string(row.messageLength) + " bytes");
        std::vector<std::string> strings(kOptionFieldCount);
        std::vector<bool> present(kOptionFieldCount, false);
        strings[kMessageField] = std::string(row.messageLength, 'm');
        present[kMessageField] = true;
        FlatBlock flat(strings, present, 1);
        VIMMailOptionsW* wide = reinterpret_cast<VIMMailOptionsW*>(&wide);
        uint16_t size = 1;
        EXPECT_EQ(UXDDestinationOptionsA2W(flat.ansi(), &wide, &size), row.code) << row.messageLength;
        if (row.code == UXD_OK) {
            ASSERT_NE(wide, nullptr);
            EXPECT_EQ(size, 62 + 2 * (row.messageLength + 1));
            EXPECT_EQ(RecordTexts<WCHAR>(wide)[kMessageField].size(), row.messageLength);
            UXDFreeDestinationOptions(0, wide);
        } else {
            EXPECT_EQ(wide, nullptr);
            EXPECT_EQ(size, 0);
        }
    }

    // The longest texts a destination takes make a 33 068-byte block: its wide
    // twin would need 66 074 bytes.
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    for (int f = 0; f < kOptionFieldCount; ++f) d->Text(OptionField(f)).Set(std::string(kFieldLimit[f], 'x').c_str());
    VIMMailOptions* block = nullptr;
    ASSERT_EQ(UXDEncodeDestinationOptions(d.get(), &block, nullptr), UXD_OK);
    VIMMailOptionsW* wide = reinterpret_cast<VIMMailOptionsW*>(&wide);
    EXPECT_EQ(UXDDestinationOptionsA2W(block, &wide, nullptr), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(wide, nullptr);
    UXDFreeDestinationOptions(0, block);
}

TEST(ConvertOptions, MalformedFlatBlocksAreRefusedWithANullResult) {
    std::vector<MalformedRow> rows(std::begin(kMalformedRows), std::end(kMalformedRows));
    for (size_t unit : {1, 2}) {
        std::vector<MalformedRow> all = rows;
        if (unit == 2) all.push_back({"wide string off a character boundary", [](FlatBlock& b) {
                                          b.SetField(kPasswordField, ReadField(b.bytes().data(), kPasswordField) + 1);
                                      }});
        for (const MalformedRow& row : all) {
            FlatBlock block = GoodBlock(unit);
            row.spoil(block);
            FailAllocationAt(0);
            int32_t code;
            void* result = &code;
            uint16_t size = 3;
            if (unit == 1)
                code = UXDDestinationOptionsA2W(block.ansi(), reinterpret_cast<VIMMailOptionsW**>(&result), &size);
            else
                code = UXDDestinationOptionsW2A(block.wide(), reinterpret_cast<VIMMailOptions**>(&result), &size);
            EXPECT_EQ(code, UXD_INVALID_ARGUMENT) << "unit " << unit << ": " << row.what;
            EXPECT_EQ(result, nullptr) << row.what;
            EXPECT_EQ(size, 0) << row.what;
            // At most the private copy, and nothing is left of it.
            EXPECT_LE(AllocationsCounted(), 1) << row.what;
        }
        FlatBlock good = GoodBlock(unit);
        void* result = nullptr;
        int32_t code = unit == 1 ? UXDDestinationOptionsA2W(good.ansi(), reinterpret_cast<VIMMailOptionsW**>(&result), nullptr)
                                 : UXDDestinationOptionsW2A(good.wide(), reinterpret_cast<VIMMailOptions**>(&result), nullptr);
        EXPECT_EQ(code, UXD_OK) << "the unspoilt block, unit " << unit;
        UXDFreeDestinationOptions(0, result);
    }
}

TEST(ConvertOptions, ShortPointerRecordConvertsOnlyTheFieldsItCovers) {
    const char* to = "to";
    const char* cc = "cc";
    VIMMailOptions record{};
    record.toNames = reinterpret_cast<uintptr_t>(to);
    record.ccNames = reinterpret_cast<uintptr_t>(cc);
    // The Bcc field is cut by the size: what lies there is not an address.
    record.bccNames = 0xDEADBEEFDEADBEEFull;
    record.structSize = 20;
    VIMMailOptionsW* wide = nullptr;
    ASSERT_EQ(UXDDestinationOptionsA2W(&record, &wide, nullptr), UXD_OK);
    auto texts = RecordTexts<WCHAR>(wide);
    EXPECT_EQ(texts[kToField], Widen("to"));
    EXPECT_EQ(texts[kCcField], Widen("cc"));
    EXPECT_EQ(uint64_t(wide->bccNames), 0u);
    EXPECT_EQ(wide->structSize, 60);
    UXDFreeDestinationOptions(0, wide);
}

TEST(ConvertOptions, FailedAllocationsReturn2AndLeaveNothingBehind) {
    FlatBlock flatAnsi = GoodBlock(1);
    FlatBlock flatWide = GoodBlock(2);
    const char* texts[] = {"to", "cc", "bcc", "subj", "msg", "user", "pw"};
    VIMMailOptions pointers{};
    pointers.structSize = 60;
    for (int f = 0; f < kOptionFieldCount; ++f) WriteField(&pointers, OptionField(f), reinterpret_cast<uintptr_t>(texts[f]));
    VIMMailOptionsW* widePointers = nullptr;
    ASSERT_EQ(UXDDestinationOptionsA2W(&pointers, &widePointers, nullptr), UXD_OK);

    struct Row {
        const char* what;
        const void* input;
        bool toWide;
        long allocations;  // the private copy and the block, or the record and seven texts
    } rows[] = {
        {"flat A2W", flatAnsi.ansi(), true, 2},
        {"flat W2A", flatWide.wide(), false, 2},
        {"pointer A2W", &pointers, true, 8},
        {"pointer W2A", widePointers, false, 8},
    };
    for (const Row& row : rows) {
        for (long failAt = 1; failAt <= row.allocations + 1; ++failAt) {
            FailAllocationAt(failAt);
            void* result = &failAt;
            int32_t code = row.toWide ? UXDDestinationOptionsA2W(static_cast<const VIMMailOptions*>(row.input),
                                                                 reinterpret_cast<VIMMailOptionsW**>(&result), nullptr)
                                      : UXDDestinationOptionsW2A(static_cast<const VIMMailOptionsW*>(row.input),
                                                                 reinterpret_cast<VIMMailOptions**>(&result), nullptr);
            if (failAt <= row.allocations) {
                EXPECT_EQ(code, UXD_OUT_OF_MEMORY) << row.what << ", allocation " << failAt;
                EXPECT_EQ(result, nullptr) << row.what << ", allocation " << failAt;
            } else {
                EXPECT_EQ(code, UXD_OK) << row.what << ": every allocation made";
                UXDFreeDestinationOptions(0, result);
            }
        }
    }
    FailAllocationAt(0);
    UXDFreeDestinationOptions(0, widePointers);
}

// A wide text the ANSI code page cannot hold is refused with 5 and no record,
// in either form, never handed back with a best-fit or default character.
struct WideToAnsiRow {
    UINT codePage;
    const char16_t* text;
    const char* ansi;  // null: refused
};

const std::vector<WideToAnsiRow> kWideToAnsiRows = {
    {1252, u"M\u00fcller; Gr\u00f6\u00dfe \u20ac", "M\xfcller; Gr\xf6\xdf" "e \x80"},
    {1252, u"\u0141ukasz Nowak;\u4e2d\u6587 Name", nullptr},  // best fit "Lukasz", default "??"
    {1252, u"\u041f\u0430\u0440\u043e\u043b\u044c", nullptr},  // a Cyrillic password
    {1252, u"\u0100", nullptr},                                  // best fit "A"
    {932, u"\u8868.csv \u30bd\u30d5\u30c8", "\x95\x5c.csv \x83\x5c\x83t\x83g"},
    {932, u"\u0141ukasz", nullptr},
    {932, u"C:\u00a5Out", nullptr},  // the yen sign's best fit is 0x5C, a path separator
    {932, u"\u0e01", nullptr},
    {936, u"\u4e2d\u6587 Name", "\xd6\xd0\xce\xc4 Name"},
    {936, u"\u0141ukasz", nullptr},
    {949, u"\ud55c\uad6d \u0141ukasz", "\xc7\xd1\xb1\xb9 \xa8\xa9ukasz"},
    {949, u"\u0e01", nullptr},
    {950, u"\u4e2d\u6587 \u80fd\u529b", "\xa4\xa4\xa4\xe5 \xaf\xe0\xa4O"},
    {950, u"\u0141ukasz", nullptr},
    {1250, u"\u0141ukasz Nowak", "\xa3ukasz Nowak"},
    {1250, u"\u4e2d\u6587", nullptr},
    {1251, u"\u041f\u0430\u0440\u043e\u043b\u044c", "\xcf\xe0\xf0\xee\xeb\xfc"},
    {1251, u"\u0141ukasz", nullptr},
    {CP_UTF8, u"\u4e2d\u6587 \u0141", "\xe4\xb8\xad\xe6\x96\x87 \xc5\x81"},
    {CP_UTF8, u"ab\xd800", nullptr},  // a lone surrogate
};

class WideToAnsiCodePage : public testing_support::CodePageTest<> {};

TEST_P(WideToAnsiCodePage, ATextTheCodePageCannotHoldIsRefused) {
    const std::vector<WideToAnsiRow> rows = RowsOfThisCodePage(kWideToAnsiRows);
    for (size_t i = 0; i < rows.size(); ++i) {
        const WideToAnsiRow& row = rows[i];
        const WideText text(reinterpret_cast<const WCHAR*>(row.text));
        const std::string where = "row " + std::to_string(i) + " of the code page";
        // The text in every field of a flat block, and as the password of a pointer record.
        FlatBlock flat(std::vector<std::string>(kOptionFieldCount, WideBytes(text)),
                       std::vector<bool>(kOptionFieldCount, true), 2);
        VIMMailOptionsW pointers{};
        pointers.structSize = 60;
        WriteField(&pointers, kToField, reinterpret_cast<uintptr_t>(WSTR("to")));
        WriteField(&pointers, kPasswordField, reinterpret_cast<uintptr_t>(text.c_str()));
        for (const VIMMailOptionsW* record : {flat.wide(), static_cast<const VIMMailOptionsW*>(&pointers)}) {
            const bool isFlat = record == flat.wide();
            VIMMailOptions* ansi = reinterpret_cast<VIMMailOptions*>(&ansi);
            uint16_t size = 1;
            int32_t code = UXDDestinationOptionsW2A(record, &ansi, &size);
            if (!row.ansi) {
                EXPECT_EQ(code, UXD_INVALID_ARGUMENT) << where << (isFlat ? " flat" : " pointer");
                EXPECT_EQ(ansi, nullptr) << where;
                EXPECT_EQ(size, 0) << where;
                continue;
            }
            ASSERT_EQ(code, UXD_OK) << where;
            EXPECT_EQ(RecordTexts<char>(ansi)[kPasswordField], row.ansi) << where;
            if (isFlat) {
                EXPECT_EQ(RecordTexts<char>(ansi)[kBccField], row.ansi) << where;
            }
            UXDFreeDestinationOptions(0, ansi);
        }
    }
}

INSTANTIATE_CODE_PAGE_TESTS(WideToAnsiCodePage, testing_support::AllCodePages);

#ifndef _WIN32
// Windows allows UTF-8 as the ANSI code page; a character then takes up to
// three bytes for one wide character. Natively the layer can be switched to it.
class Utf8AnsiCodePage : public ::testing::Test {
protected:
    void SetUp() override { Win32SetAnsiCodePage(CP_UTF8); }
    void TearDown() override { Win32SetAnsiCodePage(1252); }
};

TEST_F(Utf8AnsiCodePage, WideToAnsiSizesEveryTextByItsBytes) {
    // Euro signs: three UTF-8 bytes per wide character, more than two.
    const WideText euros(100, WCHAR(0x20AC));
    std::string utf8;
    for (int i = 0; i < 100; ++i) utf8 += "\xE2\x82\xAC";

    std::vector<std::string> strings(kOptionFieldCount, WideBytes(euros));
    FlatBlock flat(strings, std::vector<bool>(kOptionFieldCount, true), 2);
    VIMMailOptions* ansi = nullptr;
    uint16_t size = 0;
    ASSERT_EQ(UXDDestinationOptionsW2A(flat.wide(), &ansi, &size), UXD_OK);
    EXPECT_EQ(size, 62 + 7 * (utf8.size() + 1));
    for (const std::string& text : RecordTexts<char>(ansi)) EXPECT_EQ(text, utf8);

    VIMMailOptionsW pointers{};
    pointers.structSize = 60;
    WriteField(&pointers, kMessageField, reinterpret_cast<uintptr_t>(euros.c_str()));
    VIMMailOptions* fromPointers = nullptr;
    ASSERT_EQ(UXDDestinationOptionsW2A(&pointers, &fromPointers, nullptr), UXD_OK);
    EXPECT_EQ(RecordTexts<char>(fromPointers)[kMessageField], utf8);

    // And back: fewer wide characters than bytes.
    VIMMailOptionsW* wide = nullptr;
    ASSERT_EQ(UXDDestinationOptionsA2W(ansi, &wide, &size), UXD_OK);
    EXPECT_EQ(size, 62 + 7 * 2 * (euros.size() + 1));
    EXPECT_EQ(RecordTexts<WCHAR>(wide)[kBccField], euros);
    UXDFreeDestinationOptions(0, ansi);
    UXDFreeDestinationOptions(0, fromPointers);
    UXDFreeDestinationOptions(0, wide);
}

TEST_F(Utf8AnsiCodePage, AnsiBlockThatWouldOutgrowItsSizesIsRefused) {
    // Euro signs of three bytes each: 21 824 of them and their NUL make 65 473
    // bytes of strings, the largest block (65 535 bytes); one more does not fit.
    struct Row {
        size_t characters;
        int32_t code;
    } rows[] = {{21824, UXD_OK}, {21825, UXD_INVALID_ARGUMENT}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.characters) + " euro signs");
        std::vector<std::string> strings(kOptionFieldCount);
        std::vector<bool> present(kOptionFieldCount, false);
        strings[kMessageField] = WideBytes(WideText(row.characters, WCHAR(0x20AC)));
        present[kMessageField] = true;
        FlatBlock flat(strings, present, 2);
        VIMMailOptions* ansi = reinterpret_cast<VIMMailOptions*>(&ansi);
        uint16_t size = 1;
        EXPECT_EQ(UXDDestinationOptionsW2A(flat.wide(), &ansi, &size), row.code) << row.characters;
        if (row.code == UXD_OK) {
            EXPECT_EQ(size, 65535);
            UXDFreeDestinationOptions(0, ansi);
        } else {
            EXPECT_EQ(ansi, nullptr);
            EXPECT_EQ(size, 0);
        }
    }
}
#endif

}  // namespace
