// SPDX-License-Identifier: MIT
// Ways qarn.hpp once gave a silently wrong result, each pinned by a test.
// (The ones that now fail to compile are checked by cpp_api_misuse.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "qarn.hpp"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// compress(buffer, length) with a C array took the length for the code size
// and compressed the whole array; decompress(buffer, length) did the same.
TEST(CppApiRegression, ACArrayWithALengthCodesThatLength) {
    std::uint8_t buffer[4096] = {};
    std::memcpy(buffer, "TOBEORNOTTOBEORTOBEORNOT", 24);
    const int length = 8;
    const Bytes expected = compress(std::string_view("TOBEORNO"));
    EXPECT_EQ(compress(buffer, length), expected);

    std::uint8_t stream[64] = {};
    std::memcpy(stream, expected.data(), expected.size());
    const int streamLength = int(expected.size());
    EXPECT_EQ(decompress(stream, streamLength), BytesOf("TOBEORNO"));
}

// A streambuf that hands over `good` bytes, then fails as a broken device does.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string good) : good_(std::move(good)) {
        setg(good_.data(), good_.data(), good_.data() + good_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("device error"); }

private:
    std::string good_;
};

// An std::ifstream that did not open was read as an empty input: compress_stream
// wrote the stream of nothing and reported success, decompress_stream decoded
// nothing. A stream that fails part way is a failed read as well.
TEST(CppApiRegression, AStreamThatFailedOrFailsIsAReadFailure) {
    for (bool decompressing : {false, true}) {
        SCOPED_TRACE(decompressing ? "decompress_stream" : "compress_stream");
        auto expectReadFailure = [&](std::istream& in) {
            std::ostringstream out;
            try {
                if (decompressing)
                    decompress_stream(in, out);
                else
                    compress_stream(in, out);
                ADD_FAILURE() << "no exception";
            } catch (const error& failure) {
                EXPECT_EQ(failure.result(), QarnInputFailed);
                EXPECT_EQ(failure.kind(), error_kind::read_failed);
            }
            EXPECT_EQ(out.str(), "") << "output from a failed read";
        };

        std::ifstream missing("no-such-directory/no-such-file.lzw", std::ios::binary);
        ASSERT_FALSE(missing);
        expectReadFailure(missing);

        std::istringstream closed("abc");
        closed.setstate(std::ios::failbit);
        expectReadFailure(closed);

        const Bytes stream = compress(std::string(100000, 'x'));
        FailingBuffer broken(decompressing ? std::string(stream.begin(), stream.begin() + 10) : "some text");
        std::istream failing(&broken);
        expectReadFailure(failing);
    }
}

// Readers and writers of every kind the streaming calls take: std::istream
// and std::ostream, or callables.
struct ByteReader {
    const Bytes& bytes;
    std::size_t position = 0;
    std::size_t operator()(std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n;
    }
};

struct ByteWriter {
    Bytes bytes;
    void operator()(const std::uint8_t* data, std::size_t length) {
        bytes.insert(bytes.end(), data, data + length);
    }
};

// Runs `call(reader, writer)` with the reader and writer of the kinds asked
// for over `input`, and returns what the writer got.
template <class Call>
Bytes Through(bool fromIstream, bool toOstream, const Bytes& input, Call&& call) {
    std::istringstream in(std::string(input.begin(), input.end()));
    ByteReader reader{input};
    std::ostringstream out;
    ByteWriter writer;
    if (fromIstream && toOstream) call(in, out);
    if (fromIstream && !toOstream) call(in, writer);
    if (!fromIstream && toOstream) call(reader, out);
    if (!fromIstream && !toOstream) call(reader, writer);
    const std::string written = out.str();
    return toOstream ? Bytes(written.begin(), written.end()) : writer.bytes;
}

// compress_stream(std::istream&, writer callable) and the other mixed
// pairings did not compile: only two callables, or two iostreams, did.
TEST(CppApiRegression, EveryPairingOfReaderAndWriterKindsStreams) {
    const Bytes input = RandomBytes(150000, 11, 4);
    const Bytes stream = compress(input, code_size{2});
    const Bytes imageData = gif::compress(input, code_size{2});
    for (const bool fromIstream : {false, true}) {
        for (const bool toOstream : {false, true}) {
            SCOPED_TRACE(testing::Message() << (fromIstream ? "std::istream" : "reader callable") << " to "
                                            << (toOstream ? "std::ostream" : "writer callable"));
            EXPECT_EQ(Through(fromIstream, toOstream, input,
                              [](auto& in, auto& out) { compress_stream(in, out, code_size{2}); }),
                      stream);
            EXPECT_EQ(Through(fromIstream, toOstream, stream,
                              [](auto& in, auto& out) { decompress_stream(in, out, code_size{2}); }),
                      input);
            EXPECT_EQ(Through(fromIstream, toOstream, stream,
                              [](auto& in, auto& out) {
                                  EXPECT_TRUE(
                                      decompress_stream(std::nothrow, in, out, code_size{2}, keep_first{10}));
                              }),
                      Bytes(input.begin(), input.begin() + 10));
            EXPECT_EQ(Through(fromIstream, toOstream, input,
                              [](auto& in, auto& out) {
                                  EXPECT_TRUE(compress_stream(std::nothrow, in, out, code_size{2}));
                              }),
                      stream);
            EXPECT_EQ(Through(fromIstream, toOstream, input,
                              [](auto& in, auto& out) { gif::compress_stream(in, out, code_size{2}); }),
                      imageData);
        }
    }
}

}  // namespace
}  // namespace qarn::test
