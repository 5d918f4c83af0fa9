// SPDX-License-Identifier: MIT
// CodeTable: the dictionary both engines keep.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "../src/compress/string_slots.h"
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
    // Each string extends the one before; the first a root (the end code, 257, is no prefix).
    for (unsigned code = 258; code < 4096; ++code)
        ASSERT_EQ(AddString(table, std::uint16_t(code == 258 ? 'A' : code - 1), std::uint8_t(code)),
                  code + 1);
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

// The compressor's loop keeps strings by label and adds them with the steps
// the contract is made of; both ways of adding must build one table.
TEST(CodeTable, CompressorStepsAndContractAgree) {
    for (int codeSize : {2, 8, 11}) {
        SCOPED_TRACE(codeSize);
        CodeTable* table = nullptr;
        ASSERT_TRUE(CreateTable(&table, codeSize, true));
        ResetTable(table);
        const unsigned roots = 1u << codeSize, bytes = codeSize < 8 ? roots : 256;
        std::mt19937 random{unsigned(codeSize)};
        std::map<std::pair<unsigned, unsigned>, unsigned> added;  // (prefix, byte) -> code
        while (table->nextCode < kTableSize) {
            const unsigned prefix = random() % 3 == 0
                                        ? random() % roots
                                        : FirstStringCode(codeSize) +
                                              random() % (table->nextCode - FirstStringCode(codeSize) + 1);
            if (prefix >= table->nextCode) continue;
            const unsigned byte = random() % bytes;
            if (added.count({prefix, byte}) != 0) continue;
            const unsigned code = table->nextCode;
            if (random() % 2 == 0) {
                ASSERT_EQ(AddString(table, std::uint16_t(prefix), std::uint8_t(byte)), code + 1);
            } else {
                // As the loop does: search from the first slot, place at the free one.
                const std::size_t first =
                    LargeSlots::FirstSlot(LabelOfCode<kLargeSlotBits>(table->buckets, codeSize, prefix),
                                          table->buckets->step[byte]);
                const SlotSearch search = SearchSlots<kLargeSlotBits>(table->buckets, first, byte);
                ASSERT_FALSE(search.found);
                PlaceString(table->buckets, search, code);
                ++table->nextCode;
            }
            added[{prefix, byte}] = code;
        }
        for (const auto& [string, code] : added) {
            ASSERT_EQ(FindString(table, std::uint16_t(string.first), std::uint8_t(string.second)), code);
            const std::size_t first =
                LargeSlots::FirstSlot(LabelOfCode<kLargeSlotBits>(table->buckets, codeSize, string.first),
                                      table->buckets->step[string.second]);
            const SlotSearch search = SearchSlots<kLargeSlotBits>(table->buckets, first, string.second);
            ASSERT_TRUE(search.found);
            EXPECT_EQ(SlotCode(search.value), code);
            EXPECT_EQ(search.slot, LabelOfCode<kLargeSlotBits>(table->buckets, codeSize, code));
        }
        for (int probe = 0; probe < 2000; ++probe) {
            const unsigned prefix = random() % kTableSize, byte = random() % bytes;
            if (prefix == ClearCode(codeSize) || prefix == EndCode(codeSize) ||
                added.count({prefix, byte}) != 0)
                continue;
            ASSERT_EQ(FindString(table, std::uint16_t(prefix), std::uint8_t(byte)), NoCode);
        }
        ReleaseTable(table);
    }
}

