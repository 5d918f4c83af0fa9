// SPDX-License-Identifier: MIT
// CodeTable: the dictionary both engines keep.
#include <gtest/gtest.h>

#include "../src/lzw/code_table.h"
#include "testkit/storage_probe.h"

namespace qarn::detail {
namespace {

class CodeTableTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateTable(&table, 8, GetParam()));
        EXPECT_EQ(ResetTable(table), 256);
    }
    void TearDown() override { ReleaseTable(table); }
    CodeTable* table = nullptr;
};

TEST_P(CodeTableTest, FillsUpToCode4095) {
    EXPECT_EQ(table->nextCode, 258);
    for (unsigned code = 258; code < 4096; ++code)
        ASSERT_EQ(AddString(table, std::uint16_t(code - 1), std::uint8_t(code)), code + 1);
    EXPECT_EQ(AddString(table, 7, 7), NoCode);
    EXPECT_EQ(AddString(table, 8, 8), NoCode);
    EXPECT_EQ(table->nextCode, 4096);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, CodeTableTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithBuckets" : "WithoutBuckets"; });

TEST(CodeTable, FindsWhatWasAddedInThisGenerationOnly) {
    CodeTable* table = nullptr;
    ASSERT_TRUE(CreateTable(&table, 8, true));
    ResetTable(table);
    for (unsigned byte = 0; byte < 256; ++byte)
        EXPECT_EQ(FindString(table, NoCode, std::uint8_t(byte)), byte);
    EXPECT_EQ(FindString(table, 65, 66), NoCode);

    // Every string of a full generation is found; prefixes are scattered
    // below each code so that many strings share buckets.
    auto prefixOf = [](unsigned code) {
        const unsigned prefix = code - 3 - code % 5;
        return std::uint16_t(prefix == 256 || prefix == 257 ? 65 : prefix);
    };
    for (unsigned code = 258; code < 4096; ++code) AddString(table, prefixOf(code), std::uint8_t(code));
    for (unsigned code = 258; code < 4096; ++code)
        ASSERT_EQ(FindString(table, prefixOf(code), std::uint8_t(code)), code);
    EXPECT_EQ(FindString(table, 4095, 0), NoCode);
    EXPECT_EQ(FindString(table, prefixOf(300), std::uint8_t(300 + 128)), NoCode);

    ResetTable(table);
    EXPECT_EQ(FindString(table, prefixOf(300), std::uint8_t(300)), NoCode);
    EXPECT_EQ(AddString(table, 65, 66), 259);
    EXPECT_EQ(FindString(table, 65, 66), 258);
    ReleaseTable(table);
}

TEST(CodeTable, DecoderEntriesKnowTheirStrings) {
    CodeTable* table = nullptr;
    ASSERT_TRUE(CreateTable(&table, 9, false));
    EXPECT_EQ(ResetTable(table), 512);
    EXPECT_EQ(table->entries[300].Suffix(), 300 & 0xFF);
    EXPECT_EQ(table->Prefixes()[300], NoCode);
    EXPECT_EQ(table->entries[300].Length(), 1u);
    AddString(table, 300, 0x41);
    AddString(table, 514, 0x42);
    EXPECT_EQ(table->Prefixes()[515], 514);
    EXPECT_EQ(table->entries[515].Suffix(), 0x42);
    EXPECT_EQ(table->entries[515].Length(), 3u);
    EXPECT_FALSE(table->entries[515].HasCopy());
    EXPECT_FALSE(table->entries[516].HasCopy());  // not defined yet
    ReleaseTable(table);
}

TEST(CodeTable, CreationFailureLeavesNothingAcquired) {
    for (int failing = 1; failing <= 2; ++failing) {
        qarn::test::StorageProbe::Reset();
        qarn::test::StorageProbe::FailAcquire(failing);
        CodeTable* table = nullptr;
        EXPECT_FALSE(CreateTable(&table, 8, true));
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(qarn::test::StorageProbe::Acquires(), qarn::test::StorageProbe::Releases());
    }
    qarn::test::StorageProbe::Reset();
}

}  // namespace
}  // namespace qarn::detail
