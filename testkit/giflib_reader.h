// SPDX-License-Identifier: MIT
// giflib's reading of a GIF file: the independent decoder the interoperability
// tests hold QarnLib's output against.
#pragma once

#include <string>
#include <vector>

#include "stream_harness.h"

namespace qarn::test {

struct GiflibFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    Bytes indices;  // RasterBits as DGifSlurp leaves them: in raster order, interlaced frames too
    Bytes palette;  // the colour map the frame takes, local or global, 3 bytes an entry
};

struct GiflibReading {
    std::vector<GiflibFrame> frames;
    std::string error;  // giflib's message when it could not read the file
};

// False when the tests were configured without giflib; ReadWithGiflib then reads nothing.
bool GiflibPresent();
inline constexpr const char* kNoGiflib =
    "giflib was not found when the tests were configured (Debian: libgif-dev); nothing compared with giflib";

GiflibReading ReadWithGiflib(const Bytes& file);

}  // namespace qarn::test
