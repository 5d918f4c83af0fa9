// SPDX-License-Identifier: MIT
// QarnCompress and QarnDecompress: one buffer into another.
#include <gtest/gtest.h>

#include <random>

#include "qarn.h"
#include "testkit/code_packing.h"
#include "testkit/guarded_memory.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

const Bytes kText = WorkedText();
const Bytes kTextStream = WorkedStream();
const Bytes kLetters = FromHex("41 42 43 44 45 46");
const Bytes kLettersStream = FromHex("00 83 08 19 42 a4 88 91 80");

constexpr std::uint8_t kUntouched = 0xee;

struct MemoryCase {
    const char* name;
    Bytes source;
    std::int32_t sourceLength;  // as passed; may differ from source.size()
    std::int32_t capacity;
    int codeSize;
    std::int32_t result;
    Bytes written;  // the destination's first bytes; the rest must be untouched
};
void PrintTo(const MemoryCase& example, std::ostream* out) { *out << example.name; }

void RunMemoryCase(int32_t(QARN_CALL* call)(int32_t, const uint8_t*, const QarnParams*, const int32_t*,
                                            uint8_t*),
                   const MemoryCase& example) {
    Bytes destination(std::size_t(example.capacity) + 16, kUntouched);
    const std::int32_t capacity = example.capacity;
    const QarnParams params{0x12345678, example.codeSize};
    EXPECT_EQ(call(example.sourceLength, example.source.data(), &params, &capacity, destination.data()),
              example.result);
    EXPECT_EQ(capacity, example.capacity);
    EXPECT_EQ(ToHex(Bytes(destination.begin(), destination.begin() + example.written.size())),
              ToHex(example.written));
    for (std::size_t i = example.written.size(); i < destination.size(); ++i)
        ASSERT_EQ(destination[i], kUntouched) << "byte " << i;
}

Bytes Prefix(const Bytes& bytes, std::size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }
std::int32_t Length(const Bytes& bytes) { return std::int32_t(bytes.size()); }

