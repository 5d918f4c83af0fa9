// SPDX-License-Identifier: MIT
#include "encode_frame.h"

namespace qarn::gif_tool {

outcome EncodeFrame(const std::vector<std::uint8_t>& indices, code_size size, [[maybe_unused]] int level,
                    std::vector<std::uint8_t>& imageData) {
    // LEVELS: the encoder takes no level yet, so every level writes level 0's
    // stream (QarnCompressEx's). The level is to be handed to it here.
    return gif::compress(std::nothrow, indices, imageData, size);
}

}  // namespace qarn::gif_tool
