// SPDX-License-Identifier: MIT
// The streams every build writes, recorded from the x86-64 build as length and
// FNV-1a 64: every target, compiler and the portable build must give these
// bytes. Between them they reach every code size, every code width, full
// tables and the clear codes after them, and strings thousands of bytes long.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// Compresses a set of generated inputs and one sample file, compares each stream's size and hash
// with the recorded ones, and decompresses it again. Each row of the table at the end pairs a
// function that makes the input with a code size and the expected values, and the one test body
// runs once per row. The hashes depend on the inputs as much as on the compressor: a change to
// RandomBytes, to a seed or to the sample file also breaks the rows that use it.
std::uint64_t Fnv1a64(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    // The xor comes before the multiplication, as FNV-1a requires; the product wraps modulo 2^64.
    for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

Bytes SampleText() {
    std::ifstream in(QARN_SAMPLE, std::ios::binary);
    // A file that can't be opened gives an empty result here, which the test then rejects.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct CommittedStream {
    const char* name;
    int codeSize;
    // A function rather than the bytes, so that an input is built only when its test runs.
    Bytes (*input)();
    std::size_t length;
    std::uint64_t hash;
};
// googletest finds this overload by its name and prints the row's name instead of the raw bytes of
// the struct.
void PrintTo(const CommittedStream& stream, std::ostream* out) { *out << stream.name; }

template <int kCodeSize>
Bytes RandomRoots() {
    // The code size is also the seed. The limit stops at 256, as an input symbol is one byte: size
    // 3 draws from 0 to 7, sizes 8 to 11 from 0 to 255.
    return RandomBytes(40000, kCodeSize, 1u << (kCodeSize < 8 ? kCodeSize : 8));
}

// Strings of 1, 2, 3 ... bytes, up to 2828.
Bytes OneByteRepeated() { return Bytes(4000000, 0x5a); }

Bytes SquaresModulo251() {
    Bytes bytes(60000);
    // The values repeat every 251 positions; at i = 16, 256 % 251 gives 5.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * i % 251);
    return bytes;
}

class CommittedStreams : public testing::TestWithParam<CommittedStream> {};

TEST_P(CommittedStreams, AreWrittenByteForByte) {
    const CommittedStream& expected = GetParam();
    const Bytes input = expected.input();
    ASSERT_FALSE(input.empty());
    const Bytes stream = CompressAll(input, expected.codeSize);
    EXPECT_EQ(stream.size(), expected.length);
    EXPECT_EQ(Fnv1a64(stream), expected.hash) << std::hex << Fnv1a64(stream);
    // A matching hash shows only that the stream is unchanged; this shows that it still decodes to
    // its input.
    EXPECT_EQ(DecompressAll(stream, expected.codeSize), input);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CommittedStreams,
    testing::Values(CommittedStream{"SampleText", 8, SampleText, 186931, 0xa17b863b7db38e6fu},
                    CommittedStream{"RandomCodeSize2", 2, RandomRoots<2>, 11532, 0xe2d13d53675d40d4u},
                    CommittedStream{"RandomCodeSize3", 3, RandomRoots<3>, 17613, 0x5a6c919107e51eebu},
                    CommittedStream{"RandomCodeSize4", 4, RandomRoots<4>, 24341, 0x68e24ec509cfec21u},
                    CommittedStream{"RandomCodeSize5", 5, RandomRoots<5>, 30973, 0x1319bd20aeb7808eu},
                    CommittedStream{"RandomCodeSize6", 6, RandomRoots<6>, 40742, 0x6d3ca2ad1b8ce632u},
                    CommittedStream{"RandomCodeSize7", 7, RandomRoots<7>, 50213, 0xe7db63e9996e017fu},
                    CommittedStream{"RandomCodeSize8", 8, RandomRoots<8>, 54681, 0x65116a64baf7bbfau},
                    CommittedStream{"RandomCodeSize9", 9, RandomRoots<9>, 55678, 0xed9c95c23301d548u},
                    CommittedStream{"RandomCodeSize10", 10, RandomRoots<10>, 57043, 0x7a60cf347a41073au},
                    CommittedStream{"RandomCodeSize11", 11, RandomRoots<11>, 59138, 0x4c31ebaa38c44967u},
                    CommittedStream{"OneByteRepeated", 8, OneByteRepeated, 3893, 0x3be6a58112cec4b8u},
                    CommittedStream{"SquaresModulo251", 8, SquaresModulo251, 10566, 0xac8edcaa80859440u}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qarn::test
