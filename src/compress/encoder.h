// SPDX-License-Identifier: MIT
// The encoder, as a resumable step: EncoderCore holds everything that lives
// between two input bytes, and Encode codes a slice of input into a packer
// until the slice is used, the packer is full or a byte is no root. The
// drivers decide what each stop means: QarnCompressEx calls its reader or its
// writer, QarnCompress looks at its destination, QarnEncode at the caller's
// slices. See encode_loop.h for how the step runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../lzw/code_stream.h"
#include "../lzw/step.h"
#include "bit_packer.h"
#include "destination_packer.h"
#include "string_slots.h"

namespace qarn::detail {

// Whether the coding loop reads a byte ahead (see encode_loop.h). That loop
// keeps more values in registers than the one-byte-at-a-time loop; 32-bit
// x86, with seven, spills them and runs it up to 15 % slower, so targets with
// 32-bit pointers run the other.
inline constexpr bool kReadAheadByDefault = sizeof(void*) >= 8;

enum class EncoderPhase : std::uint8_t {
    kFirstByte,  // the clear code is written; no byte taken yet
    kMatching,   // a string is matched and its code not yet written
    kEnded,      // the end code is written
};

enum class SlotTable : std::uint8_t {
    kUnbuilt,  // the block's contents are undefined: the first byte builds a table
    kTiny,
    kSmall,
    kLarge,
};

struct EncoderCore {
    StringSlots* strings = nullptr;
    SlotTable table = SlotTable::kUnbuilt;
    EncoderPhase phase = EncoderPhase::kFirstByte;
    std::uint8_t codeSize = 8;
    // Whether input bytes are tested against the roots (codeSize below 8,
    // unless the driver has checked them all).
    bool checkBytes = false;
    std::uint8_t codeWidth = 0;
    std::uint32_t nextCode = 0;    // the code the next string added receives
    std::uint32_t widthLimit = 0;  // 2^codeWidth
    // Input the tiny or small table can still take (see kTinyTableInput).
    std::size_t tableRoom = 0;
    // The matched string, by its label and its slot's contents (its code + 1).
    std::size_t label = 0;
    std::size_t matched = 0;
    // For the levels above 0, which choose where clear codes go
    // (level_encoder.h): a full table is kept, the codes going on at 12 bits
    // with nothing added (a deferred clear), in place of a clear code at the
    // next miss; and the step stops right after a miss that meets a full
    // table, where a trial of a clear code can begin. Into blocks only
    // (BitPacker::Pause).
    bool keepFullTable = false;
    bool pauseAtFullTable = false;
    // Blocks only: the widest code of a generation, the table being cleared
    // where its codes would grow wider (below 12; 0: none).
    std::uint8_t widthCap = 0;
};

// The next code and the width of a new generation, after a clear code.
inline void StartGeneration(EncoderCore& core) {
    core.codeWidth = std::uint8_t(InitialCodeWidth(core.codeSize));
    core.nextCode = FirstStringCode(core.codeSize);
    core.widthLimit = 1u << core.codeWidth;
}

// Starts a stream of `codeSize` in `core`, whose table is unbuilt or holds no
// strings, and writes its clear code.
template <typename Packer>
void StartStream(EncoderCore& core, int codeSize, Packer& packer) {
    core.phase = EncoderPhase::kFirstByte;
    core.codeSize = std::uint8_t(codeSize);
    core.checkBytes = codeSize < 8;
    StartGeneration(core);
    packer.Emit(ClearCode(codeSize), core.codeWidth);
}

// Codes the bytes from `position` to `end` into `packer`, which is not full,
// and moves `position` past the bytes taken:
//   kNeedInput   every byte is taken
//   kOutputFull  the packer is full; the bytes after `position` are still to come
//   kInvalid     the byte at `position` is no root
template <bool kReadAhead = kReadAheadByDefault, typename Packer>
Step Encode(EncoderCore& core, const std::uint8_t*& position, const std::uint8_t* end, Packer& packer);

// Writes the code of the matched string and the end code: the stream is
// complete but for what the packer holds.
template <typename Packer>
void Finish(EncoderCore& core, Packer& packer) {
    if (core.phase == EncoderPhase::kMatching) packer.Emit(SlotCode(core.matched), core.codeWidth);
    packer.Emit(EndCode(core.codeSize), core.codeWidth);
    core.phase = EncoderPhase::kEnded;
}

// A stream's table, out of one with no strings: its roots are set for
// `codeSize`, which the last stream may not have had. For a core whose table
// stays the large one (the encoder objects).
void StartLargeTable(EncoderCore& core, int codeSize);

// Forgets the strings of the stream in hand, for StartLargeTable.
void ClearStream(EncoderCore& core);

extern template Step Encode<kReadAheadByDefault, BitPacker>(EncoderCore&, const std::uint8_t*&,
                                                            const std::uint8_t*, BitPacker&);
extern template Step Encode<kReadAheadByDefault, DestinationPacker>(EncoderCore&, const std::uint8_t*&,
                                                                    const std::uint8_t*, DestinationPacker&);

}  // namespace qarn::detail
