// SPDX-License-Identifier: MIT
// A scripted reader and a recording writer for driving the streaming calls,
// with the order of every callback kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qarn.h"

namespace qarn::test {

using Bytes = std::vector<std::uint8_t>;

// "00 83 04 04" -> {0x00, 0x83, 0x04, 0x04}
Bytes FromHex(const std::string& hex);
std::string ToHex(const Bytes& bytes);

// `count` bytes below `limit` from a generator seeded with `seed`.
Bytes RandomBytes(std::size_t count, unsigned seed, unsigned limit = 256);

// `bytes` cut into chunks of `size` (the last may be shorter); one chunk for 0.
std::vector<Bytes> Chunked(const Bytes& bytes, std::size_t size);

struct StreamHarness {
    // Reader script: these chunks in turn, then `endStatus` for ever.
    std::vector<Bytes> chunks;
    std::int32_t endStatus = 2;
    // Writer script: refuse the writer call with this number (1 = the first)
    // by returning `refusal`; 0 accepts everything.
    int refuseCall = 0;
    std::int32_t refusal = 0;

    // What happened.
    int readerCalls = 0;
    std::vector<Bytes> blocks;  // every block passed to the writer, refused ones included
    std::string order;          // 'R' per reader call, 'W' per writer call

    QarnIo Io(std::int32_t bufferSize);
    Bytes Output() const;  // the accepted blocks, joined
    std::vector<Bytes> AcceptedBlocks() const;

    static std::int32_t QARN_CALL Read(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                       void* context);
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context);
};

// Runs QarnCompressEx or QarnDecompressEx on `input` cut into chunks of
// `chunkSize` (0 = one chunk) and returns the result; the harness keeps the rest.
std::int32_t Compress(StreamHarness& harness, const Bytes& input, int codeSize, std::int32_t bufferSize,
                      std::size_t chunkSize = 0);
std::int32_t Decompress(StreamHarness& harness, const Bytes& stream, int codeSize,
                        std::int32_t bufferSize, std::size_t chunkSize = 0);

// Whole-buffer helpers over the streaming calls; they throw std::runtime_error
// on a result other than QarnOk, which fails the test that called them.
Bytes CompressAll(const Bytes& input, int codeSize = 8);
Bytes DecompressAll(const Bytes& stream, int codeSize = 8);

}  // namespace qarn::test
