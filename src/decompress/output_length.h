// SPDX-License-Identifier: MIT
// How many bytes a code stream decodes to, and whether its codes are valid,
// found without decoding it.
//
// QarnDecompress writes straight into the caller's destination, which must
// stay untouched when the stream holds an invalid code before the output
// reaches the capacity, and beyond the output in every case. So it first
// reads the codes alone, keeping only each string's length, and then decodes
// knowing where the output ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qarn::detail {

// Room for the length of every code's string, one more for the additions made
// once the table is full.
inline constexpr std::size_t kOutputLengthTableBytes = (4096 + 1) * sizeof(std::uint16_t);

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

// `lengths` is kOutputLengthTableBytes of working storage; `codeSize` is 2 to 11.
OutputLength MeasureOutput(const std::uint8_t* stream, std::size_t streamLength, int codeSize,
                           std::size_t limit, std::uint16_t* lengths);

}  // namespace qarn::detail
