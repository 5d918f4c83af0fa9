// SPDX-License-Identifier: MIT
// CodeTable: the LZW dictionary, one per engine call.
//
// Both directions number strings the same way: the roots are the codes
// 0 .. 2^codeSize - 1, and every added string is an earlier code (its prefix)
// followed by one byte (its suffix), numbered from the first string code up.
// A generation runs from one ResetTable to the next; the table is full when
// nextCode reaches 4096.
//
// The two directions need different things from it, so a table holds one of
// two halves:
//
//  * With buckets (the compressor), it only answers "which code has prefix P
//    followed by byte B?". The bucket block is an open-addressed hash table of
//    16384 32-bit slots with linear probing. At most 4090 strings live in it,
//    a quarter of the slots, so a search nearly always ends at its first slot,
//    found or empty; the 64 KiB of slots still stay in the first cache levels.
//
//  * Without buckets (the decompressor), it holds an entry per code that the
//    decoder walks or copies from; it is never searched.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

#include "code_stream.h"
#include "compiler.h"

namespace qarn::detail {

// In front of its output block the decoder keeps the last 4096 bytes of the
// block it handed over before (when blocks are that large), so that strings
// there can still be copied, and in front of those a row of the 256 byte
// values, so that a root's string can be copied like any other.
inline constexpr std::int32_t kHistoryLength = 4096;
inline constexpr std::int32_t kRootRowLength = 256;
inline constexpr std::int32_t kRootRowOffset = -(kHistoryLength + kRootRowLength);
// Past any block's end, so that a string "copied from there" never fits
// before the decoder's position (see CodeTableEntry).
inline constexpr std::int32_t kNoOrigin = INT32_MAX;

// One decoder entry, packed in a 64-bit integer so that the hot loop moves it
// with one load or store: length in bits 0-11, prefix in 12-23, suffix in
// 24-31, origin in 32-63, so that the fields the loop reads most take one
// operation each and building a new entry needs only small constants.
//  * length: bytes in the string, 1 for a root, at most 4091.
//  * prefix: the string without its last byte; meaningless for a root, whose
//    length of 1 ends every walk.
//  * suffix: the string's last byte; a root's low 8 bits.
//  * origin: where a copy of the string starts, as an offset from the decoder's
//    output block: for a root, into the row of byte values; for a string,
//    where it last stood whole in the block or the history before it.
//    kNoOrigin when it never did or has left both. A copy is usable exactly when
//    origin + length does not pass the decoder's position in the block. Owned
//    by the decoder; the table only stores it.
struct CodeTableEntry {
    std::uint64_t packed;

    static constexpr int kPrefixShift = 12;
    static constexpr int kSuffixShift = 24;
    static constexpr int kOriginShift = 32;

    static constexpr CodeTableEntry Of(std::int32_t origin, std::uint32_t prefix, std::uint32_t length,
                                       std::uint32_t suffix = 0) {
        return {(length & 0xFFF) | (prefix & 0xFFF) << kPrefixShift | (suffix & 0xFF) << kSuffixShift |
                std::uint64_t(std::uint32_t(origin)) << kOriginShift};
    }
    constexpr std::uint16_t Length() const { return std::uint16_t(packed & 0xFFF); }
    constexpr std::uint16_t Prefix() const { return std::uint16_t(packed >> kPrefixShift & 0xFFF); }
    constexpr std::uint8_t Suffix() const { return std::uint8_t(packed >> kSuffixShift); }
    constexpr std::int32_t Origin() const { return std::int32_t(std::uint32_t(packed >> kOriginShift)); }
    constexpr void SetOrigin(std::int32_t origin) {
        packed = std::uint32_t(packed) | std::uint64_t(std::uint32_t(origin)) << kOriginShift;
    }
    constexpr void ClearOrigin() { SetOrigin(kNoOrigin); }

