// SPDX-License-Identifier: MIT
#include "frozen_parse.h"

#include <cstring>

namespace qarn::detail {
namespace {

struct Match {
    std::size_t length;
    std::size_t label;  // of the matched string
    std::size_t value;  // its slot's contents: its code + 1
};

// The longest match at `from` (at least its first byte, a root); with
// `prefixCodes`, the code of every prefix of it.
Match LongestMatch(const StringSlots* strings, const std::uint8_t* from, const std::uint8_t* end,
                   std::uint16_t* prefixCodes) {
    Match match{1, LargeSlots::RootLabel(*from), SlotOfCode(*from)};
    if (prefixCodes != nullptr) prefixCodes[0] = *from;
    for (const std::uint8_t* byte = from + 1; byte != end; ++byte) {
        const SlotSearch found = SearchSlots<kLargeSlotBits>(
            strings, LargeSlots::FirstSlot(match.label, strings->step[*byte]), *byte);
        if (!found.found) break;
        match.label = found.slot;
        match.value = found.value;
        if (prefixCodes != nullptr) prefixCodes[match.length] = std::uint16_t(SlotCode(found.value));
        ++match.length;
    }
    return match;
}

}  // namespace

std::size_t FrozenParse(EncoderCore& core, const std::uint8_t* stretch, std::size_t length, BitPacker& packer,
                        unsigned lookahead, FrozenParseScratch& scratch) {
    const StringSlots* const strings = core.strings;
    const std::uint8_t* const end = stretch + length;
    std::memset(scratch.reach, 0, length * sizeof scratch.reach[0]);
    auto reach = [&](std::size_t at) {
        if (scratch.reach[at] == 0)
            scratch.reach[at] = std::uint16_t(LongestMatch(strings, stretch + at, end, nullptr).length);
        return std::size_t(scratch.reach[at]);
    };
    std::size_t at = 0;
    for (;;) {
        const Match longest = LongestMatch(strings, stretch + at, end, scratch.prefixCodes);
        if (at + longest.length == length) {
            core.label = longest.label;
            core.matched = longest.value;
            return longest.length;
        }
        std::size_t best = longest.length;
        std::size_t farthest = best + reach(at + best);
        const std::size_t shortest = longest.length > lookahead ? longest.length - lookahead : 1;
        for (std::size_t prefix = longest.length - 1; prefix >= shortest; --prefix) {
            const std::size_t next = prefix + reach(at + prefix);
            if (next > farthest) {
                best = prefix;
                farthest = next;
            }
        }
        packer.Emit(scratch.prefixCodes[best - 1], core.codeWidth);
        at += best;
    }
}

}  // namespace qarn::detail
