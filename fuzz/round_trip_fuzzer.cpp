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
#include "stream_run.h"

using namespace qarn::fuzz;

namespace {

// The symbols the input's data stands for, below 2^codeSize unless bytes are kept as they are.
std::vector<std::uint8_t> Symbols(std::span<const std::uint8_t> rest, bool asBytes, int codeSize) {
    if (asBytes || codeSize >= 8) return {rest.begin(), rest.end()};
    std::vector<std::uint8_t> symbols(rest.size() * 8 / std::size_t(codeSize));
    const unsigned mask = (1u << codeSize) - 1;
    std::size_t at = 0;
    unsigned pending = 0, bits = 0;
    for (std::uint8_t& symbol : symbols) {
        if (bits < unsigned(codeSize)) pending |= unsigned(rest[at++]) << bits, bits += 8;
        symbol = std::uint8_t(pending & mask);
        pending >>= codeSize, bits -= unsigned(codeSize);
    }
    return symbols;
}

// The symbols, then each further round of them shifted one symbol on.
std::vector<std::uint8_t> Data(std::span<const std::uint8_t> rest, std::uint8_t flags, int codeSize) {
    const std::vector<std::uint8_t> symbols = Symbols(rest, (flags & 1) != 0, codeSize);
    const std::size_t rounds = 1 + (flags >> 1 & 3);
    const std::size_t length = std::min<std::size_t>(symbols.size() * rounds, 24 << 10);
    std::vector<std::uint8_t> data;
    data.reserve(length);
    for (std::size_t round = 0; data.size() < length; ++round) {
        const std::size_t shift = round % symbols.size();
        const auto take = [&](std::size_t from, std::size_t to) {
            to = std::min(to, from + (length - data.size()));
            data.insert(data.end(), symbols.begin() + std::ptrdiff_t(from),
                        symbols.begin() + std::ptrdiff_t(to));
        };
        take(shift, symbols.size());
        take(0, shift);
    }
    return data;
}

}  // namespace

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
