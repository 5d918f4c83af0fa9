// SPDX-License-Identifier: MIT
// StringSlots: the encoder's dictionary, an open-addressed hash table that
// answers "which code has the string P followed by byte B?".
//
// A string goes by its label: the index of the slot that holds it. A root's
// label is fixed (RootLabel) and its slot is marked taken for as long as the
// table serves that codeSize, so no string ever gets a root's label. The
// string "label L followed by byte B" is looked for from slot
// (3 * L + ByteStep(B)) mod the slot count on, with linear probing. The
// encoder therefore knows the next byte's first slot from the index of the
// slot it stands on and the next byte alone, before that slot's contents have
// been loaded: each byte's search starts without waiting for the previous
// one's load.
//
// A slot holds a code plus 1, so that 0 is a free slot; the code's key holds
// its last byte and how far its slot lies past its first slot. A slot found d
// steps into a search for (L, B) whose code's key holds B and d is the string
// sought, exactly: its first slot is this search's, and since 3 is invertible
// modulo the slot count, that slot and B give back one label only. No prefix
// is stored or compared. The keys, 4 bytes a code, are read only for a taken
// slot, so a search that meets a free first slot, the usual miss, is answered
// by one load.
//
// The table comes in three sizes over the same block. The large one has 32768
// slots, of which a generation takes at most 4094 (a slot for every root and
// every string), an eighth: a search nearly always ends at the first slot it
// looks at. A short stream takes few strings, and clearing 64 KiB of free
// marks would cost it more than its coding: it starts in the tiny table (the
// first 1024 slots, room for kTinyTableInput bytes of input, a string for
// each at most) or the small one (the first 8192, kSmallTableInput bytes at
// the large table's odds). A stream that goes on moves its strings into the
// next table that has room (GrowSlots), at most twice. Only codeSize 8 and
// below use the tiny and small tables; more roots would crowd them.
//
// Every array but the slots is written before it is read: a key only for a
// code that a slot holds, a label only for a code the generation added. So a
// table is built (BuildSlots) on storage of any contents, and only the slots
// of the size in use are cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../lzw/code_stream.h"
#include "../lzw/compiler.h"

namespace qarn::detail {

inline constexpr unsigned kLargeSlotBits = 15;
inline constexpr unsigned kSmallSlotBits = 13;
inline constexpr unsigned kTinySlotBits = 10;

// How many bytes of input a stream may code in the small table: strings for
// all of them and the 256 roots fill under a sixth of its slots.
inline constexpr std::size_t kSmallTableInput = 1024;
// And in the tiny one, which they fill at most half: a search meets a taken
// slot more often, which a short call pays for less than the small table's
// 16 KiB of free marks (measured: 200 to 256 bytes 13 to 27 % faster than in
// the small table; 512 bytes of noise 10 % slower, so no more).
inline constexpr std::size_t kTinyTableInput = 256;

// How a table of 2^kBits slots places strings.
template <unsigned kBits>
struct SlotGeometry {
    static constexpr unsigned kCount = 1u << kBits;
    static constexpr std::size_t kMask = kCount - 1;
    // 3 * kInverseOf3 is 1 modulo every power of two up to 2^16.
    static constexpr std::size_t kInverseOf3 = 0xAAAB;

    // Roots' labels: a byte's root kCount / 256 slots from the next one's; the
    // roots above 255 (codeSize 9 to 11, large table only), which no input
    // byte stands for, just after them.
    static constexpr std::size_t RootLabel(std::uint32_t root) {
        return (root << (kBits - 8) | root >> 8) & kMask;
    }

    // The byte's share of a first slot: a multiplicative hash of the byte
    // alone, offset so that no byte's share is 0 (with byte 0 at 0, strings
    // ending in 0 would crowd round the roots' slots).
    static constexpr std::uint16_t ByteStep(std::uint32_t byte) {
        return std::uint16_t(((byte * 0x2545F491u) ^ 0x6C8E9CF5u) >> (32 - kBits));
    }

    // Where the search for `label` followed by a byte of step `step` starts.
    // The factor 3 keeps strings of the same bytes in another order apart,
    // which label + step does not. Slot indices and contents are kept at the
    // pointer's width, so that the loop never widens them to index.
    static constexpr std::size_t FirstSlot(std::size_t label, std::size_t step) {
        return (label * 3 + step) & kMask;
    }

