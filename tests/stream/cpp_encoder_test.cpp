// SPDX-License-Identifier: MIT
// qarn::encoder, the C++ class over QarnEncoder: the stream of
// QarnCompressEx through small rooms, the finish, failures and moves.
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

// A room of 100 bytes often fills before a piece of 777 is used up, so the loop has to cope with
// partly used input and still build the one-call stream.
TEST(CppEncoder, WritesQarnCompressExsStreamThroughSmallRooms) {
    const Bytes text = Words(30000, 9);
    qarn::encoder encoder{qarn::code_size{8}};
    Bytes stream;
    std::array<std::uint8_t, 100> room{};
    std::size_t at = 0;
    qarn::progress step;
    do {
        const std::size_t length = std::min<std::size_t>(777, text.size() - at);
        // Once the piece reaches the end of the text, this stays finish on each later call, even
        // when length has dropped to 0 and only output is left to fetch.
        const qarn::input_end end = at + length == text.size() ? qarn::finish : qarn::more_input;
        step = encoder.encode(text.data() + at, length, room.data(), room.size(), end);
        // Only the used bytes are skipped; the rest of the piece is offered again on the next
        // call.
        at += step.used;
        stream.insert(stream.end(), room.begin(), room.begin() + std::ptrdiff_t(step.written));
    } while (!step.done());
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(stream, CompressAll(text));

    // The next stream, at another code size, from ranges.
    encoder.reset(qarn::code_size{2});
    const Bytes indices = FromHex("00 00 01 00 02 00 03 01 01 02 01");
    std::vector<std::uint8_t> out(64);
    step = encoder.encode(indices, out, qarn::finish);
    ASSERT_TRUE(step.done());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + std::ptrdiff_t(step.written)), FromHex("04 02 02 13 21 51"));
}

TEST(CppEncoder, ThrowsWhatTheNothrowFormsReport) {
    EXPECT_THROW(qarn::encoder{qarn::code_size{12}}, qarn::error);
    // The nothrow constructor still leaves an object behind, so valid() has to be asked before
    // use, and creation_result() keeps the reason.
    const qarn::encoder refused(std::nothrow, qarn::code_size{1});
    EXPECT_FALSE(refused.valid());
    EXPECT_EQ(refused.creation_result(), QarnInvalidArgument);

    qarn::encoder encoder{qarn::code_size{2}};
    std::vector<std::uint8_t> out(16);
    const Bytes tooLarge = FromHex("01 02 07");  // 7 needs more than 2 bits
    try {
        encoder.encode(tooLarge, out, qarn::finish);
        // Reached only if encode returns normally; without it, a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no exception";
    } catch (const qarn::error& failure) {
        EXPECT_EQ(failure.result(), QarnCodecError);
        EXPECT_EQ(failure.kind(), qarn::error_kind::invalid_input);
    }
    const qarn::progress step = encoder.encode(std::nothrow, tooLarge, out, qarn::finish);
    EXPECT_EQ(step.result, QarnCodecError);
    EXPECT_EQ(encoder.set_level(std::nothrow, 10), QarnInvalidArgument);
    EXPECT_THROW(encoder.set_level(-1), qarn::error);
}

TEST(CppEncoder, MovesItsObject) {
    qarn::encoder first{qarn::code_size{8}};
    // Kept for comparison after the move: the same pointer in second shows that the object was
    // handed over, not made anew.
    QarnEncoder* const object = first.native_handle();
    qarn::encoder second = std::move(first);
    EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): moved-from holds nothing
    EXPECT_EQ(second.native_handle(), object);
    std::vector<std::uint8_t> out(8);
    EXPECT_TRUE(second.encode(BytesOf("A"), out, qarn::finish).done());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), FromHex("00 83 04 04"));
    // The emptied encoder reports a result here, because the nothrow form has no exception to
    // throw.
    EXPECT_EQ(first.encode(std::nothrow, BytesOf("A"), out, qarn::finish).result, QarnInvalidArgument);
}

}  // namespace
}  // namespace qarn::test
