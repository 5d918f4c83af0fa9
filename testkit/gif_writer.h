// SPDX-License-Identifier: MIT
// Wraps code streams into a GIF file for other decoders to read, with
// qarn_gif.hpp's writer.
#pragma once

#include "stream_harness.h"

namespace qarn::test {

struct GifImage {
    int width = 0;
    int height = 0;
    int codeSize = 2;  // 2 to 8; the frame gets a local table of 2^codeSize grey levels
    Bytes codeStream;  // the frame's LZW data without framing
};

// A GIF89a file whose logical screen holds the largest frame, with the frames at
// its top left corner one after another, not interlaced, each stream cut into
// sub-blocks of 255 bytes.
Bytes WriteGif(const std::vector<GifImage>& images);

// A table of `colours` grey levels from black to white, 3 bytes a colour.
Bytes GreyLevels(int colours);

// A code stream as GIF image data: the code-size byte, sub-blocks of 255
// bytes, the terminator. The byte is `codeSize` whatever the stream is.
Bytes FramedImageData(int codeSize, const Bytes& codeStream);

}  // namespace qarn::test
