// SPDX-License-Identifier: MIT
// QarnLib as its users drive it: the streaming calls with a reader that hands
// over a caller's memory in chunks and a writer that copies each block into a
// preallocated destination, and the memory-to-memory calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output_buffer.h"
#include "qarn.h"

namespace qarn::bench {

struct StreamSettings {
    std::size_t chunkSize = 64 * 1024;    // bytes per reader call
    std::int32_t bufferSize = 64 * 1024;  // bytes per writer block
    std::int32_t codeSize = 8;
};

// The four calls of a build of the library: by default those of the library
// the program links; the storage section passes its counting build's.
struct QarnCalls {
    std::int32_t(QARN_CALL* compressEx)(const QarnIo* io, const QarnParams* params) = QarnCompressEx;
    std::int32_t(QARN_CALL* decompressEx)(const QarnIo* io, const QarnParams* params) = QarnDecompressEx;
    std::int32_t(QARN_CALL* compress)(std::int32_t sourceLength, const std::uint8_t* source,
                                      const QarnParams* params, const std::int32_t* destinationCapacity,
                                      std::uint8_t* destination) = QarnCompress;
    std::int32_t(QARN_CALL* decompress)(std::int32_t sourceLength, const std::uint8_t* source,
                                        const QarnParams* params, const std::int32_t* destinationCapacity,
                                        std::uint8_t* destination) = QarnDecompress;
};

// Each returns the call's QarnResult, with the output in `out` (cleared first).
std::int32_t StreamCompress(const std::uint8_t* input, std::size_t length, const StreamSettings& settings,
                            OutputBuffer& out, const QarnCalls& calls = {});
std::int32_t StreamDecompress(const std::uint8_t* stream, std::size_t length, const StreamSettings& settings,
                              OutputBuffer& out, const QarnCalls& calls = {});

// QarnCompress with the whole of `out` as the destination; the stream's length
// is not reported, so `out` keeps its length 0.
std::int32_t MemoryCompress(const std::uint8_t* input, std::size_t length, OutputBuffer& out,
                            const QarnCalls& calls = {});
// QarnDecompress into exactly `decodedLength` bytes of `out`.
std::int32_t MemoryDecompress(const std::uint8_t* stream, std::size_t length, std::size_t decodedLength,
                              OutputBuffer& out, const QarnCalls& calls = {});

// The destination capacity QarnCompress needs for `length` bytes.
std::size_t CompressBound(std::size_t length);

}  // namespace qarn::bench
