// SPDX-License-Identifier: MIT
// qarn.hpp: the vector, buffer and streaming forms, their errors, and
// exceptions thrown by callables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "qarn.hpp"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

const std::string kText(WorkedText().begin(), WorkedText().end());
const Bytes kTextStream = WorkedStream();

// Delivers `bytes` in pieces of varying length, never more than asked for.
struct PieceReader {
    // Held by reference, so the vector has to outlive the reader. A temporary lasts until the end
    // of the full expression, which is enough for the calls below that build reader and source in
    // one statement.
    const Bytes& bytes;
    std::size_t position = 0;
    // Counts the calls made so far. It only varies the piece lengths and has no bearing on which
    // bytes come next.
    unsigned piece = 0;
    std::size_t operator()(std::uint8_t* buffer, std::size_t capacity) {
        // The product is reduced before the 1 is added, so the wanted lengths run 1, 7920, 15839
        // and so on, within 1 to 100000. Since that term is at least 1, a nonzero capacity yields
        // 0 only once position has reached the end, and 0 is what ends the input.
        std::size_t n =
            std::min({capacity, bytes.size() - position, std::size_t(1 + piece++ * 7919 % 100000)});
        std::copy_n(bytes.begin() + std::ptrdiff_t(position), n, buffer);
        position += n;
        return n;
    }
};

// A writer that returns nothing and so accepts every block, unlike the bool-returning one in
// WriterRefuses. Tests pass a named object and look at it after the call, which works because the
// streaming calls use the caller's object and not a copy.
struct Collector {
    Bytes bytes;
    int calls = 0;
    void operator()(const std::uint8_t* data, std::size_t length) {
        ++calls;
        bytes.insert(bytes.end(), data, data + length);
    }
};

TEST(CppApi, WorkedExampleThroughEveryInputType) {
    const Bytes textBytes(kText.begin(), kText.end());
    const std::array<char, 24> textArray = [&] {
        std::array<char, 24> a{};
        std::copy(kText.begin(), kText.end(), a.begin());
        return a;
    }();
    EXPECT_EQ(compress(kText), kTextStream);
    EXPECT_EQ(compress(std::string_view(kText)), kTextStream);
    EXPECT_EQ(compress(textBytes), kTextStream);
    EXPECT_EQ(compress(textArray), kTextStream);
    EXPECT_EQ(compress(kText.data(), kText.size()), kTextStream);
    EXPECT_EQ(decompress(kTextStream), textBytes);
    EXPECT_EQ(decompress(kTextStream.data(), kTextStream.size()), textBytes);

    std::array<std::uint8_t, 64> buffer{};
    // 21 is the full stream length, so this capacity leaves no spare byte; the
    // CompressDestinationTooSmall case passes 20 and must fail. The decoding below does the same
    // with 24 against 23.
    ASSERT_EQ(compress_into(kText, buffer.data(), 21), 21u);  // exactly fits
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 21), kTextStream);
    ASSERT_EQ(decompress_into(kTextStream, buffer.data(), 24), 24u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 24), kText);
}

TEST(CppApi, EmptyInput) {
    EXPECT_EQ(compress(std::string()), FromHex("00 03 02"));
    // A null pointer is accepted because the length is 0; NullInputWithLength shows it rejected
    // with length 5. At code size 2 the clear code 4 and the end code 5 take 3 bits each, low bits
    // first: 4 + (5 << 3) = 44, which is 2c.
    EXPECT_EQ(compress(nullptr, 0, code_size{2}), FromHex("2c"));
    EXPECT_TRUE(decompress(FromHex("00 03 02")).empty());
    // A stream with no bytes at all, not even an end code, decodes to nothing and is not an error.
    EXPECT_TRUE(decompress(Bytes()).empty());
}

