// The options record of a destination: encoding, decoding, freeing, and the
// copy of a record (either form, possibly from the host's storage) into a new
// destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "options/options.h"
#include "destination/destination.h"
#include "base/memory.h"
#include "tests/options/options_fixtures.h"

using namespace options_test;

namespace {

const char* kFieldName[kOptionFieldCount] = {"To", "Cc", "Bcc", "Subject", "Message", "login name", "password"};

// Seven different texts at their longest accepted lengths.
void LongestTexts(std::string (&texts)[kOptionFieldCount]) {
    for (int f = 0; f < kOptionFieldCount; ++f) {
        texts[f] = std::string(kFieldLimit[f], char('a' + f));
        texts[f][0] = char('A' + f);  // every text is told apart from its first byte
    }
}

void ExpectBuffers(VIMDestination& d, const std::string (&texts)[kOptionFieldCount], const char* what) {
    for (int f = 0; f < kOptionFieldCount; ++f)
        EXPECT_EQ(std::string(Buffer(d, OptionField(f))), texts[f]) << what << ": " << kFieldName[f];
}

TEST(EncodeOptions, SevenEmptyTextsMakeThe69ByteBlock) {
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    VIMMailOptions* block = nullptr;
    uint16_t size = 0;
    ASSERT_EQ(UXDEncodeDestinationOptions(d.get(), &block, &size), UXD_OK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 69);
    EXPECT_EQ(block->structSize, 60);
    EXPECT_EQ(block->encodedSize, 69);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
    EXPECT_EQ(bytes[60] | bytes[61] << 8, 7);
    for (int i = 62; i < 69; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(uint64_t(block->toNames), 62u);
    EXPECT_EQ(uint64_t(block->ccNames), 63u);
    EXPECT_EQ(uint64_t(block->subject), 64u);
    EXPECT_EQ(uint64_t(block->message), 65u);
    EXPECT_EQ(uint64_t(block->bccNames), 66u);
    EXPECT_EQ(uint64_t(block->userName), 67u);
    EXPECT_EQ(uint64_t(block->password), 68u);
    UXDFreeDestinationOptions(0, block);
}

TEST(EncodeOptions, StringsFollowInTheFlatOrder) {
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    const std::string texts[kOptionFieldCount] = {"to", "cc", "bcc", "subj", "msg", "user", "pw"};
    Fill(*d, texts);
    VIMMailOptions* block = nullptr;
    uint16_t size = 0;
    ASSERT_EQ(UXDEncodeDestinationOptions(d.get(), &block, &size), UXD_OK);
    // To, Cc, Subject, Message, Bcc, login name, password, each with its NUL.
    const char expected[] = "to\0cc\0subj\0msg\0bcc\0user\0pw";
    ASSERT_EQ(size, 62 + sizeof expected);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(block) + 62, expected, sizeof expected), 0);
    EXPECT_EQ(uint64_t(block->bccNames), 62u + 3 + 3 + 5 + 4);
    UXDFreeDestinationOptions(0, block);
}

TEST(EncodeOptions, BlockGivenBackFillsTheSameSevenBuffers) {
    std::string texts[kOptionFieldCount];
    LongestTexts(texts);
    auto source = MakeDestination();
    ASSERT_TRUE(source);
    Fill(*source, texts);

    VIMMailOptions* block = nullptr;
    ASSERT_EQ(UXDEncodeDestinationOptions(source.get(), &block, nullptr), UXD_OK);
    auto target = MakeDestination();
    ASSERT_TRUE(target);
    EXPECT_EQ(CopyDestinationOptions(target.get(), block), UXD_OK);
    ExpectBuffers(*target, texts, "flat");
    UXDFreeDestinationOptions(0, block);

    VIMMailOptions* record = nullptr;
    ASSERT_EQ(UXDDecodeDestinationOptions(source.get(), &record), UXD_OK);
    EXPECT_EQ(record->structSize, 60);
    EXPECT_EQ(record->encodedSize, 0);
    auto fromPointers = MakeDestination();
    ASSERT_TRUE(fromPointers);
    EXPECT_EQ(CopyDestinationOptions(fromPointers.get(), record), UXD_OK);
    ExpectBuffers(*fromPointers, texts, "pointer");
    UXDFreeDestinationOptions(0, record);
}

