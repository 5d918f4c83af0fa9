// SPDX-License-Identifier: MIT
// QarnCompressEx: stream bytes, block boundaries, callback order and results.
#include <gtest/gtest.h>

#include <climits>
#include <numeric>

#include "qarn.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

Bytes Text(const char* text) { return Bytes(text, text + std::char_traits<char>::length(text)); }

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
        EXPECT_EQ(harness.readerCalls, int(Chunked(example.input, chunkSize).size()) + 1);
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
        StreamCase{"EightLetters", 8, Text("ABCDEFGH"), 64, {"00 83 08 19 42 a4 88 91 23 48 02 02"}},
        StreamCase{"EightLettersBlocksOf2", 8, Text("ABCDEFGH"), 2,
                   {"00 83", "08 19", "42 a4", "88 91", "23 48", "02 02"}},
        StreamCase{"EightLettersBlocksOf3", 8, Text("ABCDEFGH"), 3, {"00 83 08", "19 42 a4", "88 91 23", "48 02 02"}},
        StreamCase{"EightLettersBlocksOf1", 8, Text("ABCDEFGH"), 1,
                   {"00", "83", "08", "19", "42", "a4", "88", "91", "23", "48", "02", "02"}},
        StreamCase{"CodeSize2OneByte", 2, {0x01}, 64, {"4c 01"}},
        StreamCase{"CodeSize2EndCodeNotWidened", 2, {0x00, 0x01, 0x02}, 64, {"44 54"}},
        StreamCase{"CodeSize2Widens", 2, FromHex("00 01 02 03 00 01 02 03"), 64, {"44 34 86 05"}},
        StreamCase{"CodeSize2EndsOnAByte", 2, FromHex("00 00 01 00 02 00 03 01 01 02 01"), 64,
                   {"04 02 02 13 21 51"}},
        StreamCase{"CodeSize11", 11, {0x05}, 64, {"00 58 00 01 08"}},
        StreamCase{"Text", 8, Text("TOBEORNOTTOBEORTOBEORNOT"), 64,
                   {"00 a9 3c 11 52 e4 89 14 27 4f a8 08 24 68 70 61 c1 83 09 03 02"}}),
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
    harness.chunks = {{0x41}, {0x42, 0x41, 0x42}, {0x41, 0x42, 0x41}};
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
        for (unsigned i = 0; i < width; ++i, ++bit) code |= unsigned(stream.at(bit / 8) >> (bit % 8) & 1) << i;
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

struct ReaderStatusCase {
    const char* name;
    int chunksBeforeStatus;  // of "ABCDEFGH" in one-byte chunks
    std::int32_t status;
    std::int32_t result;
    std::vector<std::string> blocks;
};
void PrintTo(const ReaderStatusCase& example, std::ostream* out) { *out << example.name; }

class CompressReaderStatus : public testing::TestWithParam<ReaderStatusCase> {};

