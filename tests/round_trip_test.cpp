// SPDX-License-Identifier: MIT
// Round trips through both engines over code sizes, chunkings and block sizes.
#include <gtest/gtest.h>

#include <random>

#include "qarn.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// Feeds the compressor's output straight back into the decompressor with the same block and chunk
// sizes. A failed ASSERT leaves only this helper, so the caller's loops go on with the next
// combination.
void ExpectRoundTrip(const Bytes& input, int codeSize, std::int32_t bufferSize, std::size_t chunkSize) {
    StreamHarness compress;
    ASSERT_EQ(Compress(compress, input, codeSize, bufferSize, chunkSize), QarnOk);
    const Bytes stream = compress.Output();
    StreamHarness decompress;
    ASSERT_EQ(Decompress(decompress, stream, codeSize, bufferSize, chunkSize), QarnOk);
    ASSERT_EQ(decompress.Output(), input);
    // Each block but the last must be full; the last is left unchecked since it may be shorter.
    // Writing i + 1 on the left keeps the unsigned size from wrapping when there are no blocks.
    for (std::size_t i = 0; i + 1 < decompress.blocks.size(); ++i)
        ASSERT_EQ(decompress.blocks[i].size(), std::size_t(bufferSize));
}

TEST(RoundTrip, EveryCodeSizeChunkingAndBlockSize) {
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        // Input bytes must fit in codeSize bits: codeSize 2 allows 0 to 3. From 8 up a byte can't
        // exceed 255, so the limit stays at 256.
        const unsigned limit = codeSize < 8 ? 1u << codeSize : 256u;
        const std::vector<Bytes> inputs = {
            {},
            {std::uint8_t(limit - 1)},
            Words(3000, unsigned(codeSize), limit),
            RandomBytes(3000, unsigned(codeSize), limit),
            Bytes(5000, std::uint8_t(limit / 2)),
            Words(40000, 100 + unsigned(codeSize), limit),  // fills the table several times
        };
        for (std::size_t n = 0; n < inputs.size(); ++n)
            for (std::int32_t bufferSize : {1, 2, 3, 64, 4096, 1 << 20})
                for (std::size_t chunkSize : {0, 1, 2, 3, 7}) {
                    SCOPED_TRACE(testing::Message()
                                 << "codeSize " << codeSize << ", input " << n << ", bufferSize "
                                 << bufferSize << ", chunks " << chunkSize);
                    ExpectRoundTrip(inputs[n], codeSize, bufferSize, chunkSize);
                }
    }
}

TEST(RoundTrip, RandomChunksAndBlocks) {
    // The fixed seed repeats the same rounds on each run; adding or moving a draw changes the
    // cases after it.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const int codeSize = 2 + int(random() % 10);
        const unsigned limit = codeSize < 8 ? 1u << codeSize : 256u;
        const Bytes input = round % 2 ? Words(random() % 20000, unsigned(round), limit)
                                      : RandomBytes(random() % 9000, unsigned(round), limit);
        StreamHarness compress;
        compress.Deliver(input, RandomLengths(input.size(), 299, unsigned(random())));  // empty chunks too
        const std::int32_t bufferSize = 1 + std::int32_t(random() % 700);
        QarnIo io = compress.Io(bufferSize);
        const QarnParams params{0, codeSize};
        ASSERT_EQ(QarnCompressEx(&io, &params), QarnOk);
        const Bytes stream = compress.Output();
        // How the input is chunked and the output cut into blocks must not change the stream's
        // bytes.
        ASSERT_EQ(stream, CompressAll(input, codeSize));

        StreamHarness decompress;
        decompress.Deliver(stream, RandomLengths(stream.size(), 39, unsigned(random())));
        // The decompressor gets chunk and block sizes of its own, unrelated to those used for
        // compressing.
        io = decompress.Io(1 + std::int32_t(random() % 5000));
        ASSERT_EQ(QarnDecompressEx(&io, &params), QarnOk);
        ASSERT_EQ(decompress.Output(), input) << "round " << round;
    }
}

TEST(RoundTrip, StringsLongerThan2048Bytes) {
    // Two million equal bytes: every code is one byte longer than the one
    // before, up to strings of about 2000 bytes, with no clear code in between;
    // with codeSize 2 a full table's strings reach 4091 bytes.
    const Bytes run(2'000'000, 0x5a);
    const Bytes stream = CompressAll(run);
    // Strings of 1, 2, 3 and so on up to 2000 bytes cover 2000 * 2001 / 2 = 2,001,000 bytes, so
    // about 2000 codes of at most 12 bits suffice, roughly 3000 bytes.
    EXPECT_LT(stream.size(), 4000u);
    // With blocks of 1 and 1000 bytes the longest strings must span several blocks; 1 << 22 holds
    // the whole run in one.
    for (std::int32_t bufferSize : {1, 1000, 4096, 4099, 65536, 1 << 22}) {
        StreamHarness harness;
        ASSERT_EQ(Decompress(harness, stream, 8, bufferSize), QarnOk);
        ASSERT_EQ(harness.Output(), run) << bufferSize;
    }
    // Strings of 1 to 4091 bytes add up to 4091 * 4092 / 2 = 8,370,186 bytes; the 10 more carry
    // the input past the longest string.
    const Bytes longest(4091 * 4092 / 2 + 10, 1);
    for (std::int32_t bufferSize : {4095, 1 << 24}) {
        StreamHarness harness;
        ASSERT_EQ(Decompress(harness, CompressAll(longest, 2), 2, bufferSize), QarnOk);
        ASSERT_EQ(harness.Output(), longest);
    }
}

}  // namespace
}  // namespace qarn::test
