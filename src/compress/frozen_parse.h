// SPDX-License-Identifier: MIT
// FrozenParse: codes a stretch of input with a full table kept (a deferred
// clear), looking one code ahead.
//
// While the table grows, every code adds a string, so the longest match is
// the one to write: a shorter one would spend a code on less. A full table
// adds nothing and holds every prefix of its strings, so there a shorter
// match may pay: of the longest match and the few prefixes below it, the
// parse takes the one after which the next match reaches farthest (ties go
// to the longer), as flexible parsers of LZW do. The stretch is parsed as a
// whole, to its last byte: what it holds decides, never where the caller's
// slices end. The match that reaches the stretch's end is left as the string
// being matched, to the encoder's loop or to the next stretch, which begins
// with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bit_packer.h"
#include "encoder.h"

namespace qarn::detail {

// Scratch for a stretch of up to kFrozenParseBytes bytes: a window of input
// and the match carried over from the stretch before.
inline constexpr std::size_t kFrozenParseBytes = 8192 + kTableSize;
struct FrozenParseScratch {
    std::uint16_t reach[kFrozenParseBytes];  // the longest match's length at a position, 0 until known
    std::uint16_t code[kFrozenParseBytes];   // and its code
};

// Codes `stretch`, at whose start the string `core` is matching begins, with
// `core`'s full table, `lookahead` prefixes below the longest tried; leaves
// `core` matching the stretch's last match and returns its length.
std::size_t FrozenParse(EncoderCore& core, const std::uint8_t* stretch, std::size_t length, BitPacker& packer,
                        unsigned lookahead, FrozenParseScratch& scratch);

}  // namespace qarn::detail
