// SPDX-License-Identifier: MIT
// Decompression of an arbitrary stream, from chunks in checked memory (see
// chunked_input.h): any read past a chunk, any write into one and any touch of
// a chunk already replaced is caught.
//
// A raw stream's result and bytes must be those of the same stream decoded
// from one plain chunk: how the input is cut and the block size never change
// what a stream decodes to. Random bytes seldom get far, though, before an
// invalid code; so in the other mode the data picks a valid code at each step
// instead (picked_codes.h makes the stream and says what it decodes to), and
// the run must deliver exactly that. Those streams reach full tables, long
// strings and late clear codes. Either way the reader must not be called after
// the chunk that holds the end code's last bit.
//
// Input: codeSize, memory (guard pages or heap), block size (2 bytes),
// chunking (2 bytes), the reader's status at the end of input, mode, then the
// stream or the picks. Mode: bit 0 picks valid codes, bits 1 to 7 ask for 50
// times that many codes (see PickedCount).
#include <algorithm>
#include <array>

#include "code_walk.h"
#include "fuzz_input.h"
#include "picked_codes.h"
#include "stream_run.h"

using namespace qarn::fuzz;

namespace {

// A raw stream of a few KiB can stand for hundreds of MiB; past this much
// output (some full tables' worth) a run is cut short by a refused block, the
// same in every run, so that no input takes long.
constexpr std::size_t kOutputLimit = 1 << 16;

// Checks a raw stream against its decoding from one plain chunk with another
// block size: byte by byte while the output is small, so that an invalid
// code's output is known to the byte, else in blocks of a prime size.
void CheckAgainstOneChunk(std::span<const std::uint8_t> stream, int codeSize, std::int32_t bufferSize,
                          std::int32_t result, const std::vector<std::uint8_t>& output) {
    FUZZ_CHECK(result == QarnOk || result == QarnCodecError);
    const std::int32_t otherSize = output.size() <= 512 ? 1 : bufferSize == 4093 ? 4091 : 4093;
    StreamRun plain(QarnDecompressEx, stream, otherSize);
    plain.RefuseBeyond(kOutputLimit);
    FUZZ_CHECK(plain.Run(codeSize) == result);
    const std::vector<std::uint8_t>& reference = plain.Output();
    if (result == QarnOk) {
        FUZZ_CHECK(output == reference);
        return;
    }
    // Only full blocks reach the writer before an invalid code or the limit:
    // both runs hold the same first bytes, and some length n of output before
    // the stop is rounded down to whole blocks of each size.
    const std::size_t common = std::min(output.size(), reference.size());
    FUZZ_CHECK(std::equal(output.begin(), output.begin() + std::ptrdiff_t(common), reference.begin()));
    FUZZ_CHECK(output.size() % std::size_t(bufferSize) == 0 &&
               reference.size() % std::size_t(otherSize) == 0);
    FUZZ_CHECK(output.size() < reference.size() + std::size_t(otherSize) &&
               reference.size() < output.size() + std::size_t(bufferSize));
}

// Decoding stops at the end code's last bit: the reader is not called again
// after the chunk that holds it, whatever comes after it.
void CheckStopsAtTheEndCode(std::span<const std::uint8_t> stream, int codeSize, const ChunkedInput& chunks) {
    const CodeWalk walk = WalkCodes(stream, codeSize);
    if (walk.end != CodeWalk::End::kEndCode && walk.end != CodeWalk::End::kNarrowEndCode) return;
    const std::size_t lastByte = (walk.endBits - 1) / 8;
    int calls = 0;
    for (std::size_t read = 0; read <= lastByte; ++calls) read += chunks.Lengths()[std::size_t(calls)];
    FUZZ_CHECK(chunks.Calls() <= calls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int codeSize = input.CodeSize();
    const bool guardPages = input.GuardPages();
    const std::int32_t bufferSize = input.BufferSize();
    const FuzzInput::Chunking chunking = input.ChunkingOf();
    const std::int32_t endStatus =
        std::array<std::int32_t, 4>{QarnReadEnd, QarnReadStop, QarnReadFailed, -1}[input.Byte() % 4];
    const std::uint8_t mode = input.Byte();
    const bool picked = (mode & 1) != 0;
    const qarn::test::CodedStream coded =
        picked ? PickedCodes(input.Rest(), codeSize, PickedCount(mode, input.Rest().size()))
               : qarn::test::CodedStream{};
    const std::span<const std::uint8_t> stream = picked ? std::span(coded.stream) : input.Rest();

    ChunkedInput chunks(stream, chunking.Lengths(stream.size()), endStatus, guardPages);
    StreamRun run(QarnDecompressEx, chunks, bufferSize);
    if (!picked) run.RefuseBeyond(kOutputLimit);
    const std::int32_t result = run.Run(codeSize);
    if (picked) {
        FUZZ_CHECK(result == QarnOk);
        FUZZ_CHECK(run.Output() == coded.output);
    } else {
        CheckAgainstOneChunk(stream, codeSize, bufferSize, result, run.Output());
    }
    if (!run.Refused()) CheckStopsAtTheEndCode(stream, codeSize, chunks);
    return 0;
}