    // The entry that extends this one's string, which stands at `origin`, by
    // one byte; the byte is not set (see WithSuffix).
    constexpr CodeTableEntry Extended(std::uint32_t code, std::uint32_t origin) const {
        return {((packed & 0xFFF) + 1) | code << kPrefixShift | std::uint64_t(origin) << kOriginShift};
    }
    // This entry, whose suffix is not set yet, with `suffix`.
    constexpr CodeTableEntry WithSuffix(std::uint32_t suffix) const {
        return {packed | suffix << kSuffixShift};
    }
};

// The clear and end codes' entries: no copy, so that a decoder's fast path,
// which checks for one, passes them on untouched.
inline constexpr CodeTableEntry kControlEntry = CodeTableEntry::Of(kNoOrigin, 0, 0);

// Aligned so that the decoder's entries, which follow it in its block, are too.
struct alignas(8) CodeTable {
    std::uint8_t codeSize;
    // The code the next added string receives: 4096 when the table is full,
    // 0 until the first ResetTable.
    std::uint16_t nextCode;
    // Without buckets: an entry per code, lying behind this header. Null with buckets.
    CodeTableEntry* entries;
    // Compressor hash slots; null without buckets.
    std::uint32_t* buckets;
};

// A table without buckets holds one entry more than there are codes, where
// the decoder's additions go once the table is full.
inline constexpr unsigned kDecoderEntries = kTableSize + 1;

inline constexpr unsigned kBucketCount = 16384;
inline constexpr unsigned kBucketMask = kBucketCount - 1;

// Allocates a table (and with `withBuckets` its bucket block). Returns false,
// with nothing left allocated, when storage cannot be had.
bool CreateTable(CodeTable** table, int codeSize, bool withBuckets) noexcept;

// Starts a new generation: no string of two or more bytes is known. Returns the
// clear code.
std::uint16_t ResetTable(CodeTable* table) noexcept;

void ReleaseTable(CodeTable* table) noexcept;

// In the bucket block a code goes by its id, a permutation of the 4096 codes
// that scatters neighbouring codes over the slots and gives the clear code,
// which is never a prefix, the id 0.
inline constexpr std::uint32_t kIdMultiplier = 2531;  // odd: a bijection modulo 4096
inline constexpr std::uint32_t kIdInverse = 971;      // 2531 * 971 = 1 modulo 4096
inline std::uint32_t IdOfCode(std::uint32_t code, std::uint32_t clearCode) {
    return ((code ^ clearCode) * kIdMultiplier) & 0xFFF;
}
inline std::uint32_t CodeOfId(std::uint32_t id, std::uint32_t clearCode) {
    return ((id * kIdInverse) & 0xFFF) ^ clearCode;
}

// A slot holds (key << 12) | id, where id is the string's own and the key,
// prefixId << 8 | suffix, is never 0, so an empty slot (0) never matches.
inline std::uint32_t StringKey(std::uint32_t prefixId, std::uint32_t suffix) {
    return prefixId << 8 | suffix;
}

// The first slot to probe. The suffix's share is a multiplicative hash that the
// compressor computes while the previous byte's search is still running; the
// prefix's id, which that search yields as the low bits of the slot it found,
// only needs an XOR, so one byte's search waits on the previous one for a load
// and two ALU operations.
inline std::uint32_t SuffixHash(std::uint32_t suffix) { return (suffix * 0x9E3779B1u) >> 18; }
inline std::uint32_t BucketOf(std::uint32_t prefixId, std::uint32_t suffixHash) {
    return (prefixId ^ suffixHash) & kBucketMask;
}

// Where a search of the slots ended: the slot holding `key` (value non-zero),
// or the empty slot where it belongs (value 0).
struct SlotProbe {
    std::uint32_t value;
    std::uint32_t slot;
};

// Linear probing from `slot`. The key is tested first: a search usually ends
// at its first slot, found.
QARN_FORCE_INLINE SlotProbe ProbeSlots(const std::uint32_t* slots, std::uint32_t key, std::uint32_t slot) {
    for (;;) {
        const std::uint32_t value = slots[slot];
        if ((value >> 12) == key || value == 0) return {value, slot};
        slot = (slot + 1) & kBucketMask;
    }
}

// Where a string's search ended: its code, or NoCode and the empty slot where
// it belongs.
struct StringSlot {
    std::uint16_t code;
    std::uint32_t slot;
};

inline StringSlot ProbeString(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    const std::uint32_t clearCode = ClearCode(table->codeSize);
    const std::uint32_t prefixId = IdOfCode(prefix, clearCode);
    const SlotProbe probe =
        ProbeSlots(table->buckets, StringKey(prefixId, suffix), BucketOf(prefixId, SuffixHash(suffix)));
    if (probe.value == 0) return {NoCode, probe.slot};
    return {std::uint16_t(CodeOfId(probe.value & 0xFFF, clearCode)), probe.slot};
}

// The code of prefix followed by suffix, or NoCode when the table lacks it. A
// lone byte (prefix NoCode) is its own code.
inline std::uint16_t FindString(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (prefix == NoCode) return suffix;
    return ProbeString(table, prefix, suffix).code;
}

// Gives prefix followed by suffix the next free code. Returns the new nextCode,
// or NoCode when the table is full and nothing was added. In a table with
// buckets the string must not be in it yet.
inline std::uint16_t AddString(CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (table->nextCode == kTableSize) return NoCode;
    if (table->buckets != nullptr) {
        const std::uint32_t clearCode = ClearCode(table->codeSize);
        const std::uint32_t slot = ProbeString(table, prefix, suffix).slot;
        table->buckets[slot] =
            StringKey(IdOfCode(prefix, clearCode), suffix) << 12 | IdOfCode(table->nextCode, clearCode);
    } else {
        table->entries[table->nextCode] =
            table->entries[prefix].Extended(prefix, std::uint32_t(kNoOrigin)).WithSuffix(suffix);
    }
    return ++table->nextCode;
}

}  // namespace qarn::detail
