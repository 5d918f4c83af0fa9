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
//    followed by byte B?". The bucket block is a hash table of string slots
//    (see StringSlots).
//
//  * Without buckets (the decompressor), it holds an entry per code that the
//    decoder copies from or walks; it is never searched.
//
// The contract is CreateTable, ResetTable, AddString, FindString and
// ReleaseTable, by code, for any caller; the tests hold both halves to it.
// The engines' hot paths run faster forms of their own over the same storage:
// the compressor keeps the string it has matched by its label and runs the
// steps AddString and FindString are made of itself (FirstSlot, SearchSlots,
// PlaceString, SlotCode), and tests/code_table_test.cpp runs those steps
// against the contract; the decoder builds and resets its entries itself
// (decompressor.cpp) and calls only CreateTable and ReleaseTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "code_stream.h"
#include "compiler.h"

namespace qarn::detail {

// One decoder entry in a 64-bit word, so that the hot loop moves it with one
// load or store. In the low 16 bits the length of the code's string (1 for a
// root, at most 4091) when it has a copy, kNoCopy and the length when it has
// none; in the next 16 the code's prefix (NoCode for a root), which walks
// follow; in the high 32 where a copy of the string starts, as an offset from
// the decoder's output window (negative offsets lie in front of it), or
// without a copy the string's last byte (its suffix), the string then being
// found through its prefix. An entry of zero, as a new table holds them, is a
// code not defined yet; the clear and end codes' entries stay zero. So the
// low 16 bits minus 1 are below the room the decoder has left (never more
// than kNoCopy - 1) exactly when the string has a copy and fits, the one test
// of its fast path. Origins are owned by the decoder; the table only stores
// them.
struct CodeTableEntry {
    std::uint64_t packed;

    static constexpr std::uint32_t kNoCopy = 0x8000;
    static constexpr int kPrefixShift = 16;
    static constexpr int kHighShift = 32;

    static constexpr CodeTableEntry Copy(std::int32_t origin, std::uint32_t length,
                                         std::uint32_t prefix = 0) {
        return {std::uint64_t(std::uint32_t(origin)) << kHighShift | std::uint64_t(prefix) << kPrefixShift |
                length};
    }
    static constexpr CodeTableEntry Uncopied(std::uint32_t length, std::uint32_t suffix,
                                             std::uint32_t prefix) {
        return {std::uint64_t(suffix & 0xFF) << kHighShift | std::uint64_t(prefix) << kPrefixShift | kNoCopy |
                length};
    }

    // The length when the string has a copy; kNoCopy or more without one, 0 for a code not defined.
    constexpr std::uint32_t CopyLength() const { return std::uint16_t(packed); }
    constexpr std::uint32_t Length() const { return std::uint32_t(packed) & 0xFFF; }
    constexpr bool HasCopy() const { return CopyLength() - 1 < kNoCopy - 1; }
    constexpr std::uint16_t Prefix() const { return std::uint16_t(packed >> kPrefixShift); }
    // Meaningful with a copy only.
    constexpr std::int32_t Origin() const { return std::int32_t(std::uint32_t(packed >> kHighShift)); }
    // Meaningful without a copy only.
    constexpr std::uint8_t Suffix() const { return std::uint8_t(packed >> kHighShift); }

