// SPDX-License-Identifier: MIT
// The encoder's step (Encode in encoder.h): greedy LZW over a slice of input.
//
// The string matched so far (its label) is extended byte by byte while the
// table knows the longer string; on a miss the string's code is written, the
// longer string is added, and the missing byte starts a new match. The width
// grows right after the string with code 2^width is added; when the table is
// full the next miss writes a clear code at 12 bits and starts a new
// generation. Miss holds those rules, for both loops below.
//
// Why it is fast: a byte's search starts at a slot computed from the index of
// the slot the previous search ended at and the byte alone (see StringSlots),
// so the loop runs ahead of its loads and waits on them only where a branch
// was mispredicted; a search nearly always ends at its first slot: free (a
// miss, where the string is added), known from one load of the slots, or
// found, confirmed by one more load from the keys beside them. The hit/miss
// branch therefore waits for one load. On 64-bit targets the next byte's step
// is read before that branch, so that the next search's first slot is known
// as soon as it is taken, after a hit or a miss. The loop runs over the
// caller's slice in place with its state in registers, copied in at the start
// of a step and back at every way out, and codes go out through a packer that
// does one store per code and is looked at once per miss.
#pragma once

#include "encoder.h"

namespace qarn::detail {

// QarnCompress tests its whole source before it codes (it must know whether a
// byte is no root before it writes into the destination), so the loops into
// its destination never test bytes.
template <typename Packer>
inline constexpr bool kMayMeetInvalidBytes = true;
template <>
inline constexpr bool kMayMeetInvalidBytes<DestinationPacker> = false;

// A destination that the stream outgrows ends the call: the loop that writes
// a miss's code first stops at once when it does not fit, and leaves nothing
// behind. A full block is emptied and the loop resumed, so the loop into one
// stops only between two bytes, its state kept.
template <typename Packer>
inline constexpr bool kFullEndsTheCall = false;
template <>
inline constexpr bool kFullEndsTheCall<DestinationPacker> = true;

// Where clear codes go is chosen (EncoderCore::keepFullTable) only
// for a stream into blocks: QarnLib's calls write level 0's.
template <typename Packer>
inline constexpr bool kTakesLevels = !kFullEndsTheCall<Packer>;

// Builds the stream's table once its first slice is known: the smallest that
// takes that slice, so that a short stream clears little.
void BuildTable(EncoderCore& core, std::size_t firstSliceLength);

// Moves the stream from the tiny or small table to the next one that takes a
// slice of sliceLength bytes more.
void GrowTable(EncoderCore& core, std::size_t sliceLength);

// The loop over the bytes from `position` to `end` (at least one) with a table
// of 2^kBits slots. kCheckBytes: the bytes are tested against the roots.
template <bool kReadAhead, unsigned kBits, bool kCheckBytes, typename Packer>
Step EncodeSlice(EncoderCore& core, const std::uint8_t*& position, const std::uint8_t* end,
                 Packer& packerState) {
    using Slots = SlotGeometry<kBits>;
    StringSlots* const strings = core.strings;
    const int codeSize = core.codeSize;
    const std::uint32_t clearCode = ClearCode(codeSize);
    const std::uint32_t firstInvalidByte = clearCode;
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize));

    Packer packer = packerState;
    std::uint32_t nextCode = core.nextCode;
    unsigned codeWidth = core.codeWidth;
    std::uint32_t widthLimit = core.widthLimit;
    std::size_t label = core.label;
    std::size_t matched = core.matched;
    const std::uint8_t* byte = position;
    const std::uint8_t* const lastByte = end - 1;

    auto leave = [&](Step step) {
        packerState = packer;
        core.nextCode = nextCode;
        core.codeWidth = std::uint8_t(codeWidth);
        core.widthLimit = widthLimit;
        core.label = label;
        core.matched = matched;
        position = byte;
        return step;
    };
    // A miss: `missed`, the matched string followed by `suffix`, is added
    // (or, with the table full, a clear code follows the matched string's
    // code and a new generation begins, unless the core keeps a full table),
    // `suffix` starts the next match and `startNext` is given its label; the
    // packer is paused where the core asks. The matched string's code goes out last
    // in the loop that reads ahead, once the next search's first slot is
    // known; the one-byte-at-a-time loop writes it itself before the miss,
    // which its few registers favour. Returns false when the clear code
    // outgrew a destination (kFullEndsTheCall).
    auto miss = [&](const SlotSearch& missed, std::uint32_t suffix, auto&& startNext)
                    QARN_FORCE_INLINE_LAMBDA {
                        bool goesOn = true;
                        std::uint32_t code = SlotCode(matched);
                        const unsigned width = codeWidth;
                        if (nextCode < widthLimit) [[likely]] {
                            PlaceString(strings, missed, nextCode++);
                        } else if (kTakesLevels<Packer> && codeWidth == core.widthCap) {
                            // A capped width: a clear code in place of the width
                            // step, as wide as the decoder's codes are by then.
                            // Both codes go out here, so that the common miss's
                            // width stays the one it was: a width that may change
                            // costs random bytes 14 % more instructions.
                            if constexpr (kReadAhead) packer.Emit(code, width);
                            packer.Emit(clearCode, width + 1);
                            ClearStrings<kBits>(strings, codeSize, nextCode);
                            nextCode = FirstStringCode(codeSize);
                            codeWidth = initialWidth;
                            widthLimit = 1u << codeWidth;
                            matched = SlotOfCode(suffix);
                            startNext(Slots::RootLabel(suffix));
                            return goesOn;
                        } else if (codeWidth < kMaxCodeWidth) {
                            // The string with code 2^width: from the next code on, one bit more.
                            PlaceString(strings, missed, nextCode++);
                            ++codeWidth;
                            widthLimit <<= 1;
                        } else if (kTakesLevels<Packer> && core.keepFullTable) {
                            // A deferred clear: the code alone, nothing added.
                            if constexpr (kTakesLevels<Packer>)
                                if (core.pauseAtFullTable) packer.Pause();
                        } else {
                            // Full table, width 12: the string that missed is never
                            // added, and a clear code follows the code.
                            if constexpr (kReadAhead) packer.Emit(code, width);
                            code = clearCode;
                            if constexpr (!kReadAhead)
                                goesOn = packer.Emit(code, width) || !kFullEndsTheCall<Packer>;
                            ClearStrings<kBits>(strings, codeSize, nextCode);
                            nextCode = FirstStringCode(codeSize);
                            codeWidth = initialWidth;
                            widthLimit = 1u << codeWidth;
                        }
                        matched = SlotOfCode(suffix);
                        startNext(Slots::RootLabel(suffix));
                        if constexpr (kReadAhead) packer.Emit(code, width);
                        return goesOn;
                    };

    if constexpr (kReadAhead) {
        // The first slot of the search for the matched string followed by
        // the byte at `byte`. Inside the loop the matched string is known
        // by that slot and by its own slot's contents (`matched`), which
        // hold its code; its label is needed again only when the loop stops.
        std::size_t first = Slots::FirstSlot(label, strings->step[*byte]);
        // Every byte but the slice's last: the next byte's step is read
        // before this byte's search is known, so that the next search's
        // first slot is at hand at once, after a hit or a miss. Its
        // contents are loaded at the top of the next byte, not here: a
        // value carried through the miss would push the packer's state out
        // of registers (GCC spills it to the stack).
        while (byte != lastByte) {
            const std::uint32_t suffix = byte[0];
            if (kCheckBytes && suffix >= firstInvalidByte) [[unlikely]] {
                label = Slots::LabelOfFirstSlot(first, strings->step[suffix]);
                return leave(Step::kInvalid);
            }
            const std::size_t nextStep = strings->step[byte[1]];
            const std::size_t value = strings->slot[first];
            ++byte;
            SlotSearch found{false, 0, first, suffix};
            if (value != 0) [[likely]] {
                if (strings->key[value] == suffix) [[likely]] {
                    matched = value;
                    first = Slots::FirstSlot(first, nextStep);
                    continue;
                }
                found = ProbePastFirstSlot<kBits>(strings, first, suffix);
                if (found.found) {
                    matched = found.value;
                    first = Slots::FirstSlot(found.slot, nextStep);
                    continue;
                }
            }
            miss(found, suffix, [&](std::size_t next) QARN_FORCE_INLINE_LAMBDA {
                first = Slots::FirstSlot(next, nextStep);
            });
            if (packer.Full()) [[unlikely]] {
                label = Slots::LabelOfFirstSlot(first, strings->step[*byte]);
                return leave(Step::kOutputFull);
            }
        }
        // The slice's last byte.
        const std::uint32_t suffix = *lastByte;
        if (kCheckBytes && suffix >= firstInvalidByte) [[unlikely]] {
            label = Slots::LabelOfFirstSlot(first, strings->step[suffix]);
            return leave(Step::kInvalid);
        }
        byte = end;
        const std::size_t value = strings->slot[first];
        SlotSearch found{false, 0, first, suffix};
        if (value != 0)
            found = strings->key[value] == suffix ? SlotSearch{true, value, first, suffix}
                                                  : ProbePastFirstSlot<kBits>(strings, first, suffix);
        if (found.found) {
            matched = found.value;
            label = found.slot;
            return leave(Step::kNeedInput);
        }
        miss(found, suffix, [&](std::size_t next) QARN_FORCE_INLINE_LAMBDA { label = next; });
        return leave(packer.Full() ? Step::kOutputFull : Step::kNeedInput);
    } else {
        // One byte at a time: a hit waits for nothing but its own search, and
        // a miss computes the next search's first slot from scratch. The
        // matched string is kept by its label alone.
        for (;;) {
            std::uint32_t suffix = 0;
            SlotSearch found{};
            while (byte <= lastByte) {
                suffix = *byte;
                if (kCheckBytes && suffix >= firstInvalidByte) [[unlikely]] {
                    matched = strings->slot[label];
                    return leave(Step::kInvalid);
                }
                found = SearchSlots<kBits>(strings, Slots::FirstSlot(label, strings->step[suffix]), suffix);
                if (!found.found) [[unlikely]]
                    break;
                label = found.slot;
                ++byte;
            }
            if (byte > lastByte) {
                matched = strings->slot[label];
                return leave(Step::kNeedInput);
            }
            ++byte;
            matched = strings->slot[label];
            const auto startNext = [&](std::size_t next) QARN_FORCE_INLINE_LAMBDA { label = next; };
            if constexpr (kFullEndsTheCall<Packer>) {
                if (!packer.Emit(SlotCode(matched), codeWidth) || !miss(found, suffix, startNext))
                    [[unlikely]]
                    return Step::kOutputFull;
            } else {
                packer.Emit(SlotCode(matched), codeWidth);
                miss(found, suffix, startNext);
                if (packer.Full()) [[unlikely]]
                    return leave(Step::kOutputFull);
            }
        }
    }
}

