// SPDX-License-Identifier: MIT
// How many blocks of working storage each call takes and gives back (see
// docs/behaviour.md, "Memory per call").
#pragma once

namespace qarn::test {

inline constexpr int kCompressorBlocks = 1;    // QarnCompressEx and QarnCompress
inline constexpr int kDecompressorBlocks = 3;  // QarnDecompressEx and QarnDecompress

}  // namespace qarn::test
