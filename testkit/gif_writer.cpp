// SPDX-License-Identifier: MIT
#include "gif_writer.h"

#include <algorithm>

#include "qarn_gif.hpp"

namespace qarn::test {

Bytes GreyLevels(int colours) {
    Bytes rgb;
    for (int index = 0; index < colours; ++index)
        rgb.insert(rgb.end(), 3, std::uint8_t(index * 255 / (colours - 1)));
    return rgb;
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
    for (const GifImage& image : images) {
        Bytes imageData;
        gif::sub_block_writer framed(
            [&imageData](const std::uint8_t* data, std::size_t length) {
                imageData.insert(imageData.end(), data, data + length);
            },
            code_size{image.codeSize});
        framed(image.codeStream.data(), image.codeStream.size());
        framed.finish();
        gif::append_frame(out, {0, 0, image.width, image.height, false}, GreyLevels(1 << image.codeSize),
                          imageData);
    }
    gif::append_trailer(out);
    return out;
}

}  // namespace qarn::test