TEST(EncodeOptions, UnallocatedBuffersTakeNoBytesAndKeepOffsetZero) {
    // A destination whose allocation stopped part way: only the subject and
    // the two credentials have their buffers.
    ExportJobInfo jobInfo{};
    jobInfo.structSize = sizeof jobInfo;
    auto d = std::make_unique<VIMDestination>(nullptr, &jobInfo);
    for (OptionField f : {kSubjectField, kUserNameField, kPasswordField}) ASSERT_EQ(d->Text(f).Allocate(), UXD_OK);
    d->subject.Set("only");
    VIMMailOptions* block = nullptr;
    uint16_t size = 0;
    ASSERT_EQ(UXDEncodeDestinationOptions(d.get(), &block, &size), UXD_OK);
    EXPECT_EQ(size, 62 + 5 + 1 + 1);
    EXPECT_EQ(uint64_t(block->toNames), 0u);
    EXPECT_EQ(uint64_t(block->ccNames), 0u);
    EXPECT_EQ(uint64_t(block->bccNames), 0u);
    EXPECT_EQ(uint64_t(block->message), 0u);
    EXPECT_EQ(uint64_t(block->subject), 62u);
    EXPECT_EQ(uint64_t(block->userName), 67u);
    EXPECT_EQ(uint64_t(block->password), 68u);
    UXDFreeDestinationOptions(0, block);

    VIMMailOptions* record = nullptr;
    ASSERT_EQ(UXDDecodeDestinationOptions(d.get(), &record), UXD_OK);
    EXPECT_EQ(uint64_t(record->toNames), 0u);
    EXPECT_STREQ(FieldText<char>(record, kSubjectField), "only");
    UXDFreeDestinationOptions(0, record);
}