// A slot matches a search by the byte and the distance from the search's
// first slot, never by the prefix: strings whose searches start at the same
// slot must still be told apart, however long the run of taken slots.
TEST(CodeTable, StringsWithTheSameFirstSlotAreToldApart) {
    CodeTable* table = nullptr;
    ASSERT_TRUE(CreateTable(&table, 8, true));
    ResetTable(table);
    std::map<std::uint32_t, std::vector<std::pair<unsigned, unsigned>>> byFirstSlot;
    for (unsigned root = 0; root < 256; ++root)
        for (unsigned byte = 0; byte < 256; ++byte)
            byFirstSlot[LargeSlots::FirstSlot(LargeSlots::RootLabel(root), table->buckets->step[byte])]
                .push_back({root, byte});
    // From every first slot that at least three strings share, all but one
    // are added, until the table is full; the one left out shares its first
    // slot with the others.
    std::vector<std::pair<unsigned, unsigned>> added, left;
    for (const auto& [slot, strings] : byFirstSlot) {
        if (strings.size() < 3) continue;
        for (std::size_t i = 0; i + 1 < strings.size() && table->nextCode < kTableSize; ++i) {
            ASSERT_NE(AddString(table, std::uint16_t(strings[i].first), std::uint8_t(strings[i].second)),
                      NoCode);
            added.push_back(strings[i]);
        }
        left.push_back(strings.back());
    }
    ASSERT_EQ(table->nextCode, kTableSize);
    for (std::size_t i = 0; i < added.size(); ++i)
        ASSERT_EQ(FindString(table, std::uint16_t(added[i].first), std::uint8_t(added[i].second)), 258 + i);
    for (const auto& [root, byte] : left)
        ASSERT_EQ(FindString(table, std::uint16_t(root), std::uint8_t(byte)), NoCode);
    ReleaseTable(table);
}

// A reset frees the slots of a few strings one by one and those of many by
// clearing the block; either way the roots keep theirs and nothing else stays
// taken.
TEST(CodeTable, ResetFreesEveryStringSlotAndKeepsTheRoots) {
    for (int codeSize : {2, 8, 11}) {
        for (unsigned strings : {1u, 500u, 1500u, kTableSize - FirstStringCode(codeSize)}) {
            SCOPED_TRACE(testing::Message() << "codeSize " << codeSize << ", " << strings << " strings");
            CodeTable* table = nullptr;
            ASSERT_TRUE(CreateTable(&table, codeSize, true));
            ResetTable(table);
            const unsigned roots = 1u << codeSize, bytes = codeSize < 8 ? roots : 256;
            std::vector<std::pair<unsigned, unsigned>> added;
            for (unsigned code = FirstStringCode(codeSize); added.size() < strings; ++code) {
                const unsigned prefix =
                    code - FirstStringCode(codeSize) < roots ? code % roots : code - roots;
                added.push_back({prefix, code % bytes});
                ASSERT_EQ(AddString(table, std::uint16_t(prefix), std::uint8_t(code % bytes)), code + 1);
            }
            EXPECT_EQ(ResetTable(table), roots);
            EXPECT_EQ(table->nextCode, FirstStringCode(codeSize));
            unsigned taken = 0;
            for (unsigned slot = 0; slot < LargeSlots::kCount; ++slot)
                taken += table->buckets->slot[slot] != 0;
            EXPECT_EQ(taken, roots);
            for (unsigned root = 0; root < roots; ++root)
                ASSERT_EQ(table->buckets->slot[LargeSlots::RootLabel(root)], SlotOfCode(root));
            for (const auto& [prefix, byte] : added)
                ASSERT_EQ(FindString(table, std::uint16_t(prefix), std::uint8_t(byte)), NoCode);
            ReleaseTable(table);
        }
    }
}

TEST(CodeTable, DecoderEntriesKnowTheirStrings) {
    CodeTable* table = nullptr;
    ASSERT_TRUE(CreateTable(&table, 9, false));
    EXPECT_EQ(ResetTable(table), 512);
    EXPECT_EQ(table->entries[300].Suffix(), 300 & 0xFF);
    EXPECT_EQ(table->entries[300].Prefix(), NoCode);
    EXPECT_EQ(table->entries[300].Length(), 1u);
    AddString(table, 300, 0x41);
    AddString(table, 514, 0x42);
    EXPECT_EQ(table->entries[515].Prefix(), 514);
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
