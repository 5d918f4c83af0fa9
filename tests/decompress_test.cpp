// SPDX-License-Identifier: MIT
// QarnDecompressEx: output bytes, block boundaries, callback order and results,
// and the stream quirks the decoder accepts.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>
#include <utility>

#include "qarn.h"
#include "testkit/code_packing.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

struct DecodeCase {
    const char* name;
    int codeSize;
    std::string stream;
    std::int32_t bufferSize;
    std::vector<std::string> blocks;
    std::int32_t result;
    // Bytes up to the end code's last bit; 0 when the reader ends the input
    // first (one reader call more than there are chunks).
    std::size_t bytesToTheEndCode;
};
void PrintTo(const DecodeCase& example, std::ostream* out) { *out << example.name; }

class DecompressExample : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecompressExample, WritesTheseBlocks) {
    const DecodeCase& example = GetParam();
    const Bytes stream = FromHex(example.stream);
    for (std::size_t chunkSize : {std::size_t(0), std::size_t(2), std::size_t(1)}) {
        SCOPED_TRACE(chunkSize == 0 ? "one chunk" : "chunks of " + std::to_string(chunkSize));
        StreamHarness harness;
        EXPECT_EQ(Decompress(harness, stream, example.codeSize, example.bufferSize, chunkSize),
                  example.result);
        std::vector<std::string> blocks;
        for (const Bytes& block : harness.blocks) blocks.push_back(ToHex(block));
        EXPECT_EQ(blocks, example.blocks);
        if (example.result != QarnOk) continue;
        const std::size_t chunks = EvenLengths(stream.size(), chunkSize).size();
        if (example.bytesToTheEndCode == 0)
            EXPECT_EQ(harness.readerCalls, int(chunks) + 1);
        else if (chunkSize == 0)
            EXPECT_EQ(harness.readerCalls, 1);
        else
            EXPECT_EQ(harness.readerCalls, int((example.bytesToTheEndCode + chunkSize - 1) / chunkSize));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecompressExample,
    testing::Values(
        DecodeCase{"EmptyInput", 8, "", 64, {}, QarnOk, 0},
        DecodeCase{"EndCodeAlone", 8, "01 01", 64, {}, QarnOk, 2},
        DecodeCase{"ClearAndEnd", 8, "00 03 02", 64, {}, QarnOk, 3},
        DecodeCase{"NoLeadingClearCode", 8, "41 84 04 04", 64, {"41 42"}, QarnOk, 4},
        DecodeCase{"KwKwK", 8, "00 83 08 0c 08", 64, {"41 41 41"}, QarnOk, 5},
        DecodeCase{"KwKwKString", 8, "00 83 08 11 48 30 20", 64, {"41 42 41 42 41 42 41"}, QarnOk, 7},
        DecodeCase{"CodeAboveNextFree", 8, "00 83 10 0c 08", 64, {}, QarnCodecError, 0},
        DecodeCase{"KwKwKWithoutPreviousCode", 8, "00 05 06 04", 64, {}, QarnCodecError, 0},
        DecodeCase{"NoEndCode", 8, "00 83 08 01", 64, {"41 42"}, QarnOk, 0},
        DecodeCase{"ClearAfterClearAndBeforeEnd", 8, "00 01 06 01 18 10", 64, {"41"}, QarnOk, 6},
        DecodeCase{"BlocksOf4",
                   8,
                   "00 83 08 19 42 a4 88 91 23 48 02 02",
                   4,
                   {"41 42 43 44", "45 46 47 48"},
                   QarnOk,
                   12},
        DecodeCase{"BlocksOf3",
                   8,
                   "00 83 08 19 42 a4 88 91 23 48 02 02",
                   3,
                   {"41 42 43", "44 45 46", "47 48"},
                   QarnOk,
                   12},
        DecodeCase{"BlocksOf1",
                   8,
                   "00 83 08 19 42 a4 88 91 23 48 02 02",
                   1,
                   {"41", "42", "43", "44", "45", "46", "47", "48"},
                   QarnOk,
                   12},
        DecodeCase{"CodeSize2", 2, "44 54", 64, {"00 01 02"}, QarnOk, 2},
        // The end code at the width of the code before it, ending on a byte
        // boundary: its low bits already make the end code, so the reader is
        // not asked for the bit it lacks.
        DecodeCase{"CodeSize2EndCodeLacksItsLastBit",
                   2,
                   "04 02 02 13 21 51",
                   64,
                   {"00 00 01 00 02 00 03 01 01 02 01"},
                   QarnOk,
                   6},
        // Written 5 bits wide; its low 4 bits, in byte 6, already end it.
        DecodeCase{"CodeSize2EndCodeWidened",
                   2,
                   "04 02 02 13 21 51 00",
                   64,
                   {"00 00 01 00 02 00 03 01 01 02 01"},
                   QarnOk,
                   6},
        DecodeCase{"CodeSize9RootsAbove255", 9, "00 b2 14 84 80 01 02", 64, {"2c 41 2c 41"}, QarnOk, 7},
        DecodeCase{"TrailingBytesNeverRead", 8, "00 83 04 04 ff ff ff", 64, {"41"}, QarnOk, 4},
        // The end code one bit narrower than the decoder reads it, followed by
        // a byte whose lowest bit is 1 (the bytes after a stream in a destination).
        DecodeCase{"NarrowEndCodeThenAOneBit",
                   2,
                   "04 02 02 13 21 51 01",
                   64,
                   {"00 00 01 00 02 00 03 01 01 02 01"},
                   QarnOk,
                   6}),

    [](const auto& info) { return info.param.name; });

TEST(Decompress, EndCodeReadOneBitWider) {
    // 00 .. fe: the 254th addition makes the next free code 512, so the end
    // code written at 9 bits is read at 10; its tenth bit is a zero fill bit.
    Bytes input(255);
    std::iota(input.begin(), input.end(), 0);
    const Bytes stream = CompressAll(input);
    StreamHarness harness;
    ASSERT_EQ(Decompress(harness, stream, 8, 64), QarnOk);
    EXPECT_EQ(harness.Output(), input);
    EXPECT_EQ(harness.readerCalls, 1);
}

// Regression: right after a widening, an end code written at the width of the
// code before it and ending on a byte boundary made the decoder ask the reader
// for one more chunk after the stream (a reader on a pipe then blocks). Every
// end code at every width, right after each widening, at each bit alignment,
// written narrow (as QarnCompressEx does) or at the width the decoder reads:
// the reader is never called after the chunk holding the end code's last bit
// (nor for the end code's top bit, which cannot change the outcome there).
TEST(Decompress, StopsAtTheEndCodesLastBit) {
    for (int codeSize = 2; codeSize <= 10; ++codeSize) {
        const unsigned clearCode = 1u << codeSize, endCode = clearCode + 1, firstWidth = codeSize + 1;
        // A generation of roots up to the first widening, then a clear code one
        // bit wider; with clear codes alone this shifts the alignment by any
        // number of bits.
        std::vector<std::pair<unsigned, unsigned>> wideningGeneration;
        Bytes wideningOutput;
        for (unsigned code = 0; code + 1 < clearCode; ++code) {
            wideningGeneration.push_back({code, firstWidth});
            wideningOutput.push_back(std::uint8_t(code));
        }
        wideningGeneration.push_back({clearCode, firstWidth + 1});
        for (unsigned width = firstWidth + 1; width <= 12; ++width) {
            std::set<unsigned> alignments;
            for (int generations = 0; generations < 8; ++generations)
                for (int clears = 0; clears < 8; ++clears) {
                    std::vector<std::pair<unsigned, unsigned>> codes;
                    Bytes expected;
                    for (int g = 0; g < generations; ++g) {
                        codes.insert(codes.end(), wideningGeneration.begin(), wideningGeneration.end());
                        expected.insert(expected.end(), wideningOutput.begin(), wideningOutput.end());
                    }
                    codes.insert(codes.end(), std::size_t(clears), {clearCode, firstWidth});
                    // Roots until the last addition makes the next free code 2^(width - 1).
                    unsigned nextCode = clearCode + 2, codeWidth = firstWidth;
                    for (unsigned n = 0; nextCode < 1u << (width - 1); ++n) {
                        const unsigned root = (n * 5 + 1) % clearCode;
                        codes.push_back({root, codeWidth});
                        expected.push_back(std::uint8_t(root));
                        if (n > 0 && ++nextCode == 1u << codeWidth) ++codeWidth;
                    }
                    ASSERT_EQ(codeWidth, width);
                    std::size_t bits = 0;
                    for (auto [code, codeBits] : codes) bits += codeBits;
                    if (!alignments.insert(unsigned(bits % 8)).second) continue;

                    for (unsigned endWidth : {width - 1, width}) {
                        std::vector<std::pair<unsigned, unsigned>> stream = codes;
                        stream.push_back({endCode, endWidth});
                        const Bytes bytes = PackCodes(stream);
                        for (std::size_t chunkSize : {std::size_t(0), std::size_t(1)}) {
                            SCOPED_TRACE(testing::Message() << "codeSize " << codeSize << ", width " << width
                                                            << ", alignment " << bits % 8 << ", end code at "
                                                            << endWidth << " bits, chunks of " << chunkSize);
                            StreamHarness harness;
                            std::vector<Bytes> chunks = Cut(bytes, EvenLengths(bytes.size(), chunkSize));
                            chunks.push_back(FromHex("ff"));  // what follows the stream
                            harness.Deliver(std::move(chunks));
                            const QarnIo io = harness.Io(1 << 16);
                            const QarnParams params{0, codeSize};
                            ASSERT_EQ(QarnDecompressEx(&io, &params), QarnOk);
                            EXPECT_EQ(harness.Output(), expected);
                            // The end code's low width - 1 bits already end the stream.
                            const std::size_t lastByte = (bits + width - 1 + 7) / 8;
                            EXPECT_EQ(harness.readerCalls, chunkSize == 0 ? 1 : int(lastByte));
                        }
                    }
                }
            EXPECT_EQ(alignments.size(), 8u) << "codeSize " << codeSize << ", width " << width;
        }
    }
}

TEST(Decompress, InvalidCodes) {
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, unsigned>> codes;
        std::string delivered;  // blocks of 2 accepted before the error
    };
    const Case cases[] = {
        {"AboveNextFreeAtTheStart", {{300, 9}}, ""},
        {"KwKwKAtTheStart", {{258, 9}}, ""},
        {"AboveNextFreeInTheMiddle", {{256, 9}, {65, 9}, {66, 9}, {67, 9}, {68, 9}, {262, 9}}, "41 42 43 44"},
        {"KwKwKRightAfterAClear", {{65, 9}, {66, 9}, {67, 9}, {256, 9}, {258, 9}}, "41 42"},
        {"AboveNextFreeAfterAClear", {{65, 9}, {66, 9}, {256, 9}, {65, 9}, {259, 9}}, "41 42"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        StreamHarness harness;
        EXPECT_EQ(Decompress(harness, PackCodes(example.codes), 8, 2), QarnCodecError);
        EXPECT_EQ(ToHex(harness.Output()), example.delivered);
        EXPECT_EQ(harness.blocks.size() * 2, harness.Output().size());  // no partial block handed over
    }
}

TEST(Decompress, FullTableReadsOnAtTwelveBitsUntilAClear) {
    // Roots only: each code after the first adds the pair (previous, current).
    std::vector<std::pair<unsigned, unsigned>> codes{{256, 9}};
    Bytes expected;
    unsigned nextCode = 258, width = 9;
    for (int n = 0; nextCode < 4096 || n < 3900; ++n) {
        const unsigned root = (n * 7) % 256;
        codes.push_back({root, width});
        expected.push_back(std::uint8_t(root));
        if (n > 0 && nextCode < 4096 && ++nextCode == (1u << width) && width < 12) ++width;
    }
    ASSERT_EQ(width, 12u);
    // 4095 is the pair of the 3838th and 3839th roots; with a full table it is still valid.
    codes.push_back({4095, 12});
    expected.push_back(std::uint8_t((3837 * 7) % 256));
    expected.push_back(std::uint8_t((3838 * 7) % 256));
    codes.push_back({256, 12});
    codes.push_back({65, 9});
    codes.push_back({257, 9});
    expected.push_back(0x41);
    for (std::size_t chunkSize : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
        StreamHarness harness;
        ASSERT_EQ(Decompress(harness, PackCodes(codes), 8, 1000, chunkSize), QarnOk);
        EXPECT_EQ(harness.Output(), expected);
    }
}

TEST(Decompress, CodeSpreadOverThreeChunks) {
    // codeSize 10, 11-bit codes: with one-byte chunks the third code (bits 22
    // to 32) begins in the third chunk, fills the fourth and ends in the fifth.
    const Bytes stream = PackCodes({{1024, 11}, {65, 11}, {66, 11}, {1025, 11}});
    StreamHarness harness;
    ASSERT_EQ(Decompress(harness, stream, 10, 64, 1), QarnOk);
    EXPECT_EQ(ToHex(harness.Output()), "41 42");
    EXPECT_EQ(harness.readerCalls, 6);
}

}  // namespace
}  // namespace qarn::test
