// SPDX-License-Identifier: MIT
// giflib, the peer QarnLib is measured against, driven in memory: the input
// bytes are the pixels of one 256-colour image, written as a whole GIF file
// (header, palette, image descriptor, sub-blocks, trailer) through a custom
// output function and read back through a custom input function. Its figures
// therefore include the GIF framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output_buffer.h"

namespace qarn::bench {

// False when the benchmarks were built without giflib; the calls below then fail.
bool GiflibAvailable();
std::string GiflibVersion();

// The image's width for `length` pixels; its height is length / width rounded
// up, the last row padded with zeros.
std::size_t GifWidth(std::size_t length);
// Pixels the decoded image holds: `length` rounded up to whole rows.
std::size_t GifPixelCount(std::size_t length);

// Writes the GIF into `out`. giflib's EGifPutLine takes a writable line, so
// `pixels` is not const (the values are left as they are).
bool GifEncode(std::uint8_t* pixels, std::size_t length, OutputBuffer& out);

// Decodes the GIF's first image into `pixels`, whose length becomes the
// image's pixel count.
bool GifDecode(const std::uint8_t* gif, std::size_t length, OutputBuffer& pixels);

}  // namespace qarn::bench
