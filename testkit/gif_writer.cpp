// SPDX-License-Identifier: MIT
#include "gif_writer.h"

#include <algorithm>

namespace qarn::test {
namespace {

// Builds a GIF89a file in memory: a screen as wide as the widest image and as tall as the tallest,
// then each image's descriptor, grey local table and sub-blocks, then the trailer. WriteGif
// appends everything to one buffer in file order, and Word writes the 16-bit fields low byte
// first, dropping higher bits.
void Word(Bytes& out, int value) {
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t(value >> 8 & 0xFF));
}

}  // namespace

Bytes WriteGif(const std::vector<GifImage>& images) {
    int screenWidth = 0;
    int screenHeight = 0;
    for (const GifImage& image : images) {
        screenWidth = std::max(screenWidth, image.width);
        screenHeight = std::max(screenHeight, image.height);
    }
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    Word(out, screenWidth);
    Word(out, screenHeight);
    out.insert(out.end(), {0x70, 0, 0});  // no global table, 8 bits of colour resolution
    for (const GifImage& image : images) {
        out.push_back(0x2C);
        Word(out, 0);
        Word(out, 0);
        Word(out, image.width);
        Word(out, image.height);
        // The low three bits hold the table size less one: code size 2 gives 0x81, a table of 4
        // entries with greys 0, 85, 170 and 255.
        out.push_back(std::uint8_t(0x80 | (image.codeSize - 1)));  // local table of 2^codeSize entries
        const int colours = 1 << image.codeSize;
        for (int index = 0; index < colours; ++index)
            out.insert(out.end(), 3, std::uint8_t(index * 255 / (colours - 1)));
        out.push_back(std::uint8_t(image.codeSize));
        // A stream of 600 bytes becomes sub-blocks of 255, 255 and 90; an empty one leaves only
        // the terminator.
        for (std::size_t at = 0; at < image.codeStream.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, image.codeStream.size() - at);
            out.push_back(std::uint8_t(length));
            out.insert(out.end(), image.codeStream.begin() + std::ptrdiff_t(at),
                       image.codeStream.begin() + std::ptrdiff_t(at + length));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace qarn::test
