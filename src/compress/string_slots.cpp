// SPDX-License-Identifier: MIT
#include "string_slots.h"

#include <array>
#include <cstring>

namespace qarn::detail {
namespace {

template <unsigned kBits>
constexpr std::array<std::uint16_t, 256> kByteSteps = [] {
    std::array<std::uint16_t, 256> steps{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) steps[byte] = SlotGeometry<kBits>::ByteStep(byte);
    return steps;
}();

template <unsigned kBits>
constexpr bool NoByteStepIsZero() {
    for (std::uint16_t step : kByteSteps<kBits>)
        if (step == 0) return false;
    return true;
}
static_assert(NoByteStepIsZero<kLargeSlotBits>() && NoByteStepIsZero<kSmallSlotBits>() &&
              NoByteStepIsZero<kTinySlotBits>());

template <unsigned kBits>
void TakeRootSlots(StringSlots* block, int codeSize) {
    // The roots of the byte values at a fixed stride, the rest (codeSize 9 to
    // 11) between them: a short call's table is mostly these stores.
    const std::uint32_t roots = ClearCode(codeSize), byteRoots = roots < 256 ? roots : 256;
    std::uint16_t* slot = block->slot;
    for (std::uint32_t root = 0; root < byteRoots; ++root, slot += SlotGeometry<kBits>::kCount / 256)
        *slot = std::uint16_t(SlotOfCode(root));
    for (std::uint32_t root = 256; root < roots; ++root)
        block->slot[SlotGeometry<kBits>::RootLabel(root)] = std::uint16_t(SlotOfCode(root));
}

// The tiny table's slots with the 256 byte roots taken. A tiny table serves
// the shortest calls, where storing the roots one by one cost more than the
// coding: a codeSize's slots are this copy's first 2^codeSize roots.
constexpr std::array<std::uint16_t, TinySlots::kCount> kTinyRootSlots = [] {
    std::array<std::uint16_t, TinySlots::kCount> slots{};
    for (std::uint32_t root = 0; root < 256; ++root)
        slots[TinySlots::RootLabel(root)] = std::uint16_t(SlotOfCode(root));
    return slots;
}();

}  // namespace

template <unsigned kBits>
void BuildSlots(StringSlots* block, int codeSize) noexcept {
    constexpr std::size_t kCount = SlotGeometry<kBits>::kCount;
    if constexpr (kBits == kTinySlotBits) {
        // codeSize 8 and below: roots at a stride, from slot 0 on.
        const std::size_t taken = std::size_t(ClearCode(codeSize)) * (kCount / 256);
        std::memcpy(block->slot, kTinyRootSlots.data(), taken * sizeof block->slot[0]);
        std::memset(block->slot + taken, 0, (kCount - taken) * sizeof block->slot[0]);
    } else {
        std::memset(block->slot, 0, kCount * sizeof block->slot[0]);
        TakeRootSlots<kBits>(block, codeSize);
    }
    // Key 0 (a free slot) and every root's key are kNoKey, all bits set.
    static_assert(kNoKey == 0xFFFFFFFF);
    std::memset(block->key, 0xFF, (SlotOfCode(ClearCode(codeSize) - 1) + 1) * sizeof block->key[0]);
    std::memcpy(block->step, kByteSteps<kBits>.data(), sizeof block->step);
}

template <unsigned kBits>
void ClearStrings(StringSlots* block, int codeSize, unsigned nextCode) noexcept {
    // Only the generation's strings took slots. Many are given back faster by
    // clearing every slot and taking the roots' again: one store a string to
    // slots all over the block costs more than the sweep.
    const unsigned firstString = FirstStringCode(codeSize);
    if (nextCode <= firstString) return;
    if (nextCode - firstString >= SlotGeometry<kBits>::kCount / 32) {
        std::memset(block->slot, 0, SlotGeometry<kBits>::kCount * sizeof block->slot[0]);
        TakeRootSlots<kBits>(block, codeSize);
    } else {
        for (unsigned code = firstString; code < nextCode; ++code) block->slot[block->label[code]] = 0;
    }
}

template void BuildSlots<kLargeSlotBits>(StringSlots*, int) noexcept;
template void BuildSlots<kSmallSlotBits>(StringSlots*, int) noexcept;
template void BuildSlots<kTinySlotBits>(StringSlots*, int) noexcept;
template void ClearStrings<kLargeSlotBits>(StringSlots*, int, unsigned) noexcept;
template void ClearStrings<kSmallSlotBits>(StringSlots*, int, unsigned) noexcept;
template void ClearStrings<kTinySlotBits>(StringSlots*, int, unsigned) noexcept;

template <unsigned kFromBits, unsigned kToBits>
void GrowSlots(StringSlots* block, int codeSize, unsigned nextCode) noexcept {
    using From = SlotGeometry<kFromBits>;
    using To = SlotGeometry<kToBits>;
    // Each string's prefix is found from where its search began: its slot
    // less its distance is its first slot, and the first slot less its byte's
    // step, times the inverse of 3, is its prefix's label. The prefix's code
    // takes the string's label, which is not needed again.
    const unsigned firstString = FirstStringCode(codeSize);
    for (unsigned code = firstString; code < nextCode; ++code) {
        const std::uint32_t key = block->key[SlotOfCode(code)];
        const std::size_t first = (block->label[code] - (key >> 8)) & From::kMask;
        const std::size_t prefixLabel = From::LabelOfFirstSlot(first, block->step[key & 0xFF]);
        block->label[code] = std::uint16_t(SlotCode(block->slot[prefixLabel]));
    }
    // Placed again in code order, so that every prefix has its new label first.
    BuildSlots<kToBits>(block, codeSize);
    for (unsigned code = firstString; code < nextCode; ++code) {
        const std::uint32_t byte = block->key[SlotOfCode(code)] & 0xFF;
        const std::size_t prefixLabel = LabelOfCode<kToBits>(block, codeSize, block->label[code]);
        const SlotSearch search =
            SearchSlots<kToBits>(block, To::FirstSlot(prefixLabel, block->step[byte]), byte);
        PlaceString(block, search, code);
    }
}

template void GrowSlots<kTinySlotBits, kSmallSlotBits>(StringSlots*, int, unsigned) noexcept;
template void GrowSlots<kTinySlotBits, kLargeSlotBits>(StringSlots*, int, unsigned) noexcept;
template void GrowSlots<kSmallSlotBits, kLargeSlotBits>(StringSlots*, int, unsigned) noexcept;

void MoveRoots(StringSlots* block, int fromCodeSize, int toCodeSize) noexcept {
    for (std::uint32_t root = 0; root < ClearCode(fromCodeSize); ++root)
        block->slot[LargeSlots::RootLabel(root)] = 0;
    TakeRootSlots<kLargeSlotBits>(block, toCodeSize);
    for (std::uint32_t root = 0; root < ClearCode(toCodeSize); ++root) block->key[SlotOfCode(root)] = kNoKey;
}

}  // namespace qarn::detail
