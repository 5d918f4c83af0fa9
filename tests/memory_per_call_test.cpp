// SPDX-License-Identifier: MIT
// The working storage of one call, as the README states it: a fixed part plus
// the block, the same for every input.
#include <gtest/gtest.h>

#include "qarn.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// What the README says, for 64-bit targets; 32-bit ones have smaller table headers.
constexpr bool k64Bit = sizeof(void*) == 8;
// Compressor: block + 8 spare bytes, a 24-byte table header, 16384 hash slots of 4 bytes.
constexpr long long kCompressorFixed = 8 + (k64Bit ? 24 : 16) + 16384 * 4;
// Decompressor: a 4096-byte string stack with a 4-byte header and 16 spare
// bytes; the output window (see Window) with the row of 256 byte values and
// 4096 bytes of history in front and 16 spare bytes behind; a table of 4097
// 8-byte entries behind its header.
constexpr long long kDecompressorFixed = (4 + 4096 + 16) + (256 + 4096 + 16) + (k64Bit ? 24 : 16) + 4097 * 8;

// The decompressor's output window: whole blocks, at least 16 KiB.
long long Window(long long bufferSize) {
    return bufferSize >= 16384 ? bufferSize : bufferSize * ((16384 + bufferSize - 1) / bufferSize);
}

Bytes Text(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = std::uint8_t("abcdefghij klmnop"[(i * 7 + i / 13) % 17]);
    return bytes;
}

TEST(MemoryPerCall, IsTheBlockPlusAFixedPartWhateverTheInput) {
    for (std::int32_t bufferSize : {1, 1000, 4096, 1 << 20}) {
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
            EXPECT_EQ(StorageProbe::BytesAcquired(), Window(bufferSize) + kDecompressorFixed);
        }
    }
}

}  // namespace
}  // namespace qarn::test
