// SPDX-License-Identifier: MIT
// QarnCompress writes the stream straight into the destination. Its results
// are those of the streaming call with a writer that copies blocks of the
// capacity into the destination while they fit, byte for byte, and it touches
// no byte outside the stream and the capacity: the destination ends right
// before a guard page, and the bytes around the stream are checked.
#include <gtest/gtest.h>

#include <random>

#include "qarn.h"
#include "testkit/guarded_memory.h"
#include "testkit/storage_probe.h"
#include "testkit/storage_promises.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

constexpr std::uint8_t kUntouched = 0xee;
constexpr std::size_t kMargin = 16;  // bytes checked in front of the destination

struct Outcome {
    std::int32_t result;
    Bytes written;  // the destination's first bytes; the rest keep their contents
};

// The same call written with QarnCompressEx: the whole source as one chunk,
// bufferSize the capacity, every block copied while there is room for it, the
// first one that does not fit refused.
Outcome ThroughTheStreamingCall(const Bytes& source, int codeSize, std::int32_t capacity) {
    StreamHarness harness;
    std::int32_t result = Compress(harness, source, codeSize, capacity);
    Bytes written;
    for (const Bytes& block : harness.blocks) {
        if (block.size() > std::size_t(capacity) - written.size()) {
            result = QarnCodecError;
            break;
        }
        written.insert(written.end(), block.begin(), block.end());
    }
    return {result, written};
}

// The result and the whole destination afterwards.
Outcome IntoGuardedDestination(const Bytes& source, int codeSize, std::int32_t capacity) {
    GuardedArea area(std::size_t(capacity) + kMargin);
    std::uint8_t* const front = area.Expose(std::size_t(capacity) + kMargin);
    std::fill(front, front + kMargin + std::size_t(capacity), kUntouched);
    std::uint8_t* const destination = front + kMargin;
    const QarnParams params{0, codeSize};
    const std::int32_t result =
        QarnCompress(std::int32_t(source.size()), source.data(), &params, &capacity, destination);
    for (std::size_t i = 0; i < kMargin; ++i) EXPECT_EQ(front[i], kUntouched) << "byte " << i << " before";
    return {result, Bytes(destination, destination + capacity)};
}

void ExpectSameAsStreaming(const Bytes& source, int codeSize, std::int32_t capacity) {
    Outcome expected = ThroughTheStreamingCall(source, codeSize, capacity);
    expected.written.resize(std::size_t(capacity), kUntouched);
    const Outcome direct = IntoGuardedDestination(source, codeSize, capacity);
    ASSERT_EQ(direct.result, expected.result)
        << "codeSize " << codeSize << ", " << source.size() << " bytes, capacity " << capacity;
    ASSERT_EQ(ToHex(direct.written), ToHex(expected.written))
        << "codeSize " << codeSize << ", " << source.size() << " bytes, capacity " << capacity;
}

Bytes Input(std::mt19937& random, std::size_t length, int codeSize) {
    const unsigned limit = codeSize < 8 ? 1u << codeSize : 256u;
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = i > 0 && random() % 3 != 0 ? bytes[i - 1 - random() % i] : std::uint8_t(random() % limit);
    return bytes;
}

TEST(CompressToDestination, CapacitiesAroundTheStreamLength) {
    std::mt19937 random(11);
    for (int round = 0; round < 120; ++round) {
        const int codeSize = 2 + round % 10;
        const Bytes source = Input(random, round < 10 ? std::size_t(round) : random() % 8000, codeSize);
        const std::int32_t length = std::int32_t(CompressAll(source, codeSize).size());
        for (std::int32_t capacity : {1, 2, 3, 4, 5, 6, 7, 8, length / 2 + 1})
            ExpectSameAsStreaming(source, codeSize, capacity);
        for (std::int32_t delta = -4; delta <= 4; ++delta)
            if (length + delta > 0) ExpectSameAsStreaming(source, codeSize, length + delta);
    }
}

TEST(CompressToDestination, ByteThatIsNoRoot) {
    // codeSize below 8 and a byte at or above 2^codeSize: QarnCodecError, and
    // the destination holds the stream's first capacity bytes exactly when the
    // codes before that byte reach them, and is untouched otherwise.
    std::mt19937 random(12);
    for (int round = 0; round < 60; ++round) {
        const int codeSize = 2 + round % 6;
        Bytes source = Input(random, 1 + random() % 6000, codeSize);
        source[random() % source.size()] =
            std::uint8_t((1u << codeSize) + random() % (256u - (1u << codeSize)));
        const std::int32_t length = std::int32_t(CompressAll(source, 8).size());
        for (std::int32_t capacity : {1, 3, 4, 5, 9, 64, length / 8 + 1, length / 3 + 1, length})
            ExpectSameAsStreaming(source, codeSize, capacity);
    }
}

TEST(CompressToDestination, WorkingStorageDoesNotGrowWithTheCapacity) {
    const Bytes source = RandomBytes(3000, 5, 16);
    const Bytes stream = CompressAll(source);
    long long bytes = -1;
    std::vector<std::int32_t> capacities = {std::int32_t(stream.size()), 1 << 20};
    if (sizeof(void*) == 8) capacities.push_back(INT32_MAX);  // a reservation of 2 GiB of address space
    for (std::int32_t capacity : capacities) {
        SCOPED_TRACE(capacity);
        GuardedArea area{std::size_t(capacity)};
        std::uint8_t* const destination = area.Expose(std::size_t(capacity));
        const QarnParams params{0, 8};
        StorageProbe::Reset();
        ASSERT_EQ(QarnCompress(std::int32_t(source.size()), source.data(), &params, &capacity, destination),
                  QarnOk);
        EXPECT_EQ(StorageProbe::Acquires(), kCompressorAcquires);
        if (bytes < 0) bytes = StorageProbe::BytesAcquired();
        EXPECT_EQ(StorageProbe::BytesAcquired(), bytes);
        EXPECT_EQ(Bytes(destination, destination + stream.size()), stream);
    }
    StorageProbe::Reset();
}

}  // namespace
}  // namespace qarn::test