TEST(EncodeOptions, NullHandlesAndOutputsAllocateNothing) {
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    VIMMailOptions* sentinel = reinterpret_cast<VIMMailOptions*>(&sentinel);
    VIMMailOptions* out = sentinel;
    uint16_t size = 77;
    FailAllocationAt(0);
    EXPECT_EQ(UXDEncodeDestinationOptions(nullptr, &out, &size), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0);
    out = sentinel;
    EXPECT_EQ(UXDDecodeDestinationOptions(nullptr, &out), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(UXDEncodeDestinationOptions(d.get(), nullptr, &size), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(UXDDecodeDestinationOptions(d.get(), nullptr), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(AllocationsCounted(), 0);
    EXPECT_EQ(UXDFreeDestinationOptions(0, nullptr), UXD_OK);
}

TEST(EncodeOptions, FailedAllocationsReturn2AndLeaveNothingBehind) {
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    const std::string texts[kOptionFieldCount] = {"to", "cc", "bcc", "subj", "msg", "user", "pw"};
    Fill(*d, texts);
    // Decoding allocates the record and seven copies; each can fail.
    for (long failAt = 1; failAt <= 8; ++failAt) {
        VIMMailOptions* record = reinterpret_cast<VIMMailOptions*>(&failAt);
        FailAllocationAt(failAt);
        EXPECT_EQ(UXDDecodeDestinationOptions(d.get(), &record), UXD_OUT_OF_MEMORY) << "allocation " << failAt;
        EXPECT_EQ(record, nullptr);
    }
    FailAllocationAt(1);
    VIMMailOptions* block = reinterpret_cast<VIMMailOptions*>(&block);
    uint16_t size = 5;
    EXPECT_EQ(UXDEncodeDestinationOptions(d.get(), &block, &size), UXD_OUT_OF_MEMORY);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
    FailAllocationAt(0);
}

// A pointer-form record made by the test, in memory from AllocateBytes as the
// plug-in's own records are.
VIMMailOptions* PointerRecord(const Texts& texts) {
    VIMMailOptions* record = static_cast<VIMMailOptions*>(AllocateBytes(sizeof(VIMMailOptions)));
    record->structSize = 60;
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (texts.field[f]) WriteField(record, OptionField(f), reinterpret_cast<uintptr_t>(CopyText(texts.field[f])));
    return record;
}

TEST(FreeOptions, FreesTheTextsOfAPointerRecordAndAFlatBlockWhole) {
    // Run under the leak checker natively: a text left behind is a leak; a flat
    // block whose offsets were taken for addresses would be a bad free.
    Texts some;
    some.field[kToField] = "to";
    some.field[kPasswordField] = "secret";
    EXPECT_EQ(UXDFreeDestinationOptions(0, PointerRecord(some)), UXD_OK);
    EXPECT_EQ(UXDFreeDestinationOptions(0, PointerRecord(Texts{})), UXD_OK);

    auto d = MakeDestination();
    ASSERT_TRUE(d);
    VIMMailOptions* block = nullptr;
    ASSERT_EQ(UXDEncodeDestinationOptions(d.get(), &block, nullptr), UXD_OK);
    EXPECT_EQ(UXDFreeDestinationOptions(0, block), UXD_OK);
}

struct LimitRow {
    OptionField field;
    size_t length;
    int32_t code;
};

const LimitRow kLimitRows[] = {
    {kToField, 1023, UXD_OK},           {kToField, 1024, UXD_INVALID_ARGUMENT},
    {kCcField, 1023, UXD_OK},           {kCcField, 1024, UXD_INVALID_ARGUMENT},
    {kBccField, 1023, UXD_OK},          {kBccField, 1024, UXD_INVALID_ARGUMENT},
    {kSubjectField, 1023, UXD_OK},      {kSubjectField, 1024, UXD_INVALID_ARGUMENT},
    {kMessageField, 28395, UXD_OK},     {kMessageField, 28396, UXD_INVALID_ARGUMENT},
    {kUserNameField, 256, UXD_OK},      {kUserNameField, 257, UXD_INVALID_ARGUMENT},
    {kPasswordField, 256, UXD_OK},      {kPasswordField, 257, UXD_INVALID_ARGUMENT},
};

TEST(CopyOptions, EachFieldTakesTextsUpToItsLimit) {
    for (const LimitRow& row : kLimitRows) {
        SCOPED_TRACE("field " + std::to_string(row.field) + ", " + std::to_string(row.length) + " bytes");
        std::string text(row.length, 'x');
        Texts texts;
        texts.field[kToField] = "first";  // copied only when the record is accepted
        texts.field[row.field] = text.c_str();
        std::vector<std::string> strings(kOptionFieldCount);
        std::vector<bool> present(kOptionFieldCount);
        for (int f = 0; f < kOptionFieldCount; ++f) {
            present[f] = texts.field[f] != nullptr;
            if (present[f]) strings[f] = texts.field[f];
        }
        FlatBlock flat(strings, present, 1);
        VIMMailOptions* pointers = PointerRecord(texts);
        const VIMMailOptions* forms[] = {pointers, flat.ansi()};
        for (const VIMMailOptions* record : forms) {
            const char* form = record == pointers ? "pointer" : "flat";
            auto d = MakeDestination();
            ASSERT_TRUE(d);
            EXPECT_EQ(CopyDestinationOptions(d.get(), record), row.code)
                << form << " " << kFieldName[row.field] << " of " << row.length;
            std::string expected = row.code == UXD_OK ? text : "";
            EXPECT_EQ(std::string(Buffer(*d, row.field)), expected) << form << " " << kFieldName[row.field];
            if (row.field != kToField) {
                EXPECT_STREQ(d->recipients[kToNames].text.Text(), row.code == UXD_OK ? "first" : "") << form << ": refused leaves all";
            }
        }
        UXDFreeDestinationOptions(0, pointers);
    }
}

TEST(CopyOptions, ShortPointerRecordIsRefused) {
    Texts none;
    VIMMailOptions* record = PointerRecord(none);
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    for (uint16_t size : {0, 2, 58, 59}) {
        record->structSize = size;
        EXPECT_EQ(CopyDestinationOptions(d.get(), record), UXD_INVALID_ARGUMENT) << "structSize " << size;
    }
    record->structSize = 60;
    EXPECT_EQ(CopyDestinationOptions(d.get(), record), UXD_OK);
    UXDFreeDestinationOptions(0, record);
}

TEST(CopyOptions, OpeningWithATextTooLongFailsBeforeTheMailSystem) {
    // The mail system is not configured: reaching it would fail differently.
    std::string to(1024, 'x');
    Texts texts;
    texts.field[kToField] = to.c_str();
    VIMMailOptions* record = PointerRecord(texts);
    ExportJobInfo jobInfo{};
    jobInfo.structSize = sizeof jobInfo;
    UXDHandle handle = &jobInfo;
    EXPECT_EQ(UXDInitExportDestination(nullptr, 0, record, &jobInfo, &handle, nullptr), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(handle, nullptr);
    UXDFreeDestinationOptions(0, record);
}

TEST(CopyOptions, MalformedFlatBlocksAreRefusedWithoutCopying) {
    {
        FlatBlock good = GoodBlock(1);
        auto d = MakeDestination();
        ASSERT_TRUE(d);
        ASSERT_EQ(CopyDestinationOptions(d.get(), good.ansi()), UXD_OK) << "the unspoilt block";
        EXPECT_STREQ(d->logon.password.Text(), "pw");
    }
    for (const MalformedRow& row : kMalformedRows) {
        SCOPED_TRACE(row.what);
        FlatBlock block = GoodBlock(1);
        row.spoil(block);
        auto d = MakeDestination();
        ASSERT_TRUE(d);
        FailAllocationAt(0);
        EXPECT_EQ(CopyDestinationOptions(d.get(), block.ansi()), UXD_INVALID_ARGUMENT) << row.what;
        EXPECT_EQ(AllocationsCounted(), 0) << row.what;
        for (int f = 0; f < kOptionFieldCount; ++f)
            EXPECT_STREQ(Buffer(*d, OptionField(f)), "") << row.what << ": " << kFieldName[f];
    }
}

TEST(CopyOptions, OnlyTheLow32BitsOfAnOffsetAreRead) {
    FlatBlock block = GoodBlock(1);
    uint32_t offset = uint32_t(ReadField(block.bytes().data(), kSubjectField));
    block.SetField(kSubjectField, 0xABCD000000000000ull | offset);
    auto d = MakeDestination();
    ASSERT_TRUE(d);
    EXPECT_EQ(CopyDestinationOptions(d.get(), block.ansi()), UXD_OK);
    EXPECT_STREQ(d->subject.Text(), "subj");
}

}  // namespace