TEST(CppApi, RoundTripsEveryCodeSizeAcrossBlocksAndChunks) {
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        SCOPED_TRACE(testing::Message() << "codeSize " << codeSize);
        // The last argument follows the number of roots: 4 at code size 2, 128 at 7, and 256 from
        // 8 up because a byte goes no higher. A byte at or above 1 << codeSize would make compress
        // throw, as ByteAboveTheRoots shows.
        const Bytes input = Words(300000, unsigned(codeSize), codeSize < 8 ? 1u << codeSize : 256u);
        const Bytes stream = compress(input, code_size{codeSize});
        EXPECT_EQ(decompress(stream, code_size{codeSize}), input);

        Collector streamed;
        const stream_totals compressed = compress_stream(PieceReader{input}, streamed, code_size{codeSize});
        EXPECT_EQ(streamed.bytes, stream);
        EXPECT_EQ(compressed.bytes_read, input.size());
        EXPECT_EQ(compressed.bytes_written, stream.size());
        // Rounds up, so a stream one byte longer than stream_buffer_size needs two calls.
        // Comparing bytes alone would not notice blocks handed over partly filled.
        EXPECT_EQ(streamed.calls, int((stream.size() + stream_buffer_size - 1) / stream_buffer_size));

        Collector decoded;
        const stream_totals decompressed =
            decompress_stream(PieceReader{stream}, decoded, code_size{codeSize});
        EXPECT_EQ(decoded.bytes, input);
        EXPECT_EQ(decompressed.bytes_written, input.size());
    }
}

TEST(CppApi, IostreamAdapters) {
    const Bytes input = Words(200000, 7);
    std::stringstream plain(std::string(input.begin(), input.end()));
    std::stringstream packed;
    compress_stream(plain, packed);
    // str() copies the contents without moving the read position, so decompress_stream below still
    // reads packed from its first byte.
    const std::string stream = packed.str();
    EXPECT_EQ(Bytes(stream.begin(), stream.end()), compress(input));

    std::stringstream unpacked;
    const stream_totals totals = decompress_stream(packed, unpacked);
    EXPECT_EQ(unpacked.str(), std::string(input.begin(), input.end()));
    EXPECT_EQ(totals.bytes_read, stream.size());
}

// One failing call, and what it must throw.
struct ErrorCase {
    const char* name;
    // Wrapped in a function so that the throw happens inside the test body, where it is caught,
    // and not while the parameter list is being built.
    std::function<void()> call;
    std::int32_t result;
    error_kind kind;
    const char* message;  // part of what()
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ErrorCase& example, std::ostream* out) { *out << example.name; }

class CppApiError : public testing::TestWithParam<ErrorCase> {};

TEST_P(CppApiError, ThrowsQarnError) {
    const ErrorCase& example = GetParam();
    try {
        example.call();
        FAIL() << "no exception";
    } catch (const error& failure) {
        EXPECT_EQ(failure.result(), example.result);
        // The result alone is too coarse: QarnCodecError covers a bad stream, a bad input byte, a
        // small destination, an exceeded limit and a refused block. Only the kind tells them
        // apart.
        EXPECT_EQ(failure.kind(), example.kind);
        EXPECT_NE(std::string(failure.what()).find(example.message), std::string::npos) << failure.what();
        EXPECT_NE(std::string(failure.what()).find(result_name(example.result)), std::string::npos)
            << failure.what();
    }
}

// At namespace scope so that the captureless lambdas below can name it. Its 64 bytes exceed the
// capacities of 20 and 23 they pass, so the stated capacity is what fails, not the array.
std::uint8_t scratch[64];