template <bool kReadAhead, typename Packer>
Step Encode(EncoderCore& core, const std::uint8_t*& position, const std::uint8_t* end, Packer& packer) {
    if (position == end) return Step::kNeedInput;
    const std::uint8_t* const start = position;
    if (core.table == SlotTable::kUnbuilt) BuildTable(core, std::size_t(end - start));
    if (core.table != SlotTable::kLarge && std::size_t(end - start) > core.tableRoom)
        GrowTable(core, std::size_t(end - start));
    const SlotTable table = core.table;
    if (core.phase == EncoderPhase::kFirstByte) {
        const std::uint32_t root = *position;
        if (core.checkBytes && root >= ClearCode(core.codeSize)) return Step::kInvalid;
        core.label = table == SlotTable::kTiny    ? TinySlots::RootLabel(root)
                     : table == SlotTable::kSmall ? SmallSlots::RootLabel(root)
                                                  : LargeSlots::RootLabel(root);
        core.matched = SlotOfCode(root);
        core.phase = EncoderPhase::kMatching;
        ++position;
    }
    Step step = Step::kNeedInput;
    if (position != end) {
        constexpr bool kChecks = kMayMeetInvalidBytes<Packer>;
        const bool checks = kChecks && core.checkBytes;
        if (table == SlotTable::kTiny)
            step = checks ? EncodeSlice<kReadAhead, kTinySlotBits, kChecks>(core, position, end, packer)
                          : EncodeSlice<kReadAhead, kTinySlotBits, false>(core, position, end, packer);
        else if (table == SlotTable::kSmall)
            step = checks ? EncodeSlice<kReadAhead, kSmallSlotBits, kChecks>(core, position, end, packer)
                          : EncodeSlice<kReadAhead, kSmallSlotBits, false>(core, position, end, packer);
        else
            step = checks ? EncodeSlice<kReadAhead, kLargeSlotBits, kChecks>(core, position, end, packer)
                          : EncodeSlice<kReadAhead, kLargeSlotBits, false>(core, position, end, packer);
    }
    if (table != SlotTable::kLarge) core.tableRoom -= std::size_t(position - start);
    return step;
}

}  // namespace qarn::detail

