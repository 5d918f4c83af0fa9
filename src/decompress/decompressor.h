// SPDX-License-Identifier: MIT
// The decoder's two ways out: blocks for a writer, and straight into a
// caller's buffer, for QarnDecompress.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qarn.h"

namespace qarn::detail {

// QarnDecompressEx with an output window of whole blocks of at least
// `minimumWindow` bytes (and never less than 4 KiB). QarnDecompressEx takes
// 16 KiB, so that strings outlive small blocks; QarnDecompress, whose second
// block is refused anyway, takes the least.
std::int32_t DecompressInBlocks(const QarnIo* io, const QarnParams* params, std::size_t minimumWindow);

// A destination of at most this many bytes is decoded through a window of
// whole blocks (DecompressInBlocks), no larger than 16 KiB, and copied once; a
// larger one straight into place (DecompressIntoBuffer), which costs a first
// pass over the codes but no storage that grows with it.
inline constexpr std::int32_t kLargestWindowedDestination = 16 * 1024;

// Decodes the stream of `sourceLength` bytes at `source` into the `capacity`
// bytes at `destination`, with QarnDecompress's results: QarnOk when the whole
// output fits; QarnCodecError when it does not (the first capacity bytes
// written) or when an invalid code comes first (nothing written unless the
// output reached the capacity before it); QarnNoMemory with nothing written;
// QarnInvalidArgument for a codeSize outside 2 to 11. No byte after the output
// is written. `capacity` is at least 1; source and destination do not overlap.
std::int32_t DecompressIntoBuffer(const std::uint8_t* source, std::int32_t sourceLength,
                                  std::int32_t codeSize, std::uint8_t* destination, std::int32_t capacity);

}  // namespace qarn::detail