// Several cases sit one step past a limit: code sizes 1 and 12, capacities 20 and 23, output limit
// 23. In CodeAboveTheNextFreeCode the 9-bit codes, read low bits first, are 256 (clear), 65 and
// then 260. After a single data code the highest code allowed is 258, which the third byte 08
// would give where this stream has 10.
INSTANTIATE_TEST_SUITE_P(
    Failures, CppApiError,
    testing::Values(
        ErrorCase{"CodeSizeTooSmall", [] { compress(kText, code_size{1}); }, QarnInvalidArgument,
                  error_kind::invalid_argument, "codeSize 1 is not 2 to 11"},
        ErrorCase{"CodeSizeTooLarge", [] { decompress(kTextStream, code_size{12}); }, QarnInvalidArgument,
                  error_kind::invalid_argument, "invalid argument"},
        // The C decoder would read only the low 8 bits, 2.
        ErrorCase{"CodeSizeWithHighBits", [] { decompress(kTextStream, code_size{258}); },
                  QarnInvalidArgument, error_kind::invalid_argument, "codeSize 258"},
        ErrorCase{"NullInputWithLength", [] { compress(nullptr, 5); }, QarnInvalidArgument,
                  error_kind::invalid_argument, "null input"},
        ErrorCase{"NullDestination", [] { compress_into(kText, nullptr, 64); }, QarnInvalidArgument,
                  error_kind::invalid_argument, "null destination"},
        ErrorCase{"CodeAboveTheNextFreeCode", [] { decompress(FromHex("00 83 10 0c 08")); }, QarnCodecError,
                  error_kind::invalid_stream, "invalid stream"},
        ErrorCase{"ByteAboveTheRoots", [] { compress(FromHex("00 01 04"), code_size{2}); }, QarnCodecError,
                  error_kind::invalid_input, "input byte too large for the code size"},
        ErrorCase{"CompressDestinationTooSmall", [] { compress_into(kText, scratch, 20); }, QarnCodecError,
                  error_kind::destination_too_small, "destination too small"},
        ErrorCase{"DecompressDestinationTooSmall", [] { decompress_into(kTextStream, scratch, 23); },
                  QarnCodecError, error_kind::destination_too_small, "destination too small"},
        ErrorCase{"OutputLimitByOne", [] { decompress(kTextStream, code_size{8}, 23); }, QarnCodecError,
                  error_kind::output_limit_exceeded, "output limit exceeded"},
        // Ten million zeros make a stream of a few kilobytes.
        ErrorCase{"ExpandingStreamStopsAtTheLimit",
                  [] { decompress(compress(Bytes(10'000'000, 0)), code_size{8}, 1 << 20); }, QarnCodecError,
                  error_kind::output_limit_exceeded, "more than 1048576 bytes"},
        ErrorCase{"WriterRefuses",
                  [] {
                      compress_stream(PieceReader{FromHex("41 42")},
                                      [](const std::uint8_t*, std::size_t) { return false; });
                  },
                  QarnCodecError, error_kind::write_failed, "the writer refused a block"},
        ErrorCase{"ReaderOverrunsItsBuffer",
                  [] {
                      // Only the returned count is wrong; the lambda leaves the buffer alone, so
                      // the case itself writes nothing out of bounds.
                      compress_stream([](std::uint8_t*, std::size_t capacity) { return capacity + 1; },
                                      Collector{});
                  },
                  QarnInputFailed, error_kind::read_failed, "more bytes than it was asked for"},
        ErrorCase{"OstreamFails",
                  [] {
                      std::istringstream in(kText);
                      std::ostringstream out;
                      // Set before the call, so the input is readable and the output is the only
                      // thing that can fail. A failed ostream is reported just like a callable
                      // writer that returns false.
                      out.setstate(std::ios::badbit);
                      compress_stream(in, out);
                  },
                  QarnCodecError, error_kind::write_failed, "the writer refused a block"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(CppApi, OutputLimitIsInclusive) {
    EXPECT_EQ(decompress(kTextStream, code_size{8}, 24).size(), 24u);
    Collector decoded;
    decompress_stream(PieceReader{kTextStream}, decoded, code_size{8}, 24);
    EXPECT_EQ(decoded.bytes.size(), 24u);
}

// Not derived from std::exception, so it would get past a handler for standard exceptions only.
// The number says which callable threw: 1 for the reader, 2 for the writer.
struct Broken {
    int where;
};

// Readers and writers that throw: the exception comes out of the call
// unchanged, the call ends at once, and no callable is called after it.
TEST(CppApi, ExceptionsFromCallablesAreRethrownAfterTheCall) {
    // Long enough, in both directions, for a third reader call and a second writer call. With a
    // shorter source neither throw would be reached and the test would stop at FAIL.
    const Bytes input = Words(500000, 3);
    const Bytes stream = compress(input);
    for (bool decompressing : {false, true}) {
        SCOPED_TRACE(decompressing ? "decompress" : "compress");
        const Bytes& source = decompressing ? stream : input;
        auto run = [&](auto&& reader, auto&& writer) {
            if (decompressing)
                decompress_stream(reader, writer);
            else
                compress_stream(reader, writer);
        };

        int readerCalls = 0, writerCalls = 0, callsAtTheThrow = 0;
        PieceReader pieces{source};
        try {
            run(
                [&](std::uint8_t* buffer, std::size_t capacity) {
                    if (++readerCalls == 3) {
                        // Records the other callable's count at the moment of the throw. If it is
                        // unchanged after the call, no block was flushed while the exception was
                        // on its way out.
                        callsAtTheThrow = writerCalls;
                        throw Broken{1};
                    }
                    return pieces(buffer, capacity);
                },
                [&](const std::uint8_t*, std::size_t) { ++writerCalls; });
            FAIL() << "no exception";
        } catch (const Broken& broken) {
            EXPECT_EQ(broken.where, 1);
        }
        EXPECT_EQ(readerCalls, 3);
        EXPECT_EQ(writerCalls, callsAtTheThrow) << "the writer was called after the reader threw";

        readerCalls = writerCalls = 0;
        // A fresh reader is needed because the first run has already advanced pieces.
        PieceReader again{source};
        try {
            run(
                [&](std::uint8_t* buffer, std::size_t capacity) {
                    ++readerCalls;
                    return again(buffer, capacity);
                },
                [&](const std::uint8_t*, std::size_t) {
                    // The first block is accepted and the second throws, so the failure comes in
                    // the middle of the output.
                    if (++writerCalls == 2) {
                        callsAtTheThrow = readerCalls;
                        throw Broken{2};
                    }
                });
            FAIL() << "no exception";
        } catch (const Broken& broken) {
            EXPECT_EQ(broken.where, 2);
        }
        EXPECT_EQ(writerCalls, 2);
        EXPECT_EQ(readerCalls, callsAtTheThrow) << "the reader was called after the writer threw";
    }
}

// docs/c-interface.md tells FFI callers of QarnCompress, which reports no length, to
// fill the destination with ff bytes and take the stream up to its last byte
// that is not ff. That holds because the end code's top bit is 1 only when
// it is codeSize + 1 bits wide, and its bit below is then 0 (or the last byte
// ends in zero fill bits).
TEST(CppApi, NoStreamEndsWithAnFfByte) {
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        // Varying the length moves the end code across the bit positions of the last byte. At code
        // size 7 with no input it fills that byte exactly: 129 in 8 bits is 81, top bit 1 and the
        // next 0.
        for (std::size_t length = 0; length < 700; ++length) {
            for (unsigned kind = 0; kind < 3; ++kind) {
                const unsigned roots = codeSize < 8 ? 1u << codeSize : 256u;
                // Random, a repeated byte (long strings) and the highest root (all ones).
                Bytes input = kind == 0 ? RandomBytes(length, unsigned(length), roots)
                                        : Bytes(length, std::uint8_t(kind == 1 ? 0 : roots - 1));
                const Bytes stream = compress(input, code_size{codeSize});
                // back() is valid even at length 0, since an empty input still produces a clear
                // code and an end code.
                ASSERT_NE(stream.back(), 0xff)
                    << "codeSize " << codeSize << ", " << length << " bytes, kind " << kind;
            }
        }
    }
}

}  // namespace
}  // namespace qarn::test
