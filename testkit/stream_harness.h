// SPDX-License-Identifier: MIT
// A scripted reader and a recording writer for driving the streaming calls,
// with the order of every callback kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "chunking.h"
#include "qarn.h"
#include "test_inputs.h"

namespace qarn::test {

// One answer of the reader: its status and, with QarnReadChunk, the length
// and the pointer it stores (left untouched with any other status).
struct ReaderAnswer {
    std::int32_t status = QarnReadChunk;
    std::int32_t length = 0;
    const std::uint8_t* data = nullptr;
};

struct StreamHarness {
    StreamHarness() = default;
    // The answers point into the harness's own chunks.
    StreamHarness(const StreamHarness&) = delete;
    StreamHarness& operator=(const StreamHarness&) = delete;
    StreamHarness(StreamHarness&&) = default;
    StreamHarness& operator=(StreamHarness&&) = default;

    // Reader script: reader call n (1 = the first) answers `fault` when n is
    // `faultCall`, else the n-th of `answers`, else `endStatus`.
    std::vector<ReaderAnswer> answers;
    std::int32_t endStatus = QarnReadEnd;
    int faultCall = 0;
    ReaderAnswer fault;
    // Sets `answers` to hand over these chunks, which the harness keeps.
    void Deliver(std::vector<Bytes> chunks);
    void Deliver(const Bytes& input, const ChunkLengths& lengths) { Deliver(Cut(input, lengths)); }

    // Writer script: refuse the writer call with this number (1 = the first)
    // by returning `refusal`; 0 accepts everything.
    int refuseCall = 0;
    std::int32_t refusal = QarnWriteRefused;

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

private:
    std::vector<Bytes> chunks_;
};

// Runs QarnCompressEx or QarnDecompressEx on `input` cut into chunks of
// `chunkSize` (0 = one chunk) and returns the result; the harness keeps the rest.
std::int32_t Compress(StreamHarness& harness, const Bytes& input, int codeSize, std::int32_t bufferSize,
                      std::size_t chunkSize = 0);
std::int32_t Decompress(StreamHarness& harness, const Bytes& stream, int codeSize, std::int32_t bufferSize,
                        std::size_t chunkSize = 0);

// Whole-buffer helpers over the streaming calls; they throw std::runtime_error
// on a result other than QarnOk, which fails the test that called them.
Bytes CompressAll(const Bytes& input, int codeSize = 8);
Bytes DecompressAll(const Bytes& stream, int codeSize = 8);

}  // namespace qarn::test
