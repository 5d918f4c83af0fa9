// SPDX-License-Identifier: MIT
// The code sizes GIF image data may carry: its colour tables have 2 to 256
// entries, so its code-size byte is 2 to 8.
#pragma once

namespace qarn::tool {

inline constexpr int kGifSmallestCodeSize = 2;
inline constexpr int kGifLargestCodeSize = 8;

}  // namespace qarn::tool
