// SPDX-License-Identifier: MIT
// A round trip: the data compressed in chunks of the input's choosing and any
// block size, then decompressed the same way, must come back unchanged. On the
// way the stream must be the one a single chunk gives, within
// QARN_COMPRESS_BOUND; data with a byte that is not a root must stop the
// compressor with QarnCodecError after only a beginning of that stream. Both
// engines read their chunks from guarded read-only memory.
//
// Input: codeSize, flags, compressor block size (2 bytes) and chunking
// (2 bytes), decompressor block size (2 bytes) and chunking (2 bytes), then
// the data. Flags: bit 0 keeps bytes that are not roots (codeSize below 8),
// bits 1 to 7 repeat the data (with a shift per round) that many times more,
// up to 64 KiB, to reach full tables and long strings.
#include <algorithm>

#include "fuzz_input.h"
#include "stream_run.h"

using namespace qarn::fuzz;

namespace {

std::vector<std::uint8_t> Data(std::span<const std::uint8_t> rest, std::uint8_t flags, int codeSize) {
    const std::size_t rounds = 1 + (flags >> 1);
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(rest.size() * rounds, 1 << 16));
    const bool keepAll = (flags & 1) != 0 || codeSize >= 8;
    const std::uint8_t mask = std::uint8_t((1u << std::min(codeSize, 8)) - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = rest[(i + i / rest.size()) % rest.size()];
        bytes[i] = keepAll ? byte : byte & mask;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* fuzzData, std::size_t size) {
    FuzzInput input(fuzzData, size);
    const int codeSize = input.CodeSize();
    const std::uint8_t flags = input.Byte();
    const std::int32_t compressBufferSize = input.BufferSize();
    const FuzzInput::Chunking compressChunking = input.ChunkingOf();
    const std::int32_t decompressBufferSize = input.BufferSize();
    const FuzzInput::Chunking decompressChunking = input.ChunkingOf();
    const std::vector<std::uint8_t> data = Data(input.Rest(), flags, codeSize);

    qarn::test::GuardedReader compressReader(data, compressChunking.Lengths(data.size()));
    StreamRun compress(QarnCompressEx, compressReader, compressBufferSize);
    const std::int32_t result = compress.Run(codeSize);
    const std::vector<std::uint8_t>& stream = compress.Output();

    const std::size_t roots = std::size_t(1) << codeSize;
    const auto notARoot = std::find_if(data.begin(), data.end(), [&](std::uint8_t byte) { return byte >= roots; });
    const std::span<const std::uint8_t> valid(data.data(), std::size_t(notARoot - data.begin()));
    StreamRun whole(QarnCompressEx, valid, 1 << 20);
    FUZZ_CHECK(whole.Run(codeSize) == QarnOk);
    const std::vector<std::uint8_t>& reference = whole.Output();
    FUZZ_CHECK(reference.size() <= QARN_COMPRESS_BOUND(valid.size()));
    if (notARoot != data.end()) {
        FUZZ_CHECK(result == QarnCodecError);
        FUZZ_CHECK(stream.size() <= reference.size() && std::equal(stream.begin(), stream.end(), reference.begin()));
        return 0;
    }
    FUZZ_CHECK(result == QarnOk);
    FUZZ_CHECK(stream == reference);

    qarn::test::GuardedReader decompressReader(stream, decompressChunking.Lengths(stream.size()));
    StreamRun decompress(QarnDecompressEx, decompressReader, decompressBufferSize);
    FUZZ_CHECK(decompress.Run(codeSize) == QarnOk);
    FUZZ_CHECK(decompress.Output() == data);
    return 0;
}
