// SPDX-License-Identifier: MIT
#include "code_table.h"

#include <new>

#include "../interface/storage.h"

namespace qarn::detail {

bool CreateTable(CodeTable** table, int codeSize, bool withBuckets) noexcept {
    const std::size_t entryBytes = kDecoderEntries * (sizeof(CodeTableEntry) + sizeof(std::uint16_t));
    void* block = AcquireStorage(sizeof(CodeTable) + (withBuckets ? 0 : entryBytes));
    if (block == nullptr) return false;

    // The block is zero-filled: nextCode is 0, the bucket slots are empty and
    // every decoder entry is a code not defined yet.
    auto* created = new (block) CodeTable{};
    created->codeSize = std::uint8_t(codeSize);
    if (withBuckets) {
        created->buckets = static_cast<std::uint32_t*>(AcquireStorage(kBucketCount * sizeof(std::uint32_t)));
        if (created->buckets == nullptr) {
            ReleaseStorage(block);
            return false;
        }
    } else {
        created->entries = reinterpret_cast<CodeTableEntry*>(created + 1);
        for (unsigned code = 0; code < ClearCode(codeSize); ++code) {
            created->entries[code] = CodeTableEntry::Uncopied(1, code);
            created->Prefixes()[code] = NoCode;
        }
    }
    *table = created;
    return true;
}

std::uint16_t ResetTable(CodeTable* table) noexcept {
    // Slots are filled only by additions, so a generation that added nothing
    // (and a new table) has no slot to empty.
    if (table->buckets != nullptr && table->nextCode > FirstStringCode(table->codeSize))
        std::memset(table->buckets, 0, kBucketCount * sizeof(std::uint32_t));
    table->nextCode = FirstStringCode(table->codeSize);
    return ClearCode(table->codeSize);
}

void ReleaseTable(CodeTable* table) noexcept {
    if (table == nullptr) return;
    ReleaseStorage(table->buckets);
    ReleaseStorage(table);
}

}  // namespace qarn::detail
