// SPDX-License-Identifier: MIT
#include "encode_frame.h"

#include "qarn_stream.hpp"

namespace qarn::gif_tool {

outcome EncodeFrame(const std::vector<std::uint8_t>& indices, code_size size, int level,
                    std::vector<std::uint8_t>& imageData) {
    // Level 0 is QarnCompressEx's stream; the others need QarnStream's encoder.
    if (level == 0) return gif::compress(std::nothrow, indices, imageData, size);
    return gif::compress(std::nothrow, indices, imageData, size, level);
}

}  // namespace qarn::gif_tool