    // The label that FirstSlot(label, step) came from.
    static constexpr std::size_t LabelOfFirstSlot(std::size_t first, std::size_t step) {
        return ((first - step) * kInverseOf3) & kMask;
    }
};

using LargeSlots = SlotGeometry<kLargeSlotBits>;
using SmallSlots = SlotGeometry<kSmallSlotBits>;
using TinySlots = SlotGeometry<kTinySlotBits>;

struct StringSlots {
    std::uint16_t slot[LargeSlots::kCount];  // code + 1; 0 when free
    std::uint32_t key[kTableSize + 1];       // by code + 1; a root's and a free slot's match no search
    std::uint16_t label[kTableSize];         // valid for the string codes below the next code
    // ByteStep of every byte for the size in use, looked up beside the slots
    // so that the loop reaches both through one pointer; ready long before
    // the previous search ends.
    std::uint16_t step[256];
};

// A key: the byte in bits 0-7, the distance above (a first slot's key is the
// byte alone); no search's key is kNoKey.
inline constexpr std::uint32_t kKeyDistanceStep = 1u << 8;
inline constexpr std::uint32_t kNoKey = 0xFFFFFFFF;

constexpr std::uint32_t SlotOfCode(std::uint32_t code) { return code + 1; }
constexpr std::uint32_t SlotCode(std::size_t slotValue) { return std::uint32_t(slotValue - 1); }

struct SlotSearch {
    bool found;
    std::size_t value;  // the string's slot (its code + 1), or 0 when the table lacks it
    std::size_t slot;   // its index, which is its label; or the free slot where it belongs
    std::uint32_t key;  // its byte and distance, as its code's key holds (or would hold) them
};

// The rest of a search whose first slot, `slot`, is taken by another string:
// linear probing on. Kept apart from the first slot's test, which the
// encoder's loop makes itself.
template <unsigned kBits>
QARN_FORCE_INLINE SlotSearch ProbePastFirstSlot(const StringSlots* block, std::size_t slot,
                                                std::uint32_t byte) {
    std::uint32_t key = byte;
    std::size_t value;
    do {
        key += kKeyDistanceStep;
        slot = (slot + 1) & SlotGeometry<kBits>::kMask;
        value = block->slot[slot];
        if (block->key[value] == key) return {true, value, slot, key};
    } while (value != 0);
    return {false, 0, slot, key};
}

// Linear probing from `slot`, the first slot of the string sought, whose last
// byte is `byte`.
template <unsigned kBits>
QARN_FORCE_INLINE SlotSearch SearchSlots(const StringSlots* block, std::size_t slot, std::uint32_t byte) {
    const std::size_t value = block->slot[slot];
    // A free first slot, the common miss, is told from the slot alone, one
    // load before the key could tell it: the loop's hardest branch resolves
    // sooner.
    if (value == 0) return {false, 0, slot, byte};
    if (block->key[value] == byte) [[likely]]
        return {true, value, slot, byte};
    return ProbePastFirstSlot<kBits>(block, slot, byte);
}

// Gives the string that `search` did not find the code `code`.
QARN_FORCE_INLINE void PlaceString(StringSlots* block, const SlotSearch& search, std::uint32_t code) {
    block->slot[search.slot] = std::uint16_t(SlotOfCode(code));
    block->key[SlotOfCode(code)] = search.key;
    block->label[code] = std::uint16_t(search.slot);
}

// Makes a table of 2^kBits slots for codeSize out of a block of any contents:
// only the roots are known.
template <unsigned kBits>
void BuildSlots(StringSlots* block, int codeSize) noexcept;

// Forgets the generation's strings (the string codes below nextCode); the
// roots keep their slots.
template <unsigned kBits>
void ClearStrings(StringSlots* block, int codeSize, unsigned nextCode) noexcept;

// Moves the strings (the string codes below nextCode) of a table of
// 2^kFromBits slots into a larger one of 2^kToBits, where each goes by a new
// label; the codes stay.
template <unsigned kFromBits, unsigned kToBits>
void GrowSlots(StringSlots* block, int codeSize, unsigned nextCode) noexcept;

// A large table with no strings, from one codeSize's roots to another's.
void MoveRoots(StringSlots* block, int fromCodeSize, int toCodeSize) noexcept;

// The label of `code`, a root or a string code below the next code.
template <unsigned kBits>
std::size_t LabelOfCode(const StringSlots* block, int codeSize, std::uint32_t code) {
    if (code < ClearCode(codeSize)) return SlotGeometry<kBits>::RootLabel(code);
    return block->label[code];
}

}  // namespace qarn::detail
