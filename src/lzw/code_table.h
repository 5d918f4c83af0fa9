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
//    8192 32-bit slots, each (key << 12) | code, 0 when empty. At most 4090
//    strings live in it, so a probe usually ends in the first slot. The key
//    (P ^ clearCode) << 8 | B is never 0, because no string has the clear code
//    as prefix, so an empty slot never matches.
//
//  * Without buckets (the decompressor), it holds an entry per code that the
//    decoder walks or copies from; it is never searched.
#pragma once

#include <cstdint>
#include <cstring>

#include "code_stream.h"

namespace qarn::detail {

struct CodeTableEntry {
    // Where this string last stood, whole, in the decoder's output buffer: a
    // byte offset, or negative when it never did or the buffer was handed
    // over since. Owned by the decoder; the table only stores it.
    std::int32_t origin;
    // The string without its last byte; NoCode for a root.
    std::uint16_t prefix;
    // Bytes in the string, 1 for a root.
    std::uint16_t length;
    // The string's last byte; a root's low 8 bits.
    std::uint8_t suffix;
};

struct CodeTable {
    std::uint8_t codeSize;
    // The code the next added string receives: 4096 when the table is full,
    // 0 until the first ResetTable.
    std::uint16_t nextCode;
    // Decoder entries, indexed by code, lying behind this header; null with buckets.
    CodeTableEntry* entries;
    // Compressor hash slots; null without buckets.
    std::uint32_t* buckets;
};

inline constexpr unsigned kBucketCount = 8192;
inline constexpr unsigned kBucketMask = kBucketCount - 1;

// Allocates a table (and with `withBuckets` its bucket block). Returns false,
// with nothing left allocated, when storage cannot be had.
bool CreateTable(CodeTable** table, int codeSize, bool withBuckets) noexcept;

// Starts a new generation: no string of two or more bytes is known. Returns the
// clear code.
std::uint16_t ResetTable(CodeTable* table) noexcept;

void ReleaseTable(CodeTable* table) noexcept;

// Where a string's search ended: its code, or NoCode and the empty slot where
// it belongs.
struct StringSlot {
    std::uint16_t code;
    std::uint32_t slot;
};

inline std::uint32_t StringKey(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    return std::uint32_t(prefix ^ ClearCode(table->codeSize)) << 8 | suffix;
}

inline std::uint32_t BucketOf(std::uint32_t key) { return (key * 0x9E3779B1u) >> 19; }

// Searches a table with buckets for prefix followed by suffix.
inline StringSlot ProbeString(const CodeTable* table, std::uint32_t key) {
    std::uint32_t slot = BucketOf(key);
    for (;;) {
        const std::uint32_t value = table->buckets[slot];
        if ((value >> 12) == key) return {std::uint16_t(value & 0xFFF), slot};
        if (value == 0) return {NoCode, slot};
        slot = (slot + 1) & kBucketMask;
    }
}

// The code of prefix followed by suffix, or NoCode when the table lacks it. A
// lone byte (prefix NoCode) is its own code.
inline std::uint16_t FindString(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (prefix == NoCode) return suffix;
    return ProbeString(table, StringKey(table, prefix, suffix)).code;
}

// Adds a string to a table with buckets at the slot its failed search ended in.
// The table must not be full.
inline void AddStringAt(CodeTable* table, std::uint32_t slot, std::uint32_t key) {
    table->buckets[slot] = key << 12 | table->nextCode;
    ++table->nextCode;
}

// Gives prefix followed by suffix the next free code. Returns the new nextCode,
// or NoCode when the table is full and nothing was added. In a table with
// buckets the string must not be in it yet.
inline std::uint16_t AddString(CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (table->nextCode == kTableSize) return NoCode;
    if (table->buckets != nullptr) {
        const std::uint32_t key = StringKey(table, prefix, suffix);
        AddStringAt(table, ProbeString(table, key).slot, key);
    } else {
        CodeTableEntry& entry = table->entries[table->nextCode];
        entry.origin = -1;
        entry.prefix = prefix;
        entry.length = std::uint16_t(table->entries[prefix].length + 1);
        entry.suffix = suffix;
        ++table->nextCode;
    }
    return table->nextCode;
}

}  // namespace qarn::detail
