// SPDX-License-Identifier: MIT
// The decoder: one step, run over a slice of input into one of three
// outputs.
//
//  * An OutputWindow (output_window.h): the output goes on in blocks. Used by
//    QarnDecompressEx, by QarnDecoder and by a small QarnDecompress.
//  * A caller's buffer whose output length is known (CallerBuffer): every
//    string is written in place and none past the output. Used by a large
//    QarnDecompress, after the measuring pass.
//  * No output at all (the measuring pass): only how long the output is and
//    whether the codes are valid.
//
// A step decodes until it needs input (kNeedInput: every byte of the slice
// is used and the buffer holds the bits of an incomplete code), a string has
// completed a block (kOutputFull: the block is to be handed on, see
// OutputWindow::NextBlock; the step leaves no whole byte of the slice unused
// in its bit buffer, so the slice may be given up right there), the stream
// ends (kEnd: core.endBits says where in the slice) or a code is invalid
// (kInvalid). It then leaves its state in the core, for the next step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../lzw/step.h"
#include "decoder_core.h"
#include "output_window.h"

namespace qarn::detail {

// A slice of input: the step takes bytes from `next` on and moves it.
struct InputSlice {
    const std::uint8_t* begin;
    const std::uint8_t* next;
    const std::uint8_t* end;
};

inline InputSlice SliceOf(const std::uint8_t* data, std::size_t length) {
    return {data, data, data + length};
}

Step DecodeIntoWindow(DecoderCore& core, InputSlice& input, OutputWindow& output);

// Bytes of the slice a stream that ended in it took: up to and including
// the byte of the end code's last bit.
inline std::size_t BytesTaken(const DecoderCore& core) { return (core.endBits + 7) / 8; }

// The output length and validity of a whole stream in memory.
struct OutputLength {
    // Bytes of output up to the end of the stream or its first invalid code;
    // counting stops once it passes `limit`.
    std::size_t bytes;
    // Whether the codes counted were followed by the end code or the end of
    // the input, and not by an invalid code.
    bool valid;
    // About how many data codes were counted.
    std::size_t codes;
};

// Measures the stream (of `codeSize`, checked) in `core`, whose entries hold anything.
OutputLength MeasureOutput(DecoderCore& core, const std::uint8_t* stream, std::size_t streamLength,
                           int codeSize, std::size_t limit);

// Decodes the stream whose first `outputLength` bytes of output are known to
// be valid into `buffer`, writing nothing past them. `literals`: nearly every
// code is a root (random bytes); a faster way for those.
void DecodeIntoBuffer(DecoderCore& core, const std::uint8_t* stream, std::size_t streamLength, int codeSize,
                      std::uint8_t* buffer, std::size_t outputLength, bool literals);

}  // namespace qarn::detail
