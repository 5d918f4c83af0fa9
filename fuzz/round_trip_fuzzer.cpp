// SPDX-License-Identifier: MIT
// A round trip: the data compressed in chunks of the input's choosing and any
// block size, then decompressed the same way, must come back unchanged. On the
// way the stream must be the one a single chunk gives, within
// QARN_COMPRESS_BOUND; data with a byte that is not a root must stop the
// compressor with QarnCodecError after only a beginning of that stream. Both
// engines read their chunks from checked memory (see chunked_input.h).
//
// Input: codeSize, memory (guard pages or heap), flags, compressor block size
// (2 bytes) and chunking (2 bytes), decompressor block size (2 bytes) and
// chunking (2 bytes), then the data. With codeSize below 8 the data's bits are
// taken codeSize at a time, least significant first, so that a few KiB of
// input fill the table even with 2-bit symbols. Flags: bit 0 takes the data's
// bytes as they are instead (so bytes that are not roots reach the compressor),
// bits 1 and 2 repeat the data (with a shift per round) up to 3 times more, up
// to 24 KiB (enough for a full table of 2-bit symbols), to reach long strings.
#include <algorithm>

#include "fuzz_input.h"
#include "input_symbols.h"
#include "stream_run.h"

using namespace qarn::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* fuzzData, std::size_t size) {
    FuzzInput input(fuzzData, size);
    const int codeSize = input.CodeSize();
    const bool guardPages = input.GuardPages();
    const std::uint8_t flags = input.Byte();
    const std::int32_t compressBufferSize = input.BufferSize();
    const FuzzInput::Chunking compressChunking = input.ChunkingOf();
    const std::int32_t decompressBufferSize = input.BufferSize();
    const FuzzInput::Chunking decompressChunking = input.ChunkingOf();
    const std::vector<std::uint8_t> data = Data(input.Rest(), flags, codeSize);

    ChunkedInput compressChunks(data, compressChunking.Lengths(data.size()), QarnReadEnd, guardPages);
    StreamRun compress(QarnCompressEx, compressChunks, compressBufferSize);
    const std::int32_t result = compress.Run(codeSize);
    const std::vector<std::uint8_t>& stream = compress.Output();

    const std::size_t roots = std::size_t(1) << codeSize;
    const auto notARoot =
        std::find_if(data.begin(), data.end(), [&](std::uint8_t byte) { return byte >= roots; });
    const std::span<const std::uint8_t> valid(data.data(), std::size_t(notARoot - data.begin()));
    // The stream does not depend on the block size either.
    StreamRun whole(QarnCompressEx, valid, 4096);
    FUZZ_CHECK(whole.Run(codeSize) == QarnOk);
    const std::vector<std::uint8_t>& reference = whole.Output();
    FUZZ_CHECK(reference.size() <= QARN_COMPRESS_BOUND(valid.size()));
    if (notARoot != data.end()) {
        FUZZ_CHECK(result == QarnCodecError);
        FUZZ_CHECK(stream.size() <= reference.size() &&
                   std::equal(stream.begin(), stream.end(), reference.begin()));
        return 0;
    }
    FUZZ_CHECK(result == QarnOk);
    FUZZ_CHECK(stream == reference);

    ChunkedInput decompressChunks(stream, decompressChunking.Lengths(stream.size()), QarnReadEnd, guardPages);
    StreamRun decompress(QarnDecompressEx, decompressChunks, decompressBufferSize);
    FUZZ_CHECK(decompress.Run(codeSize) == QarnOk);
    FUZZ_CHECK(decompress.Output() == data);
    return 0;
}
