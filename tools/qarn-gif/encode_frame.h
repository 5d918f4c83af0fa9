// SPDX-License-Identifier: MIT
// Where qarn-gif encodes a frame: the only place that chooses the encoder and
// its level.
#pragma once

#include <cstdint>
#include <vector>

#include "qarn.hpp"

namespace qarn::gif_tool {

// `indices` (each below 2^size) as GIF image data in `imageData`: the
// code-size byte, 255-byte sub-blocks, the terminator. `level` is 0 to 9.
outcome EncodeFrame(const std::vector<std::uint8_t>& indices, code_size size, int level,
                    std::vector<std::uint8_t>& imageData);

}  // namespace qarn::gif_tool
