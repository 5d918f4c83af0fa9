// SPDX-License-Identifier: MIT
// A strict reader of the GIF container: it finds every frame's LZW code size and
// its code stream with the sub-block framing taken off, and checks every length
// against the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream_harness.h"

namespace qarn::test {

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool localColourTable = false;
    int colourTableSize = 0;  // entries of the table the frame uses, local or global; 0 for none
    int codeSize = 0;         // the LZW minimum code size byte
    Bytes codeStream;         // the frame's sub-blocks, joined
    Bytes imageData;          // as it stands in the file: the code size byte, the sub-blocks, the terminator
};

struct GifFile {
    int screenWidth = 0;
    int screenHeight = 0;
    int globalColourTableSize = 0;
    std::vector<GifFrame> frames;
    std::string error;  // the first thing wrong with the file; empty when it is well-formed
};

// A GIF87a or GIF89a file held whole in memory. Extensions are skipped; the file
// must end with the trailer, and anything after it is ignored.
GifFile ParseGif(const Bytes& file);

// The raster row of each row of an interlaced frame, in the order the rows are
// stored: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int> InterlacedRowOrder(int height);

// `stored` (rows in stored order) in raster order; unchanged for a frame that is not interlaced.
Bytes InRasterOrder(const GifFrame& frame, const Bytes& stored);

}  // namespace qarn::test
