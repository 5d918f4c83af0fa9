// SPDX-License-Identifier: MIT
// qarn::decoder, the C++ class over QarnDecoder: ranges and pointers, the
// throwing and the std::nothrow forms, moves.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "qarn_stream.hpp"
#include "testkit/bytes.h"
#include "testkit/stream_harness.h"
#include "testkit/test_inputs.h"

namespace qarn::test {
namespace {

TEST(CppDecoder, PushesAStreamThroughInPiecesAndStartsTheNext) {
    const Bytes text = Words(20000, 7);
    const Bytes stream = CompressAll(text);
    qarn::decoder decoder{qarn::code_size{8}};
    Bytes output;
    std::array<std::uint8_t, 1000> room{};
    std::size_t at = 0;
    qarn::progress step;
    do {
        // A piece of input as it might arrive: 333 bytes at a time.
        const std::size_t length = std::min<std::size_t>(333, stream.size() - at);
        step = decoder.decode(stream.data() + at, length, room.data(), room.size());
        at += step.used;
        output.insert(output.end(), room.begin(), room.begin() + std::ptrdiff_t(step.written));
    } while (step.needs_input() || step.needs_output());
    EXPECT_TRUE(step.done());
    EXPECT_EQ(at, stream.size());
    EXPECT_EQ(output, text);

    // Ranges, after a reset to another code size.
    decoder.reset(qarn::code_size{2});
    const Bytes small = FromHex("04 02 02 13 21 51");
    std::vector<std::uint8_t> out(64);
    step = decoder.decode(small, out);
    EXPECT_TRUE(step.done());
    EXPECT_EQ(step.used, small.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + std::ptrdiff_t(step.written)),
              FromHex("00 00 01 00 02 00 03 01 01 02 01"));
}

TEST(CppDecoder, ThrowsWhatTheNothrowFormsReport) {
    EXPECT_THROW(qarn::decoder{qarn::code_size{1}}, qarn::error);
    const qarn::decoder refused(std::nothrow, qarn::code_size{12});
    EXPECT_FALSE(refused.valid());
    EXPECT_EQ(refused.creation_result(), QarnInvalidArgument);

    const Bytes invalid = FromHex("00 83 10 0c 08");  // 65, then a code above the next free one
    std::vector<std::uint8_t> out(8);
    qarn::decoder decoder;
    try {
        decoder.decode(invalid, out);
        ADD_FAILURE() << "no exception";
    } catch (const qarn::error& failure) {
        EXPECT_EQ(failure.result(), QarnCodecError);
        EXPECT_EQ(failure.kind(), qarn::error_kind::invalid_stream);
    }
    // Failed until reset, which the nothrow form reports.
    const qarn::progress step = decoder.decode(std::nothrow, invalid, out);
    EXPECT_EQ(step.result, QarnCodecError);
    EXPECT_FALSE(step);
    EXPECT_EQ(decoder.reset(std::nothrow, qarn::code_size{0}), QarnInvalidArgument);
    EXPECT_THROW(decoder.reset(qarn::code_size{0}), qarn::error);
    decoder.reset(qarn::code_size{8});
    EXPECT_TRUE(decoder.decode(FromHex("00 83 04 04"), out).done());
    EXPECT_EQ(out[0], 0x41);
}

TEST(CppDecoder, MovesItsObject) {
    qarn::decoder first{qarn::code_size{8}};
    QarnDecoder* const object = first.native_handle();
    qarn::decoder second = std::move(first);
    EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): moved-from holds nothing
    EXPECT_EQ(second.native_handle(), object);
    qarn::decoder third(std::nothrow);
    third = std::move(second);  // third's own object is given back
    EXPECT_EQ(third.native_handle(), object);
    std::vector<std::uint8_t> out(4);
    EXPECT_TRUE(third.decode(FromHex("00 83 04 04"), out).done());
    // A moved-from decoder refuses calls instead of crashing.
    EXPECT_EQ(second.decode(std::nothrow, FromHex("00 83 04 04"), out).result, QarnInvalidArgument);
}

}  // namespace
}  // namespace qarn::test