    // The same string and prefix, with a copy at `origin`.
    constexpr CodeTableEntry CopiedAt(std::int32_t origin) const {
        return {(packed & (0xFFFFFFFF & ~std::uint64_t(kNoCopy))) | std::uint64_t(std::uint32_t(origin))
                                                                        << kHighShift};
    }
    // The same string and prefix without a copy; its last byte is `suffix`.
    constexpr CodeTableEntry Uncopied(std::uint32_t suffix) const {
        return Uncopied(Length(), suffix, Prefix());
    }
};

struct StringSlots;  // the bucket block, below

// Aligned so that the decoder's entries, which follow it in its block, are too.
struct alignas(8) CodeTable {
    std::uint8_t codeSize;
    // The code the next added string receives: 4096 when the table is full,
    // 0 until the first ResetTable.
    std::uint16_t nextCode;
    // Without buckets: an entry per code, lying behind this header; null with
    // buckets.
    CodeTableEntry* entries;
    // The compressor's string slots; null without buckets.
    StringSlots* buckets;
};

// A table without buckets holds one entry more than there are codes, where
// the decoder's additions go once the table is full.
inline constexpr unsigned kDecoderEntries = kTableSize + 1;

// Allocates a table (and with `withBuckets` its bucket block). Returns false,
// with nothing left allocated, when storage cannot be had.
bool CreateTable(CodeTable** table, int codeSize, bool withBuckets) noexcept;

// Starts a new generation: no string of two or more bytes is known. Returns the
// clear code.
std::uint16_t ResetTable(CodeTable* table) noexcept;

void ReleaseTable(CodeTable* table) noexcept;

// The bucket block: an open-addressed hash table of 32768 slots with linear
// probing. At most 4094 of them are taken (a slot for every root and for every
// string of a generation), an eighth, so a search nearly always ends at the
// first slot it looks at, found or free.
//
// Inside the block a string goes by its label: the index of the slot that
// holds it. A root's label is fixed (RootLabel) and its slot is marked taken
// for the table's life, so no string ever gets a root's label. The string
// "label L followed by byte B" is looked for from slot (3 * L + ByteStep(B))
// mod 32768 on. The compressor therefore knows the next byte's first slot from
// the index of the slot it stands on and the next byte alone, before that
// slot's contents have been loaded: each byte's search starts without waiting
// for the previous one's load.
//
// A slot holds a code (plus 1, so that 0 is a free slot); the code's key holds
// its last byte and how far its slot lies past its first slot. A slot found d
// steps into a search for (L, B) whose code's key holds B and d is the string
// sought, exactly: its first slot is this search's, and since 3 is invertible
// modulo 32768 that slot and B give back one label only. No prefix is stored
// or compared. Slots of 2 bytes keep the block, which every call acquires
// zero-filled, small; the keys, 4 bytes a code, a quarter the slots' size,
// are read only for a taken slot, so a search that meets a free first slot,
// the usual miss, is answered by one load.
//
// `label` keeps each string code's label, so that ResetTable empties only the
// slots the generation took (a call that codes 1 KiB empties none) and the
// searches by code know where a string stands.
inline constexpr unsigned kSlotBits = 15;
inline constexpr unsigned kSlotCount = 1u << kSlotBits;
inline constexpr unsigned kSlotMask = kSlotCount - 1;

struct StringSlots {
    std::uint16_t slot[kSlotCount];     // code + 1; 0 when free
    std::uint32_t key[kTableSize + 1];  // by code + 1; a root's and a free slot's match no search
    std::uint16_t label[kTableSize];    // valid for the string codes below nextCode
    // ByteStep of every byte, looked up beside the slots so that the loop
    // reaches both through one pointer; ready long before the previous search
    // ends.
    std::uint16_t step[256];
};

// A key: the byte in bits 0-7, the distance above (a first slot's key is the
// byte alone); no search's key is kNoKey.
inline constexpr std::uint32_t kKeyDistanceStep = 1u << 8;
inline constexpr std::uint32_t kNoKey = 0xFFFFFFFF;

constexpr std::uint32_t SlotOfCode(std::uint32_t code) { return code + 1; }
constexpr std::uint32_t SlotCode(std::size_t slotValue) { return std::uint32_t(slotValue - 1); }

// Roots' labels: a byte's root 128 slots from the next one's; the roots above
// 255 (codeSize 9 to 11), which no input byte stands for, just after them.
constexpr std::uint32_t RootLabel(std::uint32_t root) {
    return (root << (kSlotBits - 8) | root >> 8) & kSlotMask;
}

// The byte's share of a first slot (see StringSlots::step): a multiplicative
// hash of the byte alone, offset so that no byte's share is 0 (with byte 0 at
// 0, strings ending in 0 would crowd round the roots' slots).
constexpr std::uint16_t ByteStep(std::uint32_t byte) {
    return std::uint16_t(((byte * 0x2545F491u) ^ 0x6C8E9CF5u) >> (32 - kSlotBits));
}

// Where the search for `label` followed by a byte of step `step` starts. The
// factor 3 keeps strings of the same bytes in another order apart, which
// label + step does not. Slot indices and contents are kept at the pointer's
// width, so that the loop never widens them to index.
constexpr std::size_t FirstSlot(std::size_t label, std::size_t step) {
    return (label * 3 + step) & kSlotMask;
}

struct SlotSearch {
    bool found;
    std::size_t value;  // the string's slot (its code + 1), or 0 when the table lacks it
    std::size_t slot;   // its index, which is its label; or the free slot where it belongs
    std::uint32_t key;  // its byte and distance, as its code's key holds (or would hold) them
};

// The rest of a search whose first slot, `slot`, is taken by another string:
// linear probing on. Kept apart from the first slot's test, which the
// compressor's loop makes itself.
QARN_FORCE_INLINE SlotSearch ProbePastFirstSlot(const StringSlots* block, std::size_t slot,
                                                std::uint32_t byte) {
    std::uint32_t key = byte;
    std::size_t value;
    do {
        key += kKeyDistanceStep;
        slot = (slot + 1) & kSlotMask;
        value = block->slot[slot];
        if (block->key[value] == key) return {true, value, slot, key};
    } while (value != 0);
    return {false, 0, slot, key};
}

// Linear probing from `slot`, the first slot of the string sought, whose last
// byte is `byte`.
QARN_FORCE_INLINE SlotSearch SearchSlots(const StringSlots* block, std::size_t slot, std::uint32_t byte) {
    const std::size_t value = block->slot[slot];
    // A free first slot, the common miss, is told from the slot alone, one
    // load before the key could tell it: the loop's hardest branch resolves
    // sooner.
    if (value == 0) return {false, 0, slot, byte};
    if (block->key[value] == byte) [[likely]]
        return {true, value, slot, byte};
    return ProbePastFirstSlot(block, slot, byte);
}

// Gives the string that `search` did not find the code `code`.
QARN_FORCE_INLINE void PlaceString(StringSlots* block, const SlotSearch& search, std::uint32_t code) {
    block->slot[search.slot] = std::uint16_t(SlotOfCode(code));
    block->key[SlotOfCode(code)] = search.key;
    block->label[code] = std::uint16_t(search.slot);
}

inline std::uint32_t LabelOfCode(const CodeTable* table, std::uint16_t code) {
    if (code < ClearCode(table->codeSize)) return RootLabel(code);
    return table->buckets->label[code];
}

inline SlotSearch SearchString(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    return SearchSlots(table->buckets, FirstSlot(LabelOfCode(table, prefix), table->buckets->step[suffix]),
                       suffix);
}

// The code of prefix followed by suffix, or NoCode when the table lacks it. A
// lone byte (prefix NoCode) is its own code.
inline std::uint16_t FindString(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (prefix == NoCode) return suffix;
    const SlotSearch found = SearchString(table, prefix, suffix);
    if (!found.found) return NoCode;
    return std::uint16_t(SlotCode(found.value));
}

// Gives prefix followed by suffix the next free code. Returns the new nextCode,
// or NoCode when the table is full and nothing was added. In a table with
// buckets the string must not be in it yet.
inline std::uint16_t AddString(CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (table->nextCode == kTableSize) return NoCode;
    if (table->buckets != nullptr) {
        PlaceString(table->buckets, SearchString(table, prefix, suffix), table->nextCode);
    } else {
        table->entries[table->nextCode] =
            CodeTableEntry::Uncopied(table->entries[prefix].Length() + 1u, suffix, prefix);
    }
    return ++table->nextCode;
}

}  // namespace qarn::detail
