// SPDX-License-Identifier: MIT
// qarn-gif recompress: every frame's image data encoded again, every other
// byte of the file kept as it was.
#pragma once

#include <cstdint>

#include "command_line.h"
#include "gif_input.h"

namespace qarn::gif_tool {

struct RecompressResult {
    std::size_t frames = 0;
    std::size_t reencoded = 0;      // frames whose new image data was written
    std::uint64_t outputBytes = 0;  // the input's length when no frame was re-encoded
};

// Each frame is decoded, encoded again at the smallest code size that holds
// its largest index (or its own, with --keep-code-size), and the new data is
// decoded again and compared with the frame's indices. Data that is not
// smaller is left as it was unless --force-recompress, so the output is never
// larger than the input. The output appears only once every frame has been
// done; with --in-place a file in which no frame changed is not written.
Outcome Recompress(const Options& options, const GifInput& input, RecompressResult& result);

}  // namespace qarn::gif_tool
