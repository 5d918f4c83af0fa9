// SPDX-License-Identifier: MIT
#include "code_table.h"

#include <cstring>
#include <new>

#include "../compress/string_slots.h"
#include "../interface/storage.h"

namespace qarn::detail {

// Storage comes first and *table is written last, so a failed call leaves the caller's pointer as
// it was. nextCode stays 0, a root's code, so ResetTable must run before the first AddString.
bool CreateTable(CodeTable** table, int codeSize, bool withBuckets) noexcept {
    const std::size_t entryBytes = kDecoderEntries * sizeof(CodeTableEntry);
    // Without buckets the entries share the header's block, so releasing the table releases them
    // too.
    void* block = AcquireStorage(sizeof(CodeTable) + (withBuckets ? 0 : entryBytes));
    if (block == nullptr) return false;

    // The blocks are zero-filled: nextCode is 0 and every decoder entry is a
    // code not defined yet. The slots are built on storage of any contents.
    auto* created = new (block) CodeTable{};
    created->codeSize = std::uint8_t(codeSize);
    if (withBuckets) {
        created->buckets = static_cast<StringSlots*>(AcquireUnfilledStorage(sizeof(StringSlots)));
        if (created->buckets == nullptr) {
            ReleaseStorage(block);
            return false;
        }
        BuildSlots<kLargeSlotBits>(created->buckets, codeSize);
    } else {
        created->entries = reinterpret_cast<CodeTableEntry*>(created + 1);
        // Roots differ only in their high half: root 3 packs to 0x00000003FFFF8001, which is
        // suffix 3, prefix NoCode, kNoCopy and length 1.
        const std::uint64_t firstRoot = CodeTableEntry::Uncopied(1, 0, NoCode).packed;
        for (unsigned code = 0; code < ClearCode(codeSize); ++code)
            created->entries[code].packed = firstRoot | std::uint64_t(code & 0xFF)
                                                            << CodeTableEntry::kHighShift;
    }
    *table = created;
    return true;
}

// The slots are cleared while nextCode still tells how far the old generation reached. Entries
// keep their old contents until AddString overwrites them. For codeSize 2, nextCode becomes 6 and
// 4 is returned.
std::uint16_t ResetTable(CodeTable* table) noexcept {
    // A new table (nextCode 0) has no strings to give back.
    if (table->buckets != nullptr)
        ClearStrings<kLargeSlotBits>(table->buckets, table->codeSize, table->nextCode);
    table->nextCode = FirstStringCode(table->codeSize);
    return ClearCode(table->codeSize);
}

namespace {

// One search serves both callers: a lookup reads the code from its result, an addition hands the
// result to PlaceString.
SlotSearch SearchString(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    const StringSlots* const strings = table->buckets;
    const std::size_t label = LabelOfCode<kLargeSlotBits>(strings, table->codeSize, prefix);
    return SearchSlots<kLargeSlotBits>(strings, LargeSlots::FirstSlot(label, strings->step[suffix]), suffix);
}

}  // namespace

std::uint16_t FindStringInSlots(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) noexcept {
    const SlotSearch found = SearchString(table, prefix, suffix);
    return found.found ? std::uint16_t(SlotCode(found.value)) : NoCode;
}

// nextCode is stored but not advanced here; AddString increments it afterwards.
void AddStringToSlots(CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) noexcept {
    PlaceString(table->buckets, SearchString(table, prefix, suffix), table->nextCode);
}

void ReleaseTable(CodeTable* table) noexcept {
    if (table == nullptr) return;
    // The buckets go first, as their pointer lies in the table's own block.
    ReleaseStorage(table->buckets);
    ReleaseStorage(table);
}

}  // namespace qarn::detail