class CompressInMemory : public testing::TestWithParam<MemoryCase> {};
TEST_P(CompressInMemory, FillsTheDestination) { RunMemoryCase(QarnCompress, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Examples, CompressInMemory,
    testing::Values(MemoryCase{"Fits", kText, 24, 64, 8, QarnOk, kTextStream},
                    MemoryCase{"FitsExactly", kText, 24, 21, 8, QarnOk, kTextStream},
                    MemoryCase{"OneByteShort", kText, 24, 20, 8, QarnCodecError, Prefix(kTextStream, 20)},
                    MemoryCase{"FarTooSmall", kText, 24, 3, 8, QarnCodecError, Prefix(kTextStream, 3)},
                    MemoryCase{"EndsOnTheLastBit", kLetters, 6, 9, 8, QarnOk, kLettersStream},
                    MemoryCase{"EndsOnTheLastBitShort", kLetters, 6, 8, 8, QarnCodecError,
                               Prefix(kLettersStream, 8)},
                    MemoryCase{"SingleByte", {0x41}, 1, 4, 8, QarnOk, FromHex("00 83 04 04")},
                    MemoryCase{"SingleByteShort", {0x41}, 1, 3, 8, QarnCodecError, FromHex("00 83 04")},
                    MemoryCase{"Empty", {}, 0, 16, 8, QarnOk, FromHex("00 03 02")},
                    MemoryCase{"NegativeLength", kText, -1, 16, 8, QarnOk, FromHex("00 03 02")},
                    MemoryCase{"VeryNegativeLength", kText, INT32_MIN, 16, 8, QarnOk, FromHex("00 03 02")},
                    MemoryCase{"EmptyShort", {}, 0, 2, 8, QarnCodecError, FromHex("00 03")},
                    MemoryCase{"EmptyCodeSize7FillsExactly", {}, 0, 2, 7, QarnOk, FromHex("80 81")},
                    MemoryCase{"FirstFiveBytes", kText, 5, 64, 8, QarnOk, FromHex("00 a9 3c 11 52 e4 49 40")},
                    MemoryCase{"CapacityOne", kText, 24, 1, 8, QarnCodecError, FromHex("00")}),
    [](const auto& info) { return info.param.name; });

class DecompressInMemory : public testing::TestWithParam<MemoryCase> {};
TEST_P(DecompressInMemory, FillsTheDestination) { RunMemoryCase(QarnDecompress, GetParam()); }

Bytes WithTrailer(Bytes bytes) {
    bytes.insert(bytes.end(), {0xff, 0x01, 0x80, 0x7f, 0x00, 0x13, 0x37, 0xff, 0xff, 0x01});
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DecompressInMemory,
    testing::Values(MemoryCase{"Fits", kTextStream, 21, 64, 8, QarnOk, kText},
                    MemoryCase{"FitsExactly", kTextStream, 21, 24, 8, QarnOk, kText},
                    MemoryCase{"OneByteShort", kTextStream, 21, 23, 8, QarnCodecError, Prefix(kText, 23)},
                    MemoryCase{"HalfSize", kTextStream, 21, 12, 8, QarnCodecError, Prefix(kText, 12)},
                    MemoryCase{"CapacityOne", kTextStream, 21, 1, 8, QarnCodecError, FromHex("54")},
                    MemoryCase{"CapacityOneFits", FromHex("00 83 04 04"), 4, 1, 8, QarnOk, FromHex("41")},
                    MemoryCase{"TrailingBytes", WithTrailer(kTextStream), 31, 64, 8, QarnOk, kText},
                    MemoryCase{"Truncated", kTextStream, 19, 64, 8, QarnOk, Prefix(kText, 22)},
                    MemoryCase{"Empty", {}, 0, 64, 8, QarnOk, {}},
                    MemoryCase{"NegativeLength", kTextStream, -5, 64, 8, QarnOk, {}},
                    MemoryCase{"InvalidCode", FromHex("00 83 10 0c 08"), 5, 64, 8, QarnCodecError, {}},
                    MemoryCase{"Letters", kLettersStream, 9, 6, 8, QarnOk, kLetters},
                    MemoryCase{"LettersShort", kLettersStream, 9, 5, 8, QarnCodecError, Prefix(kLetters, 5)}),
    [](const auto& info) { return info.param.name; });

TEST(MemoryCalls, RefuseUnusableArguments) {
    Bytes destination(64, kUntouched);
    Bytes buffer = kText;
    buffer.resize(200, 0);
    const std::int32_t capacity = 64, zero = 0, negative = -3;
    const QarnParams params{0, 8}, badCodeSize{0, 12};
    struct Case {
        const char* name;
        std::int32_t sourceLength;
        const std::uint8_t* source;
        const QarnParams* params;
        const std::int32_t* capacity;
        std::uint8_t* destination;
    };
    const Case cases[] = {
        {"NullParams", 24, kText.data(), nullptr, &capacity, destination.data()},
        {"NullCapacity", 24, kText.data(), &params, nullptr, destination.data()},
        {"ZeroCapacity", 24, kText.data(), &params, &zero, destination.data()},
        {"NegativeCapacity", 24, kText.data(), &params, &negative, destination.data()},
        {"NullDestination", 24, kText.data(), &params, &capacity, nullptr},
        {"NullSource", 24, nullptr, &params, &capacity, destination.data()},
        {"Overlap", 24, buffer.data(), &params, &capacity, buffer.data() + 10},
        {"OverlapFromBelow", 24, buffer.data() + 30, &params, &capacity, buffer.data()},
        {"CodeSize", 24, kText.data(), &badCodeSize, &capacity, destination.data()},
    };
    const Bytes before = buffer;
    for (auto call : {QarnCompress, QarnDecompress})
        for (const Case& example : cases) {
            StorageProbe::Reset();
            EXPECT_EQ(call(example.sourceLength, example.source, example.params, example.capacity,
                           example.destination),
                      QarnInvalidArgument)
                << example.name;
            EXPECT_EQ(StorageProbe::Acquires(), 0) << example.name;
        }
    EXPECT_EQ(destination, Bytes(64, kUntouched));
    EXPECT_EQ(buffer, before);

    // Adjacent buffers do not overlap; a null source is fine when empty.
    const std::int32_t small = 24;
    EXPECT_EQ(QarnCompress(24, buffer.data(), &params, &small, buffer.data() + 24), QarnOk);
    EXPECT_EQ(QarnCompress(0, nullptr, &params, &capacity, destination.data()), QarnOk);
    EXPECT_EQ(QarnDecompress(-1, nullptr, &params, &capacity, destination.data()), QarnOk);
}

TEST(MemoryCalls, AgreeWithTheStreamingCalls) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int codeSize = 2 + int(random() % 10);
        const unsigned limit = codeSize < 8 ? 1u << codeSize : 256u;
        Bytes input(random() % 30000);
        const bool runs = round % 2 == 0;
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = runs && i > 0 && random() % 4 != 0 ? input[i - 1] : std::uint8_t(random() % limit);
        const Bytes stream = CompressAll(input, codeSize);

        const std::int32_t capacity = std::int32_t(std::max(stream.size(), input.size()) + random() % 64);
        Bytes compressed(std::size_t(capacity), kUntouched);
        const QarnParams params{0, codeSize};
        ASSERT_EQ(QarnCompress(Length(input), input.data(), &params, &capacity, compressed.data()), QarnOk);
        ASSERT_EQ(Prefix(compressed, stream.size()), stream);

        // The whole destination, bytes after the stream included, decodes.
        Bytes decoded(std::size_t(capacity), kUntouched);
        ASSERT_EQ(QarnDecompress(capacity, compressed.data(), &params, &capacity, decoded.data()), QarnOk);
        ASSERT_EQ(Prefix(decoded, input.size()), input);
        ASSERT_EQ(DecompressAll(stream, codeSize), input);
    }
}

