// SPDX-License-Identifier: MIT
#include "code_table.h"

#include <cstring>
#include <new>

#include "../interface/storage.h"

namespace qarn::detail {
namespace {

// From this many strings on, a reset clears the whole slot block (see ResetTable).
constexpr unsigned kStringsClearedBySweep = 1024;

// Marks every root's slot taken, by the root's code.
void TakeRootSlots(StringSlots* strings, int codeSize) {
    for (std::uint32_t root = 0; root < ClearCode(codeSize); ++root)
        strings->slot[RootLabel(root)] = std::uint16_t(SlotOfCode(root));
}

}  // namespace

bool CreateTable(CodeTable** table, int codeSize, bool withBuckets) noexcept {
    const std::size_t entryBytes = kDecoderEntries * sizeof(CodeTableEntry);
    void* block = AcquireStorage(sizeof(CodeTable) + (withBuckets ? 0 : entryBytes));
    if (block == nullptr) return false;

    // The blocks are zero-filled: nextCode is 0, every slot is free and every
    // decoder entry is a code not defined yet.
    auto* created = new (block) CodeTable{};
    created->codeSize = std::uint8_t(codeSize);
    if (withBuckets) {
        created->buckets = static_cast<StringSlots*>(AcquireStorage(sizeof(StringSlots)));
        if (created->buckets == nullptr) {
            ReleaseStorage(block);
            return false;
        }
        StringSlots* strings = created->buckets;
        strings->key[0] = kNoKey;
        TakeRootSlots(strings, codeSize);
        for (std::uint32_t root = 0; root < ClearCode(codeSize); ++root)
            strings->key[SlotOfCode(root)] = kNoKey;
        for (std::uint32_t byte = 0; byte < 256; ++byte) strings->step[byte] = ByteStep(byte);
    } else {
        created->entries = reinterpret_cast<CodeTableEntry*>(created + 1);
        const std::uint64_t firstRoot = CodeTableEntry::Uncopied(1, 0, NoCode).packed;
        for (unsigned code = 0; code < ClearCode(codeSize); ++code)
            created->entries[code].packed = firstRoot | std::uint64_t(code & 0xFF)
                                                            << CodeTableEntry::kHighShift;
    }
    *table = created;
    return true;
}

std::uint16_t ResetTable(CodeTable* table) noexcept {
    // Only the generation's strings took slots; the roots keep theirs. A new
    // table (nextCode 0) has none to give back. Many strings are given back
    // faster by clearing every slot and taking the roots' again: one store a
    // string to slots all over the block costs more than the sweep.
    StringSlots* const strings = table->buckets;
    const unsigned firstString = FirstStringCode(table->codeSize);
    if (strings != nullptr && table->nextCode > firstString) {
        if (table->nextCode - firstString >= kStringsClearedBySweep) {
            std::memset(strings->slot, 0, sizeof strings->slot);
            TakeRootSlots(strings, table->codeSize);
        } else {
            for (unsigned code = firstString; code < table->nextCode; ++code)
                strings->slot[strings->label[code]] = 0;
        }
    }
    table->nextCode = FirstStringCode(table->codeSize);
    return ClearCode(table->codeSize);
}

void ReleaseTable(CodeTable* table) noexcept {
    if (table == nullptr) return;
    ReleaseStorage(table->buckets);
    ReleaseStorage(table);
}

}  // namespace qarn::detail
