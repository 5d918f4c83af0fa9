// SPDX-License-Identifier: MIT
#include "gif_writer.h"

#include <algorithm>

#include "qarn_gif.hpp"

namespace qarn::test {

// Builds a GIF in memory: WriteGif sizes the screen, then gives each image a grey table from
// GreyLevels and data from FramedImageData, between header and trailer.
Bytes GreyLevels(int colours) {
    Bytes rgb;
    // Integer division rounds down: 4 colours give 0, 85, 170, 255. `colours` must be at least 2,
    // since colours - 1 is the divisor.
    for (int index = 0; index < colours; ++index)
        rgb.insert(rgb.end(), 3, std::uint8_t(index * 255 / (colours - 1)));
    return rgb;
}

Bytes FramedImageData(int codeSize, const Bytes& codeStream) {
    Bytes imageData = {std::uint8_t(codeSize)};
    for (std::size_t at = 0; at < codeStream.size(); at += 255) {
        // A sub-block's length must fit one byte: 600 bytes become 255, 255 and 90.
        const std::size_t length = std::min<std::size_t>(255, codeStream.size() - at);
        imageData.push_back(std::uint8_t(length));
        imageData.insert(imageData.end(), codeStream.begin() + std::ptrdiff_t(at),
                         codeStream.begin() + std::ptrdiff_t(at + length));
    }
    // A zero length ends the sub-blocks; an empty stream yields only the code size and this.
    imageData.push_back(0);
    return imageData;
}

Bytes WriteGif(const std::vector<GifImage>& images) {
    int screenWidth = 0;
    int screenHeight = 0;
    for (const GifImage& image : images) {
        screenWidth = std::max(screenWidth, image.width);
        screenHeight = std::max(screenHeight, image.height);
    }
    Bytes out;
    gif::append_header(out, screenWidth, screenHeight, {});
    for (const GifImage& image : images)
        gif::append_frame(out, {0, 0, image.width, image.height, false}, GreyLevels(1 << image.codeSize),
                          FramedImageData(image.codeSize, image.codeStream));
    gif::append_trailer(out);
    return out;
}

}  // namespace qarn::test
