// SPDX-License-Identifier: MIT
// Round trips through both engines over code sizes, chunkings and block sizes.
#include <gtest/gtest.h>

#include <random>

#include "qarn.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// Text-like bytes below `limit`: words from a small vocabulary.
Bytes Words(std::size_t count, unsigned limit, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> vocabulary(200);
    for (Bytes& word : vocabulary) {
        word.resize(1 + random() % 9);
        for (auto& byte : word) byte = std::uint8_t(random() % limit);
    }
    Bytes bytes;
    while (bytes.size() < count) {
        const Bytes& word = vocabulary[random() % vocabulary.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(count);
    return bytes;
}

Bytes Noise(std::size_t count, unsigned limit, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = std::uint8_t(random() % limit);
    return bytes;
}

void ExpectRoundTrip(const Bytes& input, int codeSize, std::int32_t bufferSize, std::size_t chunkSize) {
    StreamHarness compress;
    ASSERT_EQ(Compress(compress, input, codeSize, bufferSize, chunkSize), QarnOk);
    const Bytes stream = compress.Output();
    StreamHarness decompress;
    ASSERT_EQ(Decompress(decompress, stream, codeSize, bufferSize, chunkSize), QarnOk);
    ASSERT_EQ(decompress.Output(), input);
    for (std::size_t i = 0; i + 1 < decompress.blocks.size(); ++i)
        ASSERT_EQ(decompress.blocks[i].size(), std::size_t(bufferSize));
}

TEST(RoundTrip, EveryCodeSizeChunkingAndBlockSize) {
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const unsigned limit = codeSize < 8 ? 1u << codeSize : 256u;
        const std::vector<Bytes> inputs = {
            {},
            {std::uint8_t(limit - 1)},
            Words(3000, limit, unsigned(codeSize)),
            Noise(3000, limit, unsigned(codeSize)),
            Bytes(5000, std::uint8_t(limit / 2)),
            Words(40000, limit, 100 + unsigned(codeSize)),  // fills the table several times
        };
        for (std::size_t n = 0; n < inputs.size(); ++n)
            for (std::int32_t bufferSize : {1, 2, 3, 64, 4096, 1 << 20})
                for (std::size_t chunkSize : {0, 1, 2, 3, 7}) {
                    SCOPED_TRACE(testing::Message() << "codeSize " << codeSize << ", input " << n << ", bufferSize "
                                                    << bufferSize << ", chunks " << chunkSize);
                    ExpectRoundTrip(inputs[n], codeSize, bufferSize, chunkSize);
                }
    }
}

TEST(RoundTrip, RandomChunksAndBlocks) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const int codeSize = 2 + int(random() % 10);
        const unsigned limit = codeSize < 8 ? 1u << codeSize : 256u;
        const Bytes input = round % 2 ? Words(random() % 20000, limit, round) : Noise(random() % 9000, limit, round);
        StreamHarness compress;
        compress.chunks.clear();
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t length = std::min(input.size() - at, std::size_t(random() % 300));
            compress.chunks.emplace_back(input.begin() + at, input.begin() + at + length);  // empty chunks too
            at += length;
        }
        const std::int32_t bufferSize = 1 + std::int32_t(random() % 700);
        QarnIo io = compress.Io(bufferSize);
        const QarnParams params{0, codeSize};
        ASSERT_EQ(QarnCompressEx(&io, &params), QarnOk);
        const Bytes stream = compress.Output();
        ASSERT_EQ(stream, CompressAll(input, codeSize));

        StreamHarness decompress;
        std::size_t at = 0;
        while (at < stream.size()) {
            const std::size_t length = std::min(stream.size() - at, std::size_t(random() % 40));
            decompress.chunks.emplace_back(stream.begin() + at, stream.begin() + at + length);
            at += length;
        }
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
    EXPECT_LT(stream.size(), 4000u);
    for (std::int32_t bufferSize : {1, 1000, 4096, 4099, 65536, 1 << 22}) {
        StreamHarness harness;
        ASSERT_EQ(Decompress(harness, stream, 8, bufferSize), QarnOk);
        ASSERT_EQ(harness.Output(), run) << bufferSize;
    }
    const Bytes longest(4091 * 4092 / 2 + 10, 1);
    for (std::int32_t bufferSize : {4095, 1 << 24}) {
        StreamHarness harness;
        ASSERT_EQ(Decompress(harness, CompressAll(longest, 2), 2, bufferSize), QarnOk);
        ASSERT_EQ(harness.Output(), longest);
    }
}

TEST(RoundTrip, CallbackMayDecompressOnItsOwn) {
    const Bytes input = Words(5000, 256, 3);
    const Bytes stream = CompressAll(input);
    static Bytes inner;
    static Bytes innerStream;
    innerStream = CompressAll(Noise(3000, 256, 4));
    StreamHarness harness;
    harness.chunks = Chunked(stream, 100);
    QarnIo io = harness.Io(777);
    io.read = [](std::int32_t* length, const std::uint8_t** data, void* context) -> std::int32_t {
        inner = DecompressAll(innerStream);
        return StreamHarness::Read(length, data, context);
    };
    const QarnParams params{0, 8};
    ASSERT_EQ(QarnDecompressEx(&io, &params), QarnOk);
    EXPECT_EQ(harness.Output(), input);
    EXPECT_EQ(inner, Noise(3000, 256, 4));
}

}  // namespace
}  // namespace qarn::test
