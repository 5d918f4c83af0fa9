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

namespace qarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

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

}  // namespace
}  // namespace qarn::test
