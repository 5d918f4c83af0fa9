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
//    decoder copies from or walks; it is never searched.
//
// The contract is CreateTable, ResetTable, AddString, FindString and
// ReleaseTable; the tests hold both halves to it. The engines' hot paths run
// faster forms of their own over the same storage: the compressor probes the
// slots with ProbeSlots and BucketOf, the decoder builds and resets its
// entries itself (decompressor.cpp) and calls only CreateTable and
// ReleaseTable.
#pragma once

#include <cstdint>
#include <cstring>

#include "code_stream.h"
#include "compiler.h"

namespace qarn::detail {

// One decoder entry in a 64-bit word, so that the hot loop moves it with one
// load or store. With a copy: in the low 32 bits the length of the code's
// string (1 for a root, at most 4091), in the high 32 where a copy of the
// string starts, as an offset from the decoder's output window (negative
// offsets lie in front of it). Without one: kNoCopy, the length and the
// string's last byte (its suffix) in the low 32 bits; the string is then
// found through its prefix. An entry of zero, as a new table holds them, is a
// code not defined yet; the clear and end codes' entries stay zero. So the low
// 32 bits minus 1 are below the room the decoder has left exactly when the
// string has a copy and fits, the one test of its fast path. Origins are
// owned by the decoder; the table only stores them.
struct CodeTableEntry {
    std::uint64_t packed;

    static constexpr std::uint32_t kNoCopy = 0x80000000;
    static constexpr int kSuffixShift = 12;
    static constexpr int kOriginShift = 32;

    static constexpr CodeTableEntry Copy(std::int32_t origin, std::uint32_t length) {
        return {std::uint64_t(std::uint32_t(origin)) << kOriginShift | length};
    }
    static constexpr CodeTableEntry Uncopied(std::uint32_t length, std::uint32_t suffix) {
        return {kNoCopy | (suffix & 0xFF) << kSuffixShift | length};
    }

    // The length when the string has a copy; kNoCopy or more without one, 0 for a code not defined.
    constexpr std::uint32_t CopyLength() const { return std::uint32_t(packed); }
    constexpr std::uint32_t Length() const { return std::uint32_t(packed) & 0xFFF; }
    constexpr bool HasCopy() const { return CopyLength() - 1 < kNoCopy - 1; }
    // Meaningful with a copy only.
    constexpr std::int32_t Origin() const { return std::int32_t(std::uint32_t(packed >> kOriginShift)); }
    // Meaningful without a copy only.
    constexpr std::uint8_t Suffix() const { return std::uint8_t(packed >> kSuffixShift); }
};

// Aligned so that the decoder's entries, which follow it in its block, are too.
struct alignas(8) CodeTable {
    std::uint8_t codeSize;
    // The code the next added string receives: 4096 when the table is full,
    // 0 until the first ResetTable.
    std::uint16_t nextCode;
    // Without buckets: an entry per code, lying behind this header, followed
    // by each code's prefix (Prefixes); null with buckets. A root's prefix is
    // NoCode.
    CodeTableEntry* entries;
    // Compressor hash slots; null without buckets.
    std::uint32_t* buckets;

    std::uint16_t* Prefixes() const;
};

// A table without buckets holds one entry more than there are codes, where
// the decoder's additions go once the table is full.
inline constexpr unsigned kDecoderEntries = kTableSize + 1;

inline std::uint16_t* CodeTable::Prefixes() const {
    return reinterpret_cast<std::uint16_t*>(entries + kDecoderEntries);
}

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
            CodeTableEntry::Uncopied(table->entries[prefix].Length() + 1u, suffix);
        table->Prefixes()[table->nextCode] = prefix;
    }
    return ++table->nextCode;
}

}  // namespace qarn::detail
