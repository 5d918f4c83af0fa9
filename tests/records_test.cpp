// SPDX-License-Identifier: MIT
// The calling records as they lie at the boundary on each target, and the
// QarnIo size field, which the engines never read.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "qarn.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// Everywhere: the fields in their order, the integers 32 bits wide.
static_assert(std::is_standard_layout_v<QarnIo> && std::is_standard_layout_v<QarnParams>);
static_assert(std::is_same_v<decltype(QarnIo::size), std::int32_t> &&
              std::is_same_v<decltype(QarnIo::bufferSize), std::int32_t> &&
              std::is_same_v<decltype(QarnParams::reserved), std::uint32_t> &&
              std::is_same_v<decltype(QarnParams::codeSize), std::int32_t>);
static_assert(offsetof(QarnIo, size) == 0 && offsetof(QarnIo, size) < offsetof(QarnIo, read) &&
              offsetof(QarnIo, read) < offsetof(QarnIo, write) &&
              offsetof(QarnIo, write) < offsetof(QarnIo, context) &&
              offsetof(QarnIo, context) < offsetof(QarnIo, bufferSize));
static_assert(sizeof(QarnParams) == 8 && offsetof(QarnParams, codeSize) == 4);
// With 32-bit pointers the QarnIo fields lie back to back in 20 bytes.
static_assert(sizeof(void*) != 4 ||
              (sizeof(QarnIo) == 20 && offsetof(QarnIo, read) == 4 && offsetof(QarnIo, write) == 8 &&
               offsetof(QarnIo, context) == 12 && offsetof(QarnIo, bufferSize) == 16));
// With 64-bit pointers each pointer lies on its 8-byte boundary: 4 bytes of
// padding after size, and 4 after bufferSize, in 40 bytes.
static_assert(sizeof(void*) != 8 ||
              (sizeof(QarnIo) == 40 && offsetof(QarnIo, read) == 8 && offsetof(QarnIo, write) == 16 &&
               offsetof(QarnIo, context) == 24 && offsetof(QarnIo, bufferSize) == 32));

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
};

TEST(Records, IoLayoutOnThisTarget) {
    const std::vector<Field> fields = {
        {"size", offsetof(QarnIo, size), sizeof(QarnIo::size)},
        {"read", offsetof(QarnIo, read), sizeof(QarnIo::read)},
        {"write", offsetof(QarnIo, write), sizeof(QarnIo::write)},
        {"context", offsetof(QarnIo, context), sizeof(QarnIo::context)},
        {"bufferSize", offsetof(QarnIo, bufferSize), sizeof(QarnIo::bufferSize)},
    };
    // 32-bit targets: 0, 4, 8, 12, 16 in 20 bytes. 64-bit targets: each
    // pointer on its natural 8-byte boundary, 0, 8, 16, 24, 32 in 40 bytes.
    const std::size_t slot = sizeof(void*);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(fields[i].offset, i * slot);
        EXPECT_EQ(fields[i].size, i == 0 || i == 4 ? 4u : slot);
    }
    EXPECT_EQ(sizeof(QarnIo), 5 * slot);
    EXPECT_EQ(sizeof(QarnParams), 8u);
    EXPECT_EQ(offsetof(QarnParams, reserved), 0u);
    EXPECT_EQ(offsetof(QarnParams, codeSize), 4u);
}

TEST(Records, SizeFieldNeverChangesACall) {
    // The memory calls store sizeof(QarnIo), which differs between targets;
    // no engine may depend on it.
    Bytes input;
    for (int i = 0; i < 3000; ++i) input.push_back(std::uint8_t(i * i % 251));
    const Bytes stream = CompressAll(input);
    for (std::int32_t size : {0, -1, 1, 20, 40, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(size);
        const QarnParams params{0, 8};

        StreamHarness compressing;
        compressing.Deliver(input, EvenLengths(input.size(), 700));
        QarnIo io = compressing.Io(97);
        io.size = size;
        EXPECT_EQ(QarnCompressEx(&io, &params), QarnOk);
        EXPECT_EQ(compressing.Output(), stream);

        StreamHarness decompressing;
        decompressing.Deliver(stream, EvenLengths(stream.size(), 300));
        io = decompressing.Io(97);
        io.size = size;
        EXPECT_EQ(QarnDecompressEx(&io, &params), QarnOk);
        EXPECT_EQ(decompressing.Output(), input);
    }
}

}  // namespace
}  // namespace qarn::test
