// SPDX-License-Identifier: MIT
// Decompression of an arbitrary stream. The chunks lie in read-only memory
// that ends at an inaccessible page, so any read past a chunk, any write into
// one and any touch of a chunk already replaced crashes.
//
// A raw stream's result and bytes must be those of the same stream decoded
// from one plain chunk: how the input is cut and the block size never change
// what a stream decodes to. Random bytes seldom get far, though, before an
// invalid code; so in the other mode the data picks a valid code at each step
// instead (the table model of the tests makes the stream and says what it
// decodes to), and the run must deliver exactly that. Those streams reach full
// tables, long strings and late clear codes.
//
// Input: codeSize, block size (2 bytes), chunking (2 bytes), the reader's
// status at the end of input, mode, then the stream or the picks. Mode: bit 0
// picks valid codes, bits 1 to 7 ask for 50 times that many codes.
#include <algorithm>
#include <array>

#include "fuzz_input.h"
#include "stream_run.h"
#include "testkit/random_codes.h"

using namespace qarn::fuzz;

namespace {

// Checks a raw stream against its decoding from one plain chunk.
void CheckAgainstOneChunk(std::span<const std::uint8_t> stream, int codeSize, std::int32_t bufferSize,
                          std::int32_t result, const std::vector<std::uint8_t>& output) {
    FUZZ_CHECK(result == QarnOk || result == QarnCodecError);
    // Byte by byte when the output is small enough for it, so that an invalid
    // code's output is known to the byte; else in large blocks.
    const bool byteByByte = output.size() <= (1u << 20);
    StreamRun plain(QarnDecompressEx, stream, byteByByte ? 1 : 1 << 16);
    FUZZ_CHECK(plain.Run(codeSize) == result);
    const std::vector<std::uint8_t>& reference = plain.Output();
    if (result == QarnOk) {
        FUZZ_CHECK(output == reference);
    } else if (byteByByte) {
        // Only full blocks reach the writer before an invalid code.
        const std::size_t delivered = reference.size() / std::size_t(bufferSize) * std::size_t(bufferSize);
        FUZZ_CHECK(output.size() == delivered && std::equal(output.begin(), output.end(), reference.begin()));
    } else {
        const std::size_t common = std::min(output.size(), reference.size());
        FUZZ_CHECK(std::equal(output.begin(), output.begin() + std::ptrdiff_t(common), reference.begin()));
    }
}

// The picks two bytes at a time, then numbers that follow from them.
qarn::test::CodedStream PickedCodes(std::span<const std::uint8_t> picks, int codeSize, std::size_t codes) {
    std::size_t at = 0;
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t byte : picks) state = (state ^ byte) * 0x01000193u;
    return qarn::test::ValidCodes(codeSize, codes, [&]() -> std::uint32_t {
        if (at + 2 <= picks.size()) {
            at += 2;
            return std::uint32_t(picks[at - 2] << 8 | picks[at - 1]);
        }
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return state;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int codeSize = input.CodeSize();
    const std::int32_t bufferSize = input.BufferSize();
    const FuzzInput::Chunking chunking = input.ChunkingOf();
    const std::int32_t endStatus = std::array{2, 0, 3, -1}[input.Byte() % 4];
    const std::uint8_t mode = input.Byte();
    const bool picked = (mode & 1) != 0;
    const qarn::test::CodedStream coded =
        picked ? PickedCodes(input.Rest(), codeSize, std::size_t(mode >> 1) * 50) : qarn::test::CodedStream{};
    const std::span<const std::uint8_t> stream = picked ? std::span(coded.stream) : input.Rest();

    qarn::test::GuardedReader reader(stream, chunking.Lengths(stream.size()), endStatus);
    StreamRun guarded(QarnDecompressEx, reader, bufferSize);
    const std::int32_t result = guarded.Run(codeSize);
    if (picked) {
        FUZZ_CHECK(result == QarnOk);
        FUZZ_CHECK(guarded.Output() == coded.output);
    } else {
        CheckAgainstOneChunk(stream, codeSize, bufferSize, result, guarded.Output());
    }
    return 0;
}
