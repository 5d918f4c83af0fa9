// SPDX-License-Identifier: MIT
// The working storage of one call, as qarn.h states it: within the stated
// figures, the same for every input, and for QarnDecompress the same for every
// capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qarn.h"
#include "storage_blocks.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

constexpr long long kKiB = 1024;

// qarn.h gives each figure to the nearest KiB.
constexpr long long About(long long kibibytes) { return (kibibytes + 1) * kKiB; }

// qarn.h: QarnCompressEx takes "about bufferSize bytes plus 89 KiB".
constexpr long long kCompressorFixed = About(89);

// qarn.h: QarnDecompressEx takes "an output window of bufferSize bytes (or,
// below 16 KiB, the smallest whole number of blocks that reaches 16 KiB) plus
// about 48 KiB, the same for every stream". Such a window is shorter than
// 16 KiB and one block.
constexpr long long kDecompressorFixed = About(48);
long long WindowBound(long long bufferSize) {
    return bufferSize >= 16 * kKiB ? bufferSize : 16 * kKiB + bufferSize - 1;
}

// qarn.h: QarnDecompress takes "at most 66 KiB, whatever the capacity".
constexpr long long kDecompressIntoMemoryBound = 66 * kKiB;

TEST(MemoryPerCall, StreamingCallsTakeTheBlockPlusAFixedPartWhateverTheInput) {
    const std::vector<Bytes> inputs = {{}, Words(1 << 20, 1), RandomBytes(1 << 18, 2)};
    for (std::int32_t bufferSize : {1, 1000, 4096, 10000, 16384, 16385, 1 << 20}) {
        long long compressorBytes = -1, decompressorBytes = -1;
        for (std::size_t n = 0; n < inputs.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "bufferSize " << bufferSize << ", input " << n);
            const Bytes stream = CompressAll(inputs[n]);

            StreamHarness compress;
            StorageProbe::Reset();
            ASSERT_EQ(Compress(compress, inputs[n], 8, bufferSize, 65536), QarnOk);
            EXPECT_EQ(StorageProbe::Acquires(), kCompressorBlocks);
            EXPECT_GE(StorageProbe::BytesAcquired(), bufferSize);
            EXPECT_LE(StorageProbe::BytesAcquired(), bufferSize + kCompressorFixed);
            if (compressorBytes < 0) compressorBytes = StorageProbe::BytesAcquired();
            EXPECT_EQ(StorageProbe::BytesAcquired(), compressorBytes);

            StreamHarness decompress;
            StorageProbe::Reset();
            ASSERT_EQ(Decompress(decompress, stream, 8, bufferSize, 65536), QarnOk);
            EXPECT_EQ(StorageProbe::Acquires(), kDecompressorBlocks);
            EXPECT_GE(StorageProbe::BytesAcquired(), bufferSize);
            EXPECT_LE(StorageProbe::BytesAcquired(), WindowBound(bufferSize) + kDecompressorFixed);
            if (decompressorBytes < 0) decompressorBytes = StorageProbe::BytesAcquired();
            EXPECT_EQ(StorageProbe::BytesAcquired(), decompressorBytes);
        }
    }
}

// Regression: QarnDecompress took a buffer as large as the destination and
// copied it over, so a 100 MB decode held 200 MB and more.
TEST(MemoryPerCall, DecompressIntoMemoryDoesNotGrowWithTheCapacity) {
    const Bytes input = Words(1 << 20, 1);
    const Bytes stream = CompressAll(input);
    long long bytes = -1;  // the same for every destination larger than the smallest window
    for (std::size_t capacity : {std::size_t(1), std::size_t(1000), std::size_t(16384), std::size_t(16385),
                                 input.size(), std::size_t(64) << 20}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        Bytes destination(capacity);
        const std::int32_t capacityValue = std::int32_t(capacity);
        const QarnParams params{0, 8};
        StorageProbe::Reset();
        EXPECT_EQ(QarnDecompress(std::int32_t(stream.size()), stream.data(), &params, &capacityValue,
                                 destination.data()),
                  capacity >= input.size() ? QarnOk : QarnCodecError);
        EXPECT_EQ(StorageProbe::Acquires(), kDecompressorBlocks);
        EXPECT_LE(StorageProbe::LargestAcquire(), kDecompressIntoMemoryBound);
        EXPECT_LE(StorageProbe::BytesAcquired(), kDecompressIntoMemoryBound);
        if (capacity > 16384) {
            if (bytes < 0) bytes = StorageProbe::BytesAcquired();
            EXPECT_EQ(StorageProbe::BytesAcquired(), bytes);
        }
        EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + std::min(capacity, input.size()),
                               input.begin()));
    }
}

}  // namespace
}  // namespace qarn::test