// Tried on the coding loop and measured slower (instruction counts under
// callgrind, and throughput, on the corpora of bench/ and the peers' harness):
//  * slots labelled by code, the next probe computed from the loaded slot:
//    every byte's search then waits for the previous one's load (the engine
//    before this one);
//  * a byte step of 0 for byte 0: strings ending in 0 crowd the roots' slots,
//    and machine code meets twice the collisions;
//  * 16384 slots: 5 to 16 % slower on large inputs than 32768, with slots of
//    2 bytes as with slots of 4;
//  * 32768 slots of 4 bytes, each holding code, byte and distance: 5 to 9 %
//    faster on large inputs than these slots before the free-slot test below,
//    but a 1 KiB call about 10 % slower, every call acquiring 136 KiB
//    zero-filled where this takes 88.5 KiB;
//  * the key tested before the free slot: the hit/miss branch then waits for
//    two loads, 8 to 14 % slower on text and machine code;
//  * answering that branch from other data: a bitmap of taken slots (4 KiB,
//    in the first-level cache; up to 28 % slower), or a 4-bit tag of the byte
//    in the slot (no gain): both cost more instructions than they save;
//  * keys of 2 bytes, with far distances in a second array: 4 % slower;
//  * prefetching the slot where the next string would start after a miss:
//    5 to 15 % slower;
//  * one loop for hits and misses with the hit marked likely: the compiler
//    then keeps the packer's state on the stack, and the miss path is the
//    main one on random data; the inner loop for hits avoids both.
// Measured slower on a prototype of this loop: a first slot at label + step
// (strings of the same bytes in another order meet; chains of over 1,600
// slots on palettized data), a branch-free hit/miss step, and loading the
// next byte's first slot by hand before the current slot's test.
