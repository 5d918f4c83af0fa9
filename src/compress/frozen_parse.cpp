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

// The longest match at `from` (at least its first byte, a root) that ends
// by `end`.
Match LongestMatch(const StringSlots* strings, const std::uint8_t* from, const std::uint8_t* end) {
    Match match{1, LargeSlots::RootLabel(*from), SlotOfCode(*from)};
    for (const std::uint8_t* byte = from + 1; byte != end; ++byte) {
        const SlotSearch found = SearchSlots<kLargeSlotBits>(
            strings, LargeSlots::FirstSlot(match.label, strings->step[*byte]), *byte);
        // The table holds every prefix of its strings, so after the first miss no longer match can
        // exist.
        if (!found.found) break;
        match.label = found.slot;
        match.value = found.value;
        ++match.length;
    }
    return match;
}

}  // namespace

// `length` runs from 1 to kFrozenParseBytes, the size of the scratch arrays.
std::size_t FrozenParse(EncoderCore& core, const std::uint8_t* stretch, std::size_t length, BitPacker& packer,
                        unsigned lookahead, FrozenParseScratch& scratch) {
    const StringSlots* const strings = core.strings;
    const std::uint8_t* const end = stretch + length;
    // A match has at least one byte, so 0 can mark an unknown position. scratch.code needs no
    // clearing, being read only after reach() has filled its entry.
    std::memset(scratch.reach, 0, length * sizeof scratch.reach[0]);
    // The longest match at `at`, walked once: each is asked for up to
    // lookahead + 2 times.
    auto reach = [&](std::size_t at) {
        if (scratch.reach[at] == 0) {
            const Match match = LongestMatch(strings, stretch + at, end);
            scratch.reach[at] = std::uint16_t(match.length);
            scratch.code[at] = std::uint16_t(SlotCode(match.value));
        }
        return std::size_t(scratch.reach[at]);
    };
    std::size_t at = 0;
    for (;;) {
        const std::size_t longest = reach(at);
        // The scratch keeps no label, so the last match is walked again. Past this test at +
        // longest < length, which keeps the lookups below inside the stretch.
        if (at + longest == length) {
            const Match last = LongestMatch(strings, stretch + at, end);
            core.label = last.label;
            core.matched = last.value;
            return longest;
        }
        std::size_t best = longest;
        std::size_t farthest = best + reach(at + best);
        // With longest 5 and lookahead 2, prefixes 4 and 3 are tried. If 5 is followed by a match
        // of 3 (reaching 8) and 4 by one of 6 (reaching 10), 4 wins. The floor of 1 keeps the
        // subtraction from wrapping and each code covering a byte.
        const std::size_t shortest = longest > lookahead ? longest - lookahead : 1;
        for (std::size_t prefix = longest - 1; prefix >= shortest; --prefix) {
            const std::size_t next = prefix + reach(at + prefix);
            if (next > farthest) {
                best = prefix;
                farthest = next;
            }
        }
        // A shorter prefix has its own code, found by ending the walk at its last byte.
        const std::size_t code =
            best == longest ? scratch.code[at]
                            : SlotCode(LongestMatch(strings, stretch + at, stretch + at + best).value);
        packer.Emit(std::uint32_t(code), core.codeWidth);
        at += best;
    }
}

}  // namespace qarn::detail