TEST_P(CompressReaderStatus, EndsTheCall) {
    const ReaderStatusCase& example = GetParam();
    StreamHarness harness;
    harness.chunks = Chunked(Text("ABCDEFGH"), 1);
    harness.chunks.resize(example.chunksBeforeStatus);
    harness.endStatus = example.status;
    const QarnIo io = harness.Io(2);
    const QarnParams params{0, 8};
    EXPECT_EQ(QarnCompressEx(&io, &params), example.result);
    std::vector<std::string> blocks;
    for (const Bytes& block : harness.blocks) blocks.push_back(ToHex(block));
    EXPECT_EQ(blocks, example.blocks);
    EXPECT_EQ(harness.readerCalls, example.chunksBeforeStatus + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CompressReaderStatus,
    testing::Values(ReaderStatusCase{"StopAtOnce", 0, 0, QarnInputStopped, {}},
                    ReaderStatusCase{"FailAtOnce", 0, 3, QarnInputFailed, {}},
                    ReaderStatusCase{"FailNegativeAtOnce", 0, -1, QarnInputFailed, {}},
                    ReaderStatusCase{"EndAtOnce", 0, 2, QarnOk, {"00 03", "02"}},
                    ReaderStatusCase{"StopLater", 8, 0, QarnInputStopped, {"00 83", "08 19", "42 a4", "88 91"}},
                    ReaderStatusCase{"FailLater", 8, 7, QarnInputFailed, {"00 83", "08 19", "42 a4", "88 91"}},
                    ReaderStatusCase{"FailNegativeLater", 3, -1, QarnInputFailed, {"00 83"}}),
    [](const auto& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    std::int32_t bufferSize;
    int refuseCall;
    std::int32_t refusal;
    int writerCalls;
    int readerCalls;
};
void PrintTo(const RefusalCase& example, std::ostream* out) { *out << example.name; }

class CompressWriterRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(CompressWriterRefusal, StopsAtTheRefusedBlock) {
    const RefusalCase& example = GetParam();
    StreamHarness harness;
    harness.refuseCall = example.refuseCall;
    harness.refusal = example.refusal;
    EXPECT_EQ(Compress(harness, Text("ABCDEFGH"), 8, example.bufferSize), QarnCodecError);
    EXPECT_EQ(int(harness.blocks.size()), example.writerCalls);
    EXPECT_EQ(harness.readerCalls, example.readerCalls);
}

INSTANTIATE_TEST_SUITE_P(Refusals, CompressWriterRefusal,
                         testing::Values(RefusalCase{"First", 2, 1, 0, 1, 1},
                                         RefusalCase{"FirstWithTwo", 2, 1, 2, 1, 1},
                                         RefusalCase{"FirstWithMinusOne", 2, 1, -1, 1, 1},
                                         RefusalCase{"Third", 2, 3, 0, 3, 1},
                                         RefusalCase{"Final", 64, 1, 0, 1, 2}),
                         [](const auto& info) { return info.param.name; });

TEST(Compress, StorageFailureAtEachAcquire) {
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE("acquire " + std::to_string(failing));
        StorageProbe::Reset();
        StorageProbe::FailAcquire(failing);
        StreamHarness harness;
        EXPECT_EQ(Compress(harness, Text("ABC"), 8, 64), QarnNoMemory);
        EXPECT_EQ(harness.order, "");
        EXPECT_EQ(StorageProbe::Acquires(), failing - 1);
        EXPECT_EQ(StorageProbe::Releases(), failing - 1);
    }
    StorageProbe::Reset();
    StreamHarness harness;
    EXPECT_EQ(Compress(harness, Text("ABC"), 8, 64), QarnOk);
    EXPECT_EQ(StorageProbe::Acquires(), 3);
    EXPECT_EQ(StorageProbe::Releases(), 3);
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

TEST(Compress, RecordsAreCopiedAtEntry) {
    // The writer scribbles over the caller's records; the call goes on as it began.
    struct Context {
        StreamHarness harness;
        QarnIo* io;
        QarnParams* params;
    };
    static Context context;
    context = Context{};
    context.harness.chunks = Chunked(Text("ABCDEFGH"), 1);
    QarnIo io = context.harness.Io(2);
    io.size = 0;
    io.write = [](std::int32_t length, const std::uint8_t* data, void*) -> std::int32_t {
        context.io->bufferSize = 1;
        context.io->context = nullptr;
        context.io->read = nullptr;
        context.params->codeSize = 2;
        return StreamHarness::Write(length, data, &context.harness);
    };
    io.context = &context.harness;
    QarnParams params{0xdeadbeef, 8};
    context.io = &io;
    context.params = &params;
    ASSERT_EQ(QarnCompressEx(&io, &params), QarnOk);
    EXPECT_EQ(context.harness.blocks.size(), 6u);
    EXPECT_EQ(ToHex(context.harness.Output()), "00 83 08 19 42 a4 88 91 23 48 02 02");
}

TEST(Compress, CallbackMayCompressOnItsOwn) {
    static Bytes nested;
    StreamHarness harness;
    harness.chunks = {Text("ABCDEFGH")};
    QarnIo io = harness.Io(64);
    io.write = [](std::int32_t length, const std::uint8_t* data, void* context) -> std::int32_t {
        nested = CompressAll(Text("TOBEORNOTTOBEORTOBEORNOT"));
        return StreamHarness::Write(length, data, context);
    };
    const QarnParams params{0, 8};
    ASSERT_EQ(QarnCompressEx(&io, &params), QarnOk);
    EXPECT_EQ(ToHex(harness.Output()), "00 83 08 19 42 a4 88 91 23 48 02 02");
    EXPECT_EQ(ToHex(nested), "00 a9 3c 11 52 e4 89 14 27 4f a8 08 24 68 70 61 c1 83 09 03 02");
}

TEST(Compress, RefusesUnusableArguments) {
    StreamHarness harness;
    const QarnIo good = harness.Io(64);
    const QarnParams params{0, 8};
    QarnIo noRead = good, noWrite = good, emptyBlock = good, negativeBlock = good;
    noRead.read = nullptr;
    noWrite.write = nullptr;
    emptyBlock.bufferSize = 0;
    negativeBlock.bufferSize = -1;
    StorageProbe::Reset();
    EXPECT_EQ(QarnCompressEx(nullptr, &params), QarnInvalidArgument);
    EXPECT_EQ(QarnCompressEx(&good, nullptr), QarnInvalidArgument);
    for (const QarnIo& io : {noRead, noWrite, emptyBlock, negativeBlock})
        EXPECT_EQ(QarnCompressEx(&io, &params), QarnInvalidArgument);
    for (std::int32_t codeSize : {-1, 0, 1, 12, 16, 256 + 8}) {
        const QarnParams bad{0, codeSize};
        EXPECT_EQ(QarnCompressEx(&good, &bad), QarnInvalidArgument) << codeSize;
    }
    EXPECT_EQ(harness.order, "");
    EXPECT_EQ(StorageProbe::Acquires(), 0);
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

// A reader that answers from a list of (status, length, data) triples.
struct RawChunk {
    std::int32_t status;
    std::int32_t length;
    const std::uint8_t* data;
};

struct RawReader {
    std::vector<RawChunk> script;
    int calls = 0;
    StreamHarness sink;

    static std::int32_t QARN_CALL Read(std::int32_t* length, const std::uint8_t** data, void* context) {
        auto* reader = static_cast<RawReader*>(context);
        const RawChunk& chunk = reader->script.at(reader->calls++);
        if (chunk.status == 1) {
            *length = chunk.length;
            *data = chunk.data;
        }
        return chunk.status;
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        return StreamHarness::Write(length, data, &static_cast<RawReader*>(context)->sink);
    }
    std::int32_t Run(int32_t(QARN_CALL* engine)(const QarnIo*, const QarnParams*)) {
        QarnIo io{sizeof(QarnIo), Read, Write, this, 64};
        const QarnParams params{0, 8};
        return engine(&io, &params);
    }
};

TEST(Compress, EmptyChunksAreSkippedAndMalformedOnesFail) {
    static const std::uint8_t a[] = {0x41};
    RawReader empties{{{1, 0, nullptr}, {1, 1, a}, {1, 0, a}, {2, 0, nullptr}}, 0, {}};
    EXPECT_EQ(empties.Run(QarnCompressEx), QarnOk);
    EXPECT_EQ(ToHex(empties.sink.Output()), "00 83 04 04");
    EXPECT_EQ(empties.calls, 4);

    RawReader negative{{{1, 1, a}, {1, -1, a}}, 0, {}};
    EXPECT_EQ(negative.Run(QarnCompressEx), QarnInputFailed);
    EXPECT_TRUE(negative.sink.blocks.empty());

    RawReader nullChunk{{{1, 5, nullptr}}, 0, {}};
    EXPECT_EQ(nullChunk.Run(QarnCompressEx), QarnInputFailed);
    EXPECT_EQ(nullChunk.calls, 1);
}

}  // namespace
}  // namespace qarn::test
