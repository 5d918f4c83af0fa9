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
//    (see StringSlots, in src/compress/string_slots.h).
//
//  * Without buckets (the decompressor), it holds an entry per code that the
//    decoder copies from or walks; it is never searched.
//
// The contract is CreateTable, ResetTable, AddString, FindString and
// ReleaseTable, by code, for any caller; the tests hold both halves to it.
// The engines' hot paths run faster forms of their own over the same storage:
// the compressor keeps the string it has matched by its label, runs the steps
// AddString and FindString are made of itself (FirstSlot, SearchSlots,
// PlaceString, SlotCode) and takes its slots inside a block of its own
// (EncoderCore), and tests/code_table_test.cpp runs those steps against the
// contract; the decoder builds and resets its entries itself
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

// With buckets: the code of prefix (a code below nextCode) followed by
// suffix, or NoCode when the table lacks it; and adding that string, which the
// table lacks, under nextCode.
std::uint16_t FindStringInSlots(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) noexcept;
void AddStringToSlots(CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) noexcept;

// The code of prefix followed by suffix, or NoCode when the table lacks it. A
// lone byte (prefix NoCode) is its own code.
inline std::uint16_t FindString(const CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (prefix == NoCode) return suffix;
    return FindStringInSlots(table, prefix, suffix);
}

// Gives prefix followed by suffix the next free code. Returns the new nextCode,
// or NoCode when the table is full and nothing was added. In a table with
// buckets the string must not be in it yet.
inline std::uint16_t AddString(CodeTable* table, std::uint16_t prefix, std::uint8_t suffix) {
    if (table->nextCode == kTableSize) return NoCode;
    if (table->buckets != nullptr) {
        AddStringToSlots(table, prefix, suffix);
    } else {
        table->entries[table->nextCode] =
            CodeTableEntry::Uncopied(table->entries[prefix].Length() + 1u, suffix, prefix);
    }
    return ++table->nextCode;
}

}  // namespace qarn::detail
