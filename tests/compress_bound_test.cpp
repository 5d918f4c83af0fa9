// SPDX-License-Identifier: MIT
// QARN_COMPRESS_BOUND on the inputs that expand most: no string repeats, so
// the codes stay as short as the table lets them; and up to SIZE_MAX, where it
// saturates rather than wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>

#include "qarn.h"
#include "qarn.hpp"
#include "qarn_util.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// A de Bruijn sequence over `alphabet` symbols of order `order`: every string
// of `order` symbols occurs exactly once in it, read cyclically.
Bytes DeBruijn(unsigned alphabet, unsigned order) {
    Bytes sequence;
    std::vector<unsigned> word(order + 1, 0);
    std::function<void(unsigned, unsigned)> extend = [&](unsigned t, unsigned period) {
        if (t > order) {
            if (order % period == 0)
                for (unsigned i = 1; i <= period; ++i) sequence.push_back(std::uint8_t(word[i]));
            return;
        }
        word[t] = word[t - period];
        extend(t + 1, period);
        for (unsigned symbol = word[t - period] + 1; symbol < alphabet; ++symbol) {
            word[t] = symbol;
            extend(t + 1, t);
        }
    };
    extend(1, 1);
    return sequence;
}

Bytes Cycled(const Bytes& pattern, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = pattern[i % pattern.size()];
    return bytes;
}

// The stream when every code is a root and every code is 12 bits wide
// (codeSize 11): a clear code in front and after every 2047 data codes, and
// the end code.
std::size_t AllRootsCodeSize11(std::size_t length) {
    const std::size_t clears = length == 0 ? 1 : 1 + (length - 1) / 2047;
    return (12 * (length + clears + 1) + 7) / 8;
}

TEST(CompressBound, HoldsForInputsWithoutRepetitionAtEveryCodeSize) {
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const unsigned alphabet = codeSize < 8 ? 1u << codeSize : 256u;
        // Every pair once: with 64 symbols or more a generation ends before a
        // pair comes back, so every code is a root.
        const Bytes pairs = DeBruijn(alphabet, 2);
        // No string of `order` bytes repeats anywhere in the longest input.
        unsigned order = 2;
        for (std::size_t strings = alphabet * alphabet; strings < 200000; strings *= alphabet) ++order;
        const Bytes longer = DeBruijn(alphabet, order);
        std::mt19937 random{unsigned(codeSize)};
        Bytes noise(200000);
        for (auto& byte : noise) byte = std::uint8_t(random() % alphabet);

        for (std::size_t length : {0, 1, 2, 2047, 2048, 2049, 4095, 4096, 65536, 200000}) {
            for (const Bytes* pattern : std::initializer_list<const Bytes*>{&pairs, &longer, &noise}) {
                const Bytes input = Cycled(*pattern, length);
                SCOPED_TRACE("codeSize " + std::to_string(codeSize) + ", length " + std::to_string(length) +
                             (pattern == &pairs    ? ", pairs"
                              : pattern == &longer ? ", longer"
                                                   : ", noise"));
                const Bytes stream = CompressAll(input, codeSize);
                const std::uint64_t bound = QARN_COMPRESS_BOUND(length);
                EXPECT_LE(stream.size(), bound);
                ASSERT_EQ(DecompressAll(stream, codeSize), input);
                if (codeSize == 11 && pattern == &pairs) {
                    // Every code a root: the bound is at most two codes above it.
                    EXPECT_EQ(stream.size(), AllRootsCodeSize11(length));
                    EXPECT_LE(bound - stream.size(), 3u);
                }
                if (codeSize == 8 && pattern == &pairs && length == 200000) {
                    EXPECT_GT(stream.size(), length * 14 / 10) << "the input compresses: not adversarial";
                }

                // The bound is a capacity that QarnCompress always accepts.
                Bytes destination{Bytes(std::size_t(bound))};
                const std::int32_t capacity = std::int32_t(bound);
                const QarnParams params{0, codeSize};
                EXPECT_EQ(
                    QarnCompress(std::int32_t(length), input.data(), &params, &capacity, destination.data()),
                    QarnOk);
            }
        }
    }
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Wide;
#else
using Wide = std::uint64_t;  // enough where size_t has 32 bits
#endif

// The bound without overflow, SIZE_MAX where it does not fit in a size_t.
std::uint64_t ExpectedBound(std::uint64_t n) {
    static_assert(sizeof(Wide) > sizeof(std::size_t), "no wider type to compute the bound in");
    if (n >= SIZE_MAX) return SIZE_MAX;  // the bound is above n
    const Wide exact = ((Wide(n) + n / 2047 + 3) * 3 + 1) / 2;
    return exact > SIZE_MAX ? SIZE_MAX : std::uint64_t(exact);
}

// Regression: the bound wrapped above about 6.15e18: QarnCompressBound(SIZE_MAX)
// was 13517399174677251 on 64-bit targets, below its argument.
TEST(CompressBound, SaturatesAtSizeMaxInEveryForm) {
    static_assert(compress_bound(SIZE_MAX) == SIZE_MAX);
    static_assert(QARN_COMPRESS_BOUND(UINT64_MAX) == SIZE_MAX);
    // The largest input whose bound fits, found by bisection on the exact bound.
    std::uint64_t low = 0, high = UINT64_MAX;
    while (low + 1 < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        (ExpectedBound(middle) < SIZE_MAX ? low : high) = middle;
    }
    const std::uint64_t wrappedBefore = std::uint64_t(6.15e18);
    for (const std::uint64_t n :
         {std::uint64_t(0), std::uint64_t(24), std::uint64_t(1) << 31, std::uint64_t(UINT32_MAX),
          std::uint64_t(UINT32_MAX) / 3 * 2, std::uint64_t(1) << 32, wrappedBefore - 1, wrappedBefore,
          std::uint64_t(1) << 63, low - 1, low, low + 1, high, std::uint64_t(SIZE_MAX),
          std::uint64_t(SIZE_MAX) + 1, UINT64_MAX - 1, UINT64_MAX}) {
        SCOPED_TRACE(n);
        const std::uint64_t expected = ExpectedBound(n);
        EXPECT_EQ(QARN_COMPRESS_BOUND(n), expected);
        EXPECT_EQ(QarnCompressBound(n), expected);
        EXPECT_EQ(compress_bound(n), expected);
        EXPECT_TRUE(expected >= n || expected == SIZE_MAX);
    }
}

}  // namespace
}  // namespace qarn::test
