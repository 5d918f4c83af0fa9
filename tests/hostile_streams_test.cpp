// SPDX-License-Identifier: MIT
// Streams made to hurt the decoder: the longest strings over and over, and
// random codes of every kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "qarn.h"
#include "testkit/bomb_stream.h"
#include "testkit/random_codes.h"
#include "testkit/storage_probe.h"
#include "testkit/storage_promises.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// Hands over one stream in one chunk, and counts what the decoder writes,
// checking that every byte is `expected` and every block but the last full.
struct CountingRun {
    const Bytes& stream;
    std::uint8_t expected;
    std::int32_t bufferSize;
    bool given = false;
    std::uint64_t bytes = 0;
    bool shortBlockSeen = false;
    bool wrong = false;

    static std::int32_t QARN_CALL Read(std::int32_t* length, const std::uint8_t** data, void* context) {
        auto* run = static_cast<CountingRun*>(context);
        if (run->given) return 2;
        run->given = true;
        *length = std::int32_t(run->stream.size());
        *data = run->stream.data();
        return 1;
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* run = static_cast<CountingRun*>(context);
        run->wrong |=
            run->shortBlockSeen || length <= 0 || length > run->bufferSize ||
            std::any_of(data, data + length, [&](std::uint8_t byte) { return byte != run->expected; });
        run->shortBlockSeen = length < run->bufferSize;
        run->bytes += std::uint64_t(length);
        return 1;
    }
    std::int32_t Decompress(int codeSize) {
        const QarnIo io{sizeof(QarnIo), Read, Write, this, bufferSize};
        const QarnParams params{0, codeSize};
        return QarnDecompressEx(&io, &params);
    }
};

TEST(HostileStreams, BombDecodesInFullWithConstantStorage) {
    struct Case {
        int codeSize;
        std::int32_t bufferSize;
        int repeats;
    };
    // Strings of 3839 (codeSize 8), 4091 and 2047 bytes, through blocks smaller
    // and larger than they are.
    const Case cases[] = {{8, 1, 40},      {8, 1000, 5000}, {8, 1 << 16, 5000}, {2, 4095, 5000},
                          {2, 4096, 1000}, {11, 777, 5000}, {8, 3839, 1000}};
    for (const Case& example : cases) {
        SCOPED_TRACE(testing::Message()
                     << "codeSize " << example.codeSize << ", buffer " << example.bufferSize);
        long long largest = 0;
        for (int repeats : {1, example.repeats}) {
            const Bomb bomb = MakeBomb(example.codeSize, 1, repeats);
            CountingRun run{bomb.stream, 1, example.bufferSize};
            StorageProbe::Reset();
            ASSERT_EQ(run.Decompress(example.codeSize), QarnOk);
            EXPECT_FALSE(run.wrong);
            EXPECT_EQ(run.bytes, bomb.outputLength);
            EXPECT_EQ(StorageProbe::Acquires(), kDecompressorAcquires);
            EXPECT_EQ(StorageProbe::Releases(), kDecompressorAcquires);
            if (repeats == 1) largest = StorageProbe::LargestAcquire();
            EXPECT_EQ(StorageProbe::LargestAcquire(), largest) << "storage grew with the output";
        }
    }
}

// Valid random streams decode to the bytes the table model gives them,
// however they are cut and whatever the block size.
TEST(HostileStreams, RandomValidCodesDecodeToTheirStrings) {
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const CodedStream coded = RandomValidCodes(codeSize, 30000, unsigned(codeSize));
        for (auto [bufferSize, chunkSize] : {std::pair{1 << 20, 0}, std::pair{1, 7}, std::pair{333, 1}}) {
            SCOPED_TRACE(testing::Message()
                         << "codeSize " << codeSize << ", buffer " << bufferSize << ", chunks " << chunkSize);
            StreamHarness harness;
            ASSERT_EQ(Decompress(harness, coded.stream, codeSize, bufferSize, std::size_t(chunkSize)),
                      QarnOk);
            ASSERT_EQ(harness.Output(), coded.output);
            // The end code was read: nothing past the stream was asked for.
            ASSERT_EQ(harness.readerCalls,
                      int(EvenLengths(coded.stream.size(), std::size_t(chunkSize)).size()));
        }
    }
}

}  // namespace
}  // namespace qarn::test
