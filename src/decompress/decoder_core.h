// SPDX-License-Identifier: MIT
// DecoderCore: everything the decoder carries from one code to the next, and
// from one step to the next.
//
// A step (decoder.h) copies the core into local variables, decodes, and
// copies them back when it stops: for more input, for room, at the end of the
// stream or at an invalid code. Between two steps the core is the whole
// decoder, so the callback calls, the memory calls and the objects drive one
// decoder each in their own way.
//
// Entries: the table's entries (CodeTableEntry, one per code) lie in working
// storage that nobody zero-filled. Only the roots', the clear and end codes'
// (set at the start of a stream) and those of the codes below nextCode (set
// as the stream defines them) are ever read: a code at or above nextCode is
// told by its value, before its entry counts. So neither a stream's start
// nor a clear code writes more than the roots, and a reset nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "bit_reader.h"

namespace qarn::detail {

// The code values of a codeSize.
struct CodeValues {
    std::uint32_t clear = 0, end = 0, first = 0;
    unsigned initialWidth = 0;

    CodeValues() = default;
    explicit CodeValues(int codeSize)
        : clear(ClearCode(codeSize)),
          end(EndCode(codeSize)),
          first(FirstStringCode(codeSize)),
          initialWidth(unsigned(InitialCodeWidth(codeSize))) {}
};

// Where the decoder stands between two codes.
struct DecoderState {
    std::size_t at = 0;        // where the next string goes in the output
    std::size_t blockEnd = 0;  // the end of the block being filled
    // Room left for a string copied in 16-byte steps that does not complete a
    // block, at most kMostRoom. 0 sends every code to the slow path: the
    // first code of a generation, which adds nothing, and all codes once the
    // table is full.
    std::size_t room = 0;
    // The entry the next data code adds: the previous code's string, where it
    // stands, and one byte more, the next string's first; with its prefix, the
    // previous code. Zero before a generation's first code.
    CodeTableEntry pending{0};
    std::uint32_t nextCode = 0;
    unsigned codeWidth = 0;
};

// An entry without a copy holds kNoCopy in its length, which fails the fast
// path's test as long as the room is below it.
inline constexpr std::size_t kMostRoom = CodeTableEntry::kNoCopy - 1;

// How the roots' entries stand at a stream's start.
enum class Roots : std::uint8_t {
    kInRow,     // copied from the row of byte values in front of the output window
    kUncopied,  // no copy yet: each gets one where it is first written
};

struct DecoderCore {
    CodeTableEntry* entries = nullptr;  // kDecoderEntries of them
    int codeSize = 0;
    CodeValues codes;
    DecoderState state;
    BitBuffer buffer;
    // After a step that ended the stream: how many bits of its slice the
    // stream took, up to the end code's last bit.
    std::size_t endBits = 0;
};

// Where the roots' copies stand in the row in front of an output window.
inline constexpr std::int32_t kRootRowOffset = -(4096 + 256);

// Starts a stream of `codeSize` in `core`, whose entries hold anything. The
// first block ends at `firstBlockEnd`.
void StartStream(DecoderCore& core, int codeSize, Roots roots, std::size_t firstBlockEnd);

// Starts the next stream in a core that ran one before with `roots`: the
// roots are written again only when codeSize changes.
void RestartStream(DecoderCore& core, int codeSize, Roots roots, std::size_t firstBlockEnd);

// A new generation: the codes the last one defined are not defined again.
void StartGeneration(const CodeValues& codes, DecoderState& state);

}  // namespace qarn::detail
