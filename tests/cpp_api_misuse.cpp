// SPDX-License-Identifier: MIT
// Calls of qarn.hpp that must not compile, one per QARN_MISUSE_* macro, and
// without any of them the correct calls beside them, which must compile
// warning-free under strict warnings (check_compile.cmake runs each).
#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

#include <cstring>

#include "qarn.hpp"

int main() {
    std::vector<std::uint8_t> bytes(100, 1);
    std::uint8_t buffer[4096] = {};
    std::size_t length = 24;
    const std::uint64_t wide = 24;
    const int narrow = 24;
#if defined(QARN_MISUSE_STRING_LITERAL)
    // The literal's terminating NUL would be compressed too.
    auto stream = qarn::compress("TOBEORNOT");
#elif defined(QARN_MISUSE_LENGTH_AS_CODE_SIZE)
    // A length, or a bare number, where the code size goes.
    auto stream = qarn::compress(bytes, 4);
#elif defined(QARN_MISUSE_LIMIT_AS_CODE_SIZE)
    auto stream = qarn::decompress(bytes, 8, 1 << 20);
#else
    auto stream = qarn::compress(std::string_view("TOBEORNOT"));
    stream = qarn::compress(bytes, qarn::code_size{4});
    stream = qarn::compress(buffer, length);
    stream = qarn::decompress(stream, qarn::code_size{8}, std::size_t(1) << 20);
    // The bound, as a constant, for any integer type, without casts that
    // -Wold-style-cast or -Wuseless-cast report.
    std::uint8_t bounded[QARN_COMPRESS_BOUND(256)];
    static_assert(qarn::compress_bound(256) == QARN_COMPRESS_BOUND(256u));
    stream.push_back(bounded[0] = 0);
    // Every other form, so that its templates are compiled under these warnings too.
    std::uint8_t room[256];
    length = qarn::compress_into(bytes, room, sizeof room) +
             qarn::decompress_into(room, 10, buffer, sizeof buffer);
    std::istringstream in("text");
    std::ostringstream out;
    qarn::stream_totals totals = qarn::compress_stream(in, out);
    std::size_t position = 0;
    auto reader = [&](std::uint8_t* into, std::size_t capacity) -> int {
        const std::size_t n = capacity < bytes.size() - position ? capacity : bytes.size() - position;
        std::memcpy(into, bytes.data() + position, n);
        position += n;
        return int(n);
    };
    auto writer = [&](const std::uint8_t* data, std::size_t size) { return data != nullptr && size > 0; };
    qarn::gif::sub_block_writer framed(writer, qarn::code_size{8});
    totals = qarn::compress_stream(reader, framed);
    framed.finish();
    // Every pairing of an iostream and a callable, and GIF image data from each.
    totals = qarn::compress_stream(in, writer, qarn::code_size{8});
    totals = qarn::decompress_stream(reader, out);
    totals = qarn::gif::compress_stream(in, out, qarn::code_size{2});
    totals = qarn::gif::compress_stream(reader, writer, qarn::code_size{2});
    const qarn::outcome framedOutcome =
        qarn::gif::compress_stream(std::nothrow, in, writer, qarn::code_size{8});
    totals.bytes_read += framedOutcome ? 0u : 1u;
    qarn::gif::sub_block_reader unframed(reader);
    totals = qarn::decompress_stream(unframed, writer, qarn::code_size{unframed.code_size_byte()},
                                     qarn::keep_first{10});
    unframed.skip_to_end();
    const qarn::gif::decoded_image image =
        qarn::gif::decompress(qarn::gif::compress(bytes, qarn::code_size{2}), 5);
    qarn::gif::decoded_image quiet;
    const qarn::outcome result = qarn::gif::decompress(std::nothrow, stream, 5, quiet);
    length += image.indices.size() + (totals.bytes_read % 2 == 0 ? 0u : 1u) + (result ? 0u : 1u);
    const std::uint64_t total = QARN_COMPRESS_BOUND(length) + QARN_COMPRESS_BOUND(bytes.size()) +
                                QARN_COMPRESS_BOUND(wide) + QARN_COMPRESS_BOUND(narrow);
    stream.push_back(total % 2 == 0 ? 0 : 1);
#endif
    return int(stream.size() % 2);
}
