// SPDX-License-Identifier: MIT
// QarnCompressEx: stream bytes, block boundaries, callback order and results.
#include <gtest/gtest.h>

#include <climits>
#include <numeric>

#include "qarn.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

Bytes Ascending(int count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

struct StreamCase {
    const char* name;
    int codeSize;
    Bytes input;
    std::int32_t bufferSize;
    std::vector<std::string> blocks;  // hex, one per writer call
};
void PrintTo(const StreamCase& example, std::ostream* out) { *out << example.name; }

class CompressExample : public testing::TestWithParam<StreamCase> {};

TEST_P(CompressExample, WritesTheseBlocks) {
    const StreamCase& example = GetParam();
    for (std::size_t chunkSize : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
        SCOPED_TRACE(chunkSize == 0 ? "one chunk" : "chunks of " + std::to_string(chunkSize));
        StreamHarness harness;
        ASSERT_EQ(Compress(harness, example.input, example.codeSize, example.bufferSize, chunkSize), QarnOk);
        std::vector<std::string> blocks;
        for (const Bytes& block : harness.blocks) blocks.push_back(ToHex(block));
        EXPECT_EQ(blocks, example.blocks);
        // One reader call per chunk and one that ends the input.
        EXPECT_EQ(harness.readerCalls, int(EvenLengths(example.input.size(), chunkSize).size()) + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CompressExample,
    testing::Values(
        StreamCase{"Empty", 8, {}, 64, {"00 03 02"}},
        StreamCase{"EmptyEndCodeCrossesTheBlock", 8, {}, 2, {"00 03", "02"}},
        StreamCase{"EmptyFillsTheBlockExactly", 7, {}, 2, {"80 81", ""}},
        StreamCase{"EmptyCodeSize2", 2, {}, 64, {"2c"}},
        StreamCase{"EmptyCodeSize11", 11, {}, 64, {"00 18 80"}},
        StreamCase{"OneByte", 8, {0x41}, 64, {"00 83 04 04"}},
        StreamCase{"OneByteSmallBlocks", 8, {0x41}, 2, {"00 83", "04 04"}},
        StreamCase{"LowestByte", 8, {0x00}, 64, {"00 01 04 04"}},
        StreamCase{"HighestByte", 8, {0xff}, 64, {"00 ff 05 04"}},
        StreamCase{"TwoEqualBytes", 8, {0x41, 0x41}, 64, {"00 83 04 09 08"}},
        StreamCase{"ThreeEqualBytes", 8, {0x41, 0x41, 0x41}, 64, {"00 83 08 0c 08"}},
        StreamCase{"KwKwK", 8, {0x61, 0x61, 0x61, 0x61}, 64, {"00 c3 08 0c 13 10"}},
        StreamCase{"KwKwKAsLastCode", 8, FromHex("41 42 41 42 41 42 41"), 64, {"00 83 08 11 48 30 20"}},
        StreamCase{"EightLetters", 8, BytesOf("ABCDEFGH"), 64, {"00 83 08 19 42 a4 88 91 23 48 02 02"}},
        StreamCase{"EightLettersBlocksOf2",
                   8,
                   BytesOf("ABCDEFGH"),
                   2,
                   {"00 83", "08 19", "42 a4", "88 91", "23 48", "02 02"}},
        StreamCase{"EightLettersBlocksOf3",
                   8,
                   BytesOf("ABCDEFGH"),
                   3,
                   {"00 83 08", "19 42 a4", "88 91 23", "48 02 02"}},
        StreamCase{"EightLettersBlocksOf1",
                   8,
                   BytesOf("ABCDEFGH"),
                   1,
                   {"00", "83", "08", "19", "42", "a4", "88", "91", "23", "48", "02", "02"}},
        StreamCase{"CodeSize2OneByte", 2, {0x01}, 64, {"4c 01"}},
        StreamCase{"CodeSize2EndCodeNotWidened", 2, {0x00, 0x01, 0x02}, 64, {"44 54"}},
        StreamCase{"CodeSize2Widens", 2, FromHex("00 01 02 03 00 01 02 03"), 64, {"44 34 86 05"}},
        StreamCase{"CodeSize2EndsOnAByte",
                   2,
                   FromHex("00 00 01 00 02 00 03 01 01 02 01"),
                   64,
                   {"04 02 02 13 21 51"}},
        StreamCase{"CodeSize11", 11, {0x05}, 64, {"00 58 00 01 08"}},
        StreamCase{"Text", 8, WorkedText(), 64, {ToHex(WorkedStream())}}),
    [](const auto& info) { return info.param.name; });

TEST(Compress, WidthGrowsAfterTheEntryOfThePowerOfTwo) {
    // 00 .. fe: the 254th addition makes the next free code 512, not above 512,
    // so every code stays 9 bits; one more byte makes it 513 and widens the last two.
    Bytes stream = CompressAll(Ascending(255));
    ASSERT_EQ(stream.size(), 290u);
    EXPECT_EQ(ToHex(Bytes(stream.end() - 3, stream.end())), "7f 01 01");
    stream = CompressAll(Ascending(256));
    ASSERT_EQ(stream.size(), 291u);
    EXPECT_EQ(ToHex(Bytes(stream.end() - 3, stream.end())), "ff 04 04");
}

TEST(Compress, ChunksOfFourReaderCalls) {
    StreamHarness harness;
    harness.Deliver({{0x41}, {0x42, 0x41, 0x42}, {0x41, 0x42, 0x41}});
    const QarnIo io = harness.Io(64);
    const QarnParams params{0, 8};
    ASSERT_EQ(QarnCompressEx(&io, &params), QarnOk);
    EXPECT_EQ(ToHex(harness.Output()), "00 83 08 11 48 30 20");
    EXPECT_EQ(harness.order, "RRRRW");
}

// Reads the codes of a codeSize-8 stream with the encoder's width schedule and
// checks where the widths change and where the clear codes fall.
TEST(Compress, FullTableClearsAndStartsOverAtNineBits) {
    const Bytes input = RandomBytes(12000, 1);
    const Bytes stream = CompressAll(input);
    std::size_t bit = 0;
    auto next = [&](unsigned width) {
        unsigned code = 0;
        for (unsigned i = 0; i < width; ++i, ++bit)
            code |= unsigned(stream.at(bit / 8) >> (bit % 8) & 1) << i;
        return code;
    };
    // The width of data code number n (from 1) after a clear code.
    auto widthOfDataCode = [](int n) { return n < 256 ? 9u : n < 768 ? 10u : n < 1792 ? 11u : 12u; };

    ASSERT_EQ(next(9), 256u);
    int generations = 0;
    for (;;) {
        int dataCodes = 0;
        unsigned code;
        while ((code = next(widthOfDataCode(dataCodes + 1))) < 256 || code > 257) {
            ++dataCodes;
            ASSERT_LE(dataCodes, 3839);
        }
        if (code == 257) break;
        // A clear code follows exactly the 3839th data code, at 12 bits.
        EXPECT_EQ(dataCodes, 3839);
        ++generations;
    }
    EXPECT_GE(generations, 2);
    EXPECT_EQ((bit + 7) / 8, stream.size());
    EXPECT_EQ(DecompressAll(stream), input);
}

TEST(Compress, CodeSize11GenerationHolds2047DataCodes) {
    const Bytes input = RandomBytes(5000, 2);
    const Bytes stream = CompressAll(input, 11);
    // Every code is 12 bits: the clear code is the first code and code 2048 again after 2047 data codes.
    auto code = [&](std::size_t n) {
        std::size_t bit = n * 12;
        unsigned low = stream[bit / 8] | unsigned(stream[bit / 8 + 1]) << 8;
        return (low >> (bit % 8)) & 0xFFF;
    };
    EXPECT_EQ(code(0), 2048u);
    EXPECT_EQ(code(2048), 2048u);
    for (std::size_t n = 1; n < 2048; ++n) ASSERT_TRUE(code(n) < 2048u || code(n) > 2049u) << n;
    EXPECT_EQ(DecompressAll(stream, 11), input);
}

TEST(Compress, ChunkingNeverChangesTheStream) {
    const Bytes input = RandomBytes(20000, 3, 16);
    StreamHarness whole;
    ASSERT_EQ(Compress(whole, input, 8, 1000), QarnOk);
    for (std::size_t chunkSize : {1, 2, 7, 4096}) {
        StreamHarness chunked;
        ASSERT_EQ(Compress(chunked, input, 8, 1000, chunkSize), QarnOk);
        EXPECT_EQ(chunked.blocks, whole.blocks) << "chunks of " << chunkSize;
    }
}

TEST(Compress, BlockSizeOnlyCutsTheStream) {
    const Bytes input = RandomBytes(5000, 4, 4);
    const Bytes stream = CompressAll(input, 2);
    for (std::int32_t bufferSize : {1, 2, 3, 5, 64, 4096, INT32_MAX}) {
        SCOPED_TRACE(bufferSize);
        StreamHarness harness;
        const std::int32_t result = Compress(harness, input, 2, bufferSize, 100);
        // A 32-bit process may not get the 2^31 + 7 bytes of the largest block
        // (glibc refuses objects above PTRDIFF_MAX, 32-bit Windows has 2 GiB of
        // address space; ASan's allocator hands them out): then it fails cleanly.
        if (sizeof(void*) == 4 && bufferSize == INT32_MAX && result == QarnNoMemory) {
            EXPECT_EQ(harness.order, "");
            continue;
        }
        ASSERT_EQ(result, QarnOk);
        EXPECT_EQ(harness.Output(), stream);
        for (std::size_t i = 0; i + 1 < harness.blocks.size(); ++i)
            ASSERT_EQ(harness.blocks[i].size(), std::size_t(bufferSize));
        EXPECT_LE(harness.blocks.back().size(), std::size_t(bufferSize));
    }
}

TEST(Compress, ByteAboveTheRootsEndsTheCall) {
    // codeSize 2: 4 is the clear code, not a root. The blocks before stay delivered.
    Bytes input = RandomBytes(100, 5, 4);
    input.push_back(4);
    input.push_back(0);
    StreamHarness harness;
    EXPECT_EQ(Compress(harness, input, 2, 2, 10), QarnCodecError);
    EXPECT_GT(harness.blocks.size(), 1u);
    const Bytes valid = CompressAll(Bytes(input.begin(), input.end() - 2), 2);
    const Bytes delivered = harness.Output();
    ASSERT_LE(delivered.size(), valid.size());
    EXPECT_EQ(delivered, Bytes(valid.begin(), valid.begin() + delivered.size()));
    EXPECT_EQ(harness.readerCalls, 11);

    for (int codeSize = 2; codeSize < 8; ++codeSize) {
        StreamHarness first;
        EXPECT_EQ(Compress(first, {std::uint8_t(1u << codeSize)}, codeSize, 64), QarnCodecError);
        EXPECT_EQ(first.order, "R");
    }
}

}  // namespace
}  // namespace qarn::test