TEST(MemoryCalls, StreamFollowedByAnyBytesDecodes) {
    // codeSize 2, the stream ends on a byte boundary with its end code one bit
    // narrower than the decoder reads it; whatever follows, it decodes.
    const Bytes input = FromHex("00 00 01 00 02 00 03 01 01 02 01");
    const QarnParams params{0, 2};
    for (std::uint8_t trailer : {0x00, 0x01, 0xff}) {
        Bytes compressed(16, trailer);
        const std::int32_t capacity = 16;
        ASSERT_EQ(QarnCompress(Length(input), input.data(), &params, &capacity, compressed.data()), QarnOk);
        Bytes decoded(16, kUntouched);
        ASSERT_EQ(QarnDecompress(16, compressed.data(), &params, &capacity, decoded.data()), QarnOk);
        EXPECT_EQ(Prefix(decoded, input.size()), input);
    }
}

}  // namespace
}  // namespace qarn::test

namespace qarn::test {
namespace {

// QarnDecompress may read up to 8 bytes past the end code within
// sourceLength; they never change the result or the output. Streams ending at
// every bit alignment, followed by noise, through both ways to the destination.
TEST(MemoryCalls, NoiseAfterTheStreamNeverChangesTheOutput) {
    for (std::size_t length = 0; length < 40; ++length) {
        const Bytes input = RandomBytes(length, unsigned(length), 4);
        const Bytes stream = CompressAll(input, 2);
        for (unsigned seed = 0; seed < 8; ++seed) {
            Bytes source = stream;
            const Bytes noise = seed == 0 ? Bytes(16, 0xff) : RandomBytes(16, 100 + seed);
            source.insert(source.end(), noise.begin(), noise.end());
            for (std::int32_t capacity : {std::int32_t(length) + 1, std::int32_t(20000)}) {
                SCOPED_TRACE(testing::Message()
                             << "length " << length << ", seed " << seed << ", capacity " << capacity);
                Bytes destination(std::size_t(capacity), 0xee);
                const QarnParams params{0, 2};
                ASSERT_EQ(
                    QarnDecompress(Length(source), source.data(), &params, &capacity, destination.data()),
                    QarnOk);
                EXPECT_EQ(Prefix(destination, length), input);
                EXPECT_EQ(destination[length], 0xee);
            }
        }
    }
}

// QarnDecompress of `source` into a destination of each capacity, ending at a
// guard page: the result, the output's first bytes, and every byte after them
// untouched. `output` is what the stream stands for, up to its invalid code
// when it is not `valid`; an invalid code before the capacity is reached
// leaves the destination untouched.
void ExpectInPlaceAtEveryCapacity(const char* name, const Bytes& source, const Bytes& output, bool valid,
                                  std::initializer_list<std::size_t> capacities) {
    const std::size_t length = output.size();
    GuardedArea area(length + 64);
    for (std::size_t capacity : capacities) {
        SCOPED_TRACE(testing::Message() << name << ", capacity " << capacity);
        std::uint8_t* const destination = area.Expose(capacity);
        std::fill(destination, destination + capacity, kUntouched);
        const std::int32_t capacityValue = std::int32_t(capacity);
        const QarnParams params{0, 8};
        ASSERT_EQ(QarnDecompress(Length(source), source.data(), &params, &capacityValue, destination),
                  valid && capacity >= length ? QarnOk : QarnCodecError);
        const std::size_t written = valid || capacity <= length ? std::min(capacity, length) : 0;
        ASSERT_TRUE(std::equal(destination, destination + written, output.begin()));
        ASSERT_EQ(std::count(destination + written, destination + capacity, kUntouched),
                  std::ptrdiff_t(capacity - written));
    }
}

// QarnDecompress writes a destination larger than 16 KiB in place: the same
// results as through blocks, every capacity around the output's end and
// inside long strings, noise after the stream, and invalid codes, with the
// destination ending at a guard page and its bytes after the output untouched.
TEST(MemoryCalls, LargeDestinationsAreWrittenInPlaceAsThroughBlocks) {
    Bytes mixed = RandomBytes(30000, 21, 6);  // short strings
    mixed.insert(mixed.end(), 9000, 0x61);    // strings up to 134 bytes, each repeating the one before
    const Bytes random = RandomBytes(20000, 22);
    mixed.insert(mixed.end(), random.begin(), random.end());
    const Bytes stream = CompressAll(mixed);
    // Invalid after 25,200 bytes of output: 65, then each code the one being
    // defined (strings of 1 to 224 bytes), then a code above the next free code.
    std::vector<std::pair<unsigned, unsigned>> codes{{256, 9}, {65, 9}};
    for (unsigned code = 258; code < 258 + 223; ++code) codes.push_back({code, 9});
    codes.push_back({258 + 223 + 5, 9});
    const Bytes invalid = PackCodes(codes);
    Bytes noisy = stream;
    for (std::uint8_t byte : RandomBytes(64, 23)) noisy.push_back(byte);
    const Bytes* const noisyStream = &noisy;
    for (const auto& [name, source] :
         {std::pair{"Mixed", &stream}, std::pair{"NoiseAfterTheEndCode", noisyStream}}) {
        const std::size_t length = mixed.size();
        ASSERT_NO_FATAL_FAILURE(ExpectInPlaceAtEveryCapacity(
            name, *source, mixed, true,
            {length + 64, length + 1, length, length - 1, length - 15, length - 16, length - 100,
             std::size_t(30000 + 4000), std::size_t(30000 + 100), std::size_t(16385)}));
    }

    // An invalid code: nothing written unless the output reached the capacity before it.
    StreamHarness blocks;
    ASSERT_EQ(Decompress(blocks, invalid, 8, 1), QarnCodecError);
    const Bytes before = blocks.Output();
    ASSERT_GT(before.size(), 20000u);
    for (std::size_t capacity :
         {before.size() + 1000, before.size() + 1, before.size(), std::size_t(20000)}) {
        SCOPED_TRACE(testing::Message() << "invalid code, capacity " << capacity);
        Bytes destination(capacity, kUntouched);
        const std::int32_t capacityValue = std::int32_t(capacity);
        const QarnParams params{0, 8};
        ASSERT_EQ(QarnDecompress(std::int32_t(invalid.size()), invalid.data(), &params, &capacityValue,
                                 destination.data()),
                  QarnCodecError);
        if (capacity > before.size())
            EXPECT_EQ(destination, Bytes(capacity, kUntouched));
        else
            EXPECT_TRUE(std::equal(destination.begin(), destination.end(), before.begin()));
    }
}

// Where nearly every code is a root (random bytes), QarnDecompress writes the
// roots without looking at their entries: the same results again, at every
// capacity around the output's end, across clear codes and widenings, and for
// an invalid code after 20,000 roots.
TEST(MemoryCalls, RootsWrittenInPlaceAsThroughBlocks) {
    const Bytes random = RandomBytes(40000, 31);
    const Bytes stream = CompressAll(random);
    // Roots only, a clear code after every 1000 of them, then a code above the next free code.
    std::vector<std::pair<unsigned, unsigned>> codes;
    Bytes roots;
    unsigned nextCode = 258, width = 9;
    for (std::uint8_t byte : RandomBytes(20000, 32)) {
        if (roots.size() % 1000 == 0) {
            codes.push_back({256, width});
            nextCode = 258, width = 9;
        }
        codes.push_back({byte, width});
        if (roots.size() % 1000 != 0 && ++nextCode == 1u << width && width < 12) ++width;
        roots.push_back(byte);
    }
    codes.push_back({nextCode + 1, width});
    const Bytes invalid = PackCodes(codes);
    StreamHarness blocks;
    ASSERT_EQ(Decompress(blocks, invalid, 8, 1), QarnCodecError);
    ASSERT_EQ(blocks.Output(), roots);

    const std::size_t length = random.size();
    ASSERT_NO_FATAL_FAILURE(
        ExpectInPlaceAtEveryCapacity("RandomBytes", stream, random, true,
                                     {length + 64, length + 1, length, length - 1, length - 15, length - 16,
                                      length / 2, std::size_t(16385)}));
    const std::size_t rootCount = roots.size();
    ASSERT_NO_FATAL_FAILURE(
        ExpectInPlaceAtEveryCapacity("InvalidCode", invalid, roots, false,
                                     {rootCount + 64, rootCount + 1, rootCount, rootCount - 1, rootCount - 15,
                                      rootCount - 16, rootCount / 2, std::size_t(16385)}));
}

}  // namespace
}  // namespace qarn::test
