// SPDX-License-Identifier: MIT
// qarn.hpp in code built without exceptions (-fno-exceptions): the std::nothrow
// forms report every failure in their outcome. A plain program, since the
// test framework wants exceptions; it prints each failed check and exits 1.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

#include "qarn.hpp"

static_assert(!QARN_HPP_EXCEPTIONS, "this test must be built with exceptions off");

namespace {

// Shared by the whole run: Check raises it and main turns it into the exit status.
int failures = 0;

// Counts a failure and returns instead of stopping, so one run reports every failed check. Later
// steps therefore run even after an earlier one has failed.
void Check(bool ok, const char* what, int line) {
    if (ok) return;
    std::printf("line %d: %s\n", line, what);
    ++failures;
}
// A macro so that __LINE__ and the printed condition text come from the place of the check; the
// condition is evaluated once.
#define CHECK(condition) Check((condition), #condition, __LINE__)

using Bytes = std::vector<std::uint8_t>;

const std::string_view kText = "TOBEORNOTTOBEORTOBEORNOT";
// The expected stream for kText at the default code size, codes packed from the lowest bit up. The
// first nine bits, 0x00 and the low bit of 0xa9, give 256, the clear code; the next nine give
// 0x54, 'T'.
const Bytes kStream = {0x00, 0xa9, 0x3c, 0x11, 0x52, 0xe4, 0x89, 0x14, 0x27, 0x4f, 0xa8,
                       0x08, 0x24, 0x68, 0x70, 0x61, 0xc1, 0x83, 0x09, 0x03, 0x02};

// Holds only if the outcome tests false and both its result and its kind match, so a failure
// reported for the wrong reason fails the check too.
bool Failed(const qarn::outcome& out, std::int32_t result, qarn::error_kind kind) {
    return !out && out.result == result && out.kind == kind;
}

void MemoryForms() {
    // Starts with two stray bytes: the comparison with kStream holds only if compress replaces the
    // old contents rather than appending to them.
    Bytes stream{9, 9};
    qarn::outcome out = qarn::compress(std::nothrow, kText, stream);
    CHECK(out && out.kind == qarn::error_kind::none && stream == kStream);
    Bytes text;
    CHECK(qarn::decompress(std::nothrow, stream, text) && text == Bytes(kText.begin(), kText.end()));
    // keep_first{5} cuts the output to 5 bytes and still succeeds, unlike the plain limit of 23
    // further down, which turns the 24-byte text into a failure.
    CHECK(qarn::decompress(std::nothrow, stream, text, qarn::default_code_size, qarn::keep_first{5}) &&
          text.size() == 5);

    CHECK(Failed(qarn::compress(std::nothrow, kText, stream, qarn::code_size{1}), QarnInvalidArgument,
                 qarn::error_kind::invalid_argument));
    // Nine-bit codes 256, 65, 260. After a clear and one root the highest code that can be valid
    // is 258, so 260 refers to nothing.
    const Bytes corrupt = {0x00, 0x83, 0x10, 0x0c, 0x08};
    CHECK(Failed(qarn::decompress(std::nothrow, corrupt, text), QarnCodecError,
                 qarn::error_kind::invalid_stream));
    CHECK(Failed(qarn::decompress(std::nothrow, kStream, text, qarn::default_code_size, 23), QarnCodecError,
                 qarn::error_kind::output_limit_exceeded));
    // Code size 2 has roots 0 to 3 only, so the input byte 4 cannot be coded.
    CHECK(Failed(qarn::compress(std::nothrow, Bytes{0, 1, 4}, stream, qarn::code_size{2}), QarnCodecError,
                 qarn::error_kind::invalid_input));

    std::uint8_t room[64] = {};
    out = qarn::compress_into(std::nothrow, kText, room, sizeof room);
    CHECK(out && out.bytes_written == kStream.size() &&
          std::memcmp(room, kStream.data(), kStream.size()) == 0);
    // Ten bytes of room for a text of 24: the call fails, yet bytes_written is 10 and the room
    // holds the first ten bytes of the text.
    out = qarn::decompress_into(std::nothrow, kStream, room, 10);
    CHECK(Failed(out, QarnCodecError, qarn::error_kind::destination_too_small) && out.bytes_written == 10 &&
          std::memcmp(room, kText.data(), 10) == 0);
    CHECK(Failed(qarn::compress_into(std::nothrow, kText, nullptr, 5), QarnInvalidArgument,
                 qarn::error_kind::invalid_argument));
}

void StreamingForms() {
    std::size_t position = 0;
    // Returns 0 once position reaches the end of kText, which ends the input; the signed return
    // type leaves negative values for a failed read, as failingReader uses.
    auto reader = [&](std::uint8_t* buffer, std::size_t capacity) -> long {
        const std::size_t n = std::min(capacity, kText.size() - position);
        std::memcpy(buffer, kText.data() + position, n);
        position += n;
        return long(n);
    };
    Bytes collected;
    auto writer = [&](const std::uint8_t* data, std::size_t length) {
        collected.insert(collected.end(), data, data + length);
    };
    qarn::outcome out = qarn::compress_stream(std::nothrow, reader, writer);
    CHECK(out && collected == kStream && out.bytes_read == kText.size() &&
          out.bytes_written == kStream.size());

    auto failingReader = [](std::uint8_t*, std::size_t) { return -1; };
    CHECK(Failed(qarn::compress_stream(std::nothrow, failingReader, writer), QarnInputFailed,
                 qarn::error_kind::read_failed));
    CHECK(Failed(qarn::decompress_stream(std::nothrow, failingReader, writer), QarnInputFailed,
                 qarn::error_kind::read_failed));
    // The first compress_stream call left position at the end of kText. Without this reset the
    // reader would deliver no text to the call below.
    position = 0;
    // Returning false refuses the block, whereas the void writer above has no way to refuse.
    auto refusingWriter = [](const std::uint8_t*, std::size_t) { return false; };
    CHECK(Failed(qarn::compress_stream(std::nothrow, reader, refusingWriter), QarnCodecError,
                 qarn::error_kind::write_failed));

    std::istringstream in{std::string(kText)};
    std::ostringstream packed;
    CHECK(qarn::compress_stream(std::nothrow, in, packed) && packed.str().size() == kStream.size());
    std::istringstream failed("abc");
    // The stream still holds "abc", but its failed state must be reported as a read failure, not
    // taken for empty input.
    failed.setstate(std::ios::failbit);
    std::ostringstream nothing;
    CHECK(Failed(qarn::compress_stream(std::nothrow, failed, nothing), QarnInputFailed,
                 qarn::error_kind::read_failed));
}

void GifImageData() {
    const Bytes indices = {0, 1, 2, 3, 3, 3, 3, 2, 1, 0};
    Bytes data;
    // Four colours need code size 2, which is the first byte of the image data; the closing 0 is
    // the block terminator.
    CHECK(qarn::gif::compress(std::nothrow, indices, data, qarn::gif::code_size_for(4)) && data[0] == 2 &&
          data.back() == 0);
    // Kept because data is altered below, while the streamed forms at the end must reproduce these
    // exact bytes.
    const Bytes whole = data;
    qarn::gif::decoded_image image;
    // Only 6 of the 10 indices are asked for, yet image_data_length must span all of data and
    // terminated must be set, so the end of the image data is found even when the output is cut
    // short.
    CHECK(qarn::gif::decompress(std::nothrow, data, 6, image) && image.terminated &&
          image.image_data_length == data.size() &&
          image.indices == Bytes(indices.begin(), indices.begin() + 6));
    // Overwrites the leading code size with 1. Here the bad size comes from the data, so it is an
    // invalid stream; the size 9 passed by the caller below is an invalid argument.
    data[0] = 1;
    CHECK(Failed(qarn::gif::decompress(std::nothrow, data, 6, image), QarnCodecError,
                 qarn::error_kind::invalid_stream));
    CHECK(Failed(qarn::gif::compress(std::nothrow, indices, data, qarn::code_size{9}), QarnInvalidArgument,
                 qarn::error_kind::invalid_argument));

    // Streamed, and through a sub_block_writer that compress_stream completes.
    std::istringstream in{std::string(indices.begin(), indices.end())};
    std::ostringstream out;
    CHECK(qarn::gif::compress_stream(std::nothrow, in, out, qarn::code_size{2}) &&
          out.str() == std::string(whole.begin(), whole.end()));
    Bytes framedData;
    auto collect = [&](const std::uint8_t* bytes, std::size_t length) {
        framedData.insert(framedData.end(), bytes, bytes + length);
    };
    std::istringstream again{std::string(indices.begin(), indices.end())};
    // The code size is given to the writer alone, and no separate call finishes the framing.
    // Matching whole therefore shows that the leading size byte and the terminator are both
    // written by the time compress_stream returns.
    qarn::gif::sub_block_writer framed(collect, qarn::code_size{2});
    CHECK(qarn::compress_stream(std::nothrow, again, framed) && framedData == whole);
}

}  // namespace

int main() {
    MemoryForms();
    StreamingForms();
    GifImageData();
    if (failures == 0) std::printf("all checks passed\n");
    // The status is 1 however many checks failed, so the count itself never becomes the exit code.
    return failures == 0 ? 0 : 1;
}
