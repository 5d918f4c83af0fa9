// SPDX-License-Identifier: MIT
// The count-only calls of qarn_util.h (a null destination of capacity 0) on an
// output longer than a size_t can count.
#include <gtest/gtest.h>

#include <cstdint>

#include "qarn_util.h"
#include "testkit/bomb_stream.h"

namespace qarn::test {
namespace {

// Regression: on 32-bit targets a stream that decodes to 4.3 GB was counted
// as 12083584 bytes, with QarnOk.
TEST(CountOnly, AnOutputPastSizeMaxIsNoLength) {
    if (SIZE_MAX > UINT32_MAX) GTEST_SKIP() << "a size_t of 64 bits counts any output a test can make";
    // Each repeat of the longest string adds 3839 bytes; past 2^32 in 1.7 MB of stream.
    const Bomb bomb = MakeBomb(8, 'q', (std::uint64_t(1) << 32) / 3839 + 100);
    ASSERT_GT(bomb.outputLength, std::uint64_t(SIZE_MAX));
    std::size_t written = 99;
    EXPECT_EQ(QarnDecompressBuffer(bomb.stream.data(), bomb.stream.size(), nullptr, 0, 8, &written),
              QarnDestinationTooSmall);
    EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace qarn::test
