// SPDX-License-Identifier: MIT
// The shape of the image the input bytes become, with or without giflib.
#include <algorithm>

#include "giflib_codec.h"

namespace qarn::bench {

std::size_t GifWidth(std::size_t length) { return std::clamp<std::size_t>(length, 1, 4096); }

std::size_t GifPixelCount(std::size_t length) {
    const std::size_t width = GifWidth(length);
    return (length + width - 1) / width * width;
}

}  // namespace qarn::bench
