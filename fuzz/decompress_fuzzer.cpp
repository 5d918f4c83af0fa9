// Decompression of an arbitrary stream. The chunks lie in read-only memory
// that ends at an inaccessible page, so any read past a chunk, any write into
// one and any touch of a chunk already replaced crashes. The result and the
// bytes must be those of the same stream decoded from one plain chunk: how the
// input is cut and the block size never change what a stream decodes to.
//
// Input: codeSize, block size (2 bytes), chunking (2 bytes), the reader's
// status at the end of input, then the stream.
#include <algorithm>
#include <array>

#include "fuzz_input.h"
#include "stream_run.h"

using namespace qarn::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int codeSize = input.CodeSize();
    const std::int32_t bufferSize = input.BufferSize();
    const FuzzInput::Chunking chunking = input.ChunkingOf();
    const std::int32_t endStatus = std::array{2, 0, 3, -1}[input.Byte() % 4];
    const std::span<const std::uint8_t> stream = input.Rest();

    qarn::test::GuardedReader reader(stream, chunking.Lengths(stream.size()), endStatus);
    StreamRun guarded(QarnDecompressEx, reader, bufferSize);
    const std::int32_t result = guarded.Run(codeSize);
    FUZZ_CHECK(result == QarnOk || result == QarnCodecError);

    // Byte by byte when the output is small enough for it, so that an invalid
    // code's output is known to the byte; else in large blocks.
    const std::vector<std::uint8_t>& output = guarded.Output();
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
    return 0;
}
