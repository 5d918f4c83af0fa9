// SPDX-License-Identifier: MIT
// The working storage of one call, as qarn.h states it: the same for every
// input, and for the memory calls the same for every capacity.
#include <gtest/gtest.h>

#include <algorithm>

#include "qarn.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// What the README says, for 64-bit targets; 32-bit ones have smaller table headers.
constexpr bool k64Bit = sizeof(void*) == 8;
// Compressor: block + 8 spare bytes, a 24-byte table header, 32768 string slots
// of 2 bytes, a 4-byte key for each of the 4096 codes and a free slot, a
// 2-byte label for each code and a 2-byte step for each of the 256 byte values.
constexpr long long kCompressorFixed = 8 + (k64Bit ? 24 : 16) + 32768 * 2 + 4097 * 4 + 4096 * 2 + 256 * 2;
// Decompressor: at most this much besides its output window.
constexpr long long kDecompressorBound = 56 * 1024;
// QarnDecompress: at most this much, whatever the capacity.
constexpr long long kDecompressIntoMemoryBound = 66 * 1024;

// The streaming decompressor's output window: bufferSize, but at least 16 KiB of whole blocks.
long long Window(long long bufferSize) {
    return std::max(bufferSize, 16384 + bufferSize - 1 - (16383 % bufferSize));
}

Bytes Text(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = std::uint8_t("abcdefghij klmnop"[(i * 7 + i / 13) % 17]);
    return bytes;
}

TEST(MemoryPerCall, IsTheBlockPlusAFixedPartWhateverTheInput) {
    for (std::int32_t bufferSize : {1, 1000, 4096, 1 << 20}) {
        long long decompressorBytes = -1;
        for (std::size_t length : {std::size_t(0), std::size_t(1) << 20}) {
            SCOPED_TRACE("bufferSize " + std::to_string(bufferSize) + ", input " + std::to_string(length));
            const Bytes input = Text(length);
            const Bytes stream = CompressAll(input);

            StreamHarness compress;
            StorageProbe::Reset();
            ASSERT_EQ(Compress(compress, input, 8, bufferSize, 65536), QarnOk);
            EXPECT_EQ(StorageProbe::Acquires(), 3);
            EXPECT_EQ(StorageProbe::BytesAcquired(), bufferSize + kCompressorFixed);

            StreamHarness decompress;
            StorageProbe::Reset();
            ASSERT_EQ(Decompress(decompress, stream, 8, bufferSize, 65536), QarnOk);
            EXPECT_EQ(StorageProbe::Acquires(), 3);
            EXPECT_GE(StorageProbe::BytesAcquired(), Window(bufferSize));
            EXPECT_LE(StorageProbe::BytesAcquired(), Window(bufferSize) + kDecompressorBound);
            if (decompressorBytes < 0) decompressorBytes = StorageProbe::BytesAcquired();
            EXPECT_EQ(StorageProbe::BytesAcquired(), decompressorBytes);
        }
    }
}

// Regression: QarnDecompress took a buffer as large as the destination and
// copied it over, so a 100 MB decode held 200 MB and more.
TEST(MemoryPerCall, DecompressIntoMemoryDoesNotGrowWithTheCapacity) {
    const Bytes input = Text(1 << 20);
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
        EXPECT_EQ(StorageProbe::Acquires(), 3);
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
