// SPDX-License-Identifier: MIT
#include "code_table.h"

#include <new>

#include "../interface/storage.h"

namespace qarn::detail {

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
        for (std::uint32_t root = 0; root < ClearCode(codeSize); ++root) {
            strings->slot[RootLabel(root)] = std::uint16_t(SlotOfCode(root));
            strings->key[SlotOfCode(root)] = kNoKey;
        }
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
    // table (nextCode 0) has none to give back.
    if (table->buckets != nullptr)
        for (unsigned code = FirstStringCode(table->codeSize); code < table->nextCode; ++code)
            table->buckets->slot[table->buckets->label[code]] = 0;
    table->nextCode = FirstStringCode(table->codeSize);
    return ClearCode(table->codeSize);
}

void ReleaseTable(CodeTable* table) noexcept {
    if (table == nullptr) return;
    ReleaseStorage(table->buckets);
    ReleaseStorage(table);
}

}  // namespace qarn::detail
