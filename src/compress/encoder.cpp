// SPDX-License-Identifier: MIT
// The encoder's step as the libraries run it (the loop by the target's
// pointer width), and its table's life: built for the first slice, grown
// when the stream outruns the tiny or small table, cleared between an object's
// streams.
#include "encode_loop.h"

namespace qarn::detail {

// tableRoom gets the whole limit, with the first slice not yet taken off, because Encode subtracts
// the bytes it consumed at the end of its step. The large table leaves tableRoom unset, since
// Encode reads it only for the other two.
void BuildTable(EncoderCore& core, std::size_t firstSliceLength) {
    if (core.codeSize <= 8 && firstSliceLength <= kTinyTableInput) {
        BuildSlots<kTinySlotBits>(core.strings, core.codeSize);
        core.table = SlotTable::kTiny;
        core.tableRoom = kTinyTableInput;
    } else if (core.codeSize <= 8 && firstSliceLength <= kSmallTableInput) {
        BuildSlots<kSmallSlotBits>(core.strings, core.codeSize);
        core.table = SlotTable::kSmall;
        core.tableRoom = kSmallTableInput;
    } else {
        BuildSlots<kLargeSlotBits>(core.strings, core.codeSize);
        core.table = SlotTable::kLarge;
    }
}

void GrowTable(EncoderCore& core, std::size_t sliceLength) {
    const bool tiny = core.table == SlotTable::kTiny;
    // The bytes taken in earlier slices, recovered from the room left; the slice at hand is not
    // among them, so the test below adds it.
    const std::size_t taken = (tiny ? kTinyTableInput : kSmallTableInput) - core.tableRoom;
    if (tiny && taken + sliceLength <= kSmallTableInput) {
        GrowSlots<kTinySlotBits, kSmallSlotBits>(core.strings, core.codeSize, core.nextCode);
        core.table = SlotTable::kSmall;
        core.tableRoom = kSmallTableInput - taken;
        // A label depends on the table's size, while `matched` holds code + 1 and survives the
        // move, so the label is looked up again from the code. Before the first byte no string is
        // matched, and Encode sets the label itself.
        if (core.phase == EncoderPhase::kMatching)
            core.label = LabelOfCode<kSmallSlotBits>(core.strings, core.codeSize, SlotCode(core.matched));
        return;
    }
    if (tiny)
        GrowSlots<kTinySlotBits, kLargeSlotBits>(core.strings, core.codeSize, core.nextCode);
    else
        GrowSlots<kSmallSlotBits, kLargeSlotBits>(core.strings, core.codeSize, core.nextCode);
    core.table = SlotTable::kLarge;
    if (core.phase == EncoderPhase::kMatching)
        core.label = LabelOfCode<kLargeSlotBits>(core.strings, core.codeSize, SlotCode(core.matched));
}

void ClearStream(EncoderCore& core) {
    if (core.table == SlotTable::kLarge)
        ClearStrings<kLargeSlotBits>(core.strings, core.codeSize, core.nextCode);
    else if (core.table == SlotTable::kSmall)
        ClearStrings<kSmallSlotBits>(core.strings, core.codeSize, core.nextCode);
    else if (core.table == SlotTable::kTiny)
        ClearStrings<kTinySlotBits>(core.strings, core.codeSize, core.nextCode);
    // Reset only after the clears, which need the old nextCode. Phase and width stay stale until
    // StartStream sets them.
    core.nextCode = FirstStringCode(core.codeSize);
}

// Has to run before StartStream, which overwrites codeSize: the old value tells MoveRoots where
// the roots were, and an equal one leaves the table untouched.
void StartLargeTable(EncoderCore& core, int codeSize) {
    if (codeSize != core.codeSize) MoveRoots(core.strings, core.codeSize, codeSize);
    core.codeSize = std::uint8_t(codeSize);
}

template Step Encode<kReadAheadByDefault, BitPacker>(EncoderCore&, const std::uint8_t*&, const std::uint8_t*,
                                                     BitPacker&);
template Step Encode<kReadAheadByDefault, DestinationPacker>(EncoderCore&, const std::uint8_t*&,
                                                             const std::uint8_t*, DestinationPacker&);

}  // namespace qarn::detail
