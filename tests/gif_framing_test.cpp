// SPDX-License-Identifier: MIT
// qarn.hpp's GIF image data framing: the sub-block writer and reader over
// callables, the memory forms, and decoding that keeps the first N bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "qarn.hpp"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// What a GIF decoder reads from image data, checked strictly: the code-size
// byte, sub-blocks of 1 to 255 bytes, the terminator and nothing after it.
struct Unframed {
    // Stays -1 when the data is empty, a value no real byte can take, so a missing code-size byte
    // can't pass for a 0.
    int codeSizeByte = -1;
    Bytes stream;
    std::vector<std::size_t> lengths;
    // Empty means well-formed. After an error, the other fields still hold what was read before
    // it, so a test can compare a partial stream.
    std::string error;
};

// Steps from one length byte to the next, joining the payloads into `stream`. The bytes 02 00 give
// code-size byte 2, no sub-blocks and no error; 02 03 aa gives "cut sub-block", as only one of
// three bytes is left.
Unframed Unframe(const Bytes& data) {
    Unframed out;
    if (data.empty()) return {-1, {}, {}, "empty"};
    out.codeSizeByte = data[0];
    std::size_t at = 1;
    for (;;) {
        if (at >= data.size()) return out.error = "no terminator", out;
        const std::size_t length = data[at++];
        if (length == 0) break;
        // `at` is at most data.size() here, so the subtraction can't wrap; the check has to come
        // before the insert, which would otherwise run past the end.
        if (length > data.size() - at) return out.error = "cut sub-block", out;
        out.lengths.push_back(length);
        out.stream.insert(out.stream.end(), data.begin() + std::ptrdiff_t(at),
                          data.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    if (at != data.size()) out.error = "bytes after the terminator";
    return out;
}

// Every sub-block but the last is 255 bytes long, the last 1 to 255.
void ExpectFullSubBlocks(const Unframed& framed, std::size_t streamLength) {
    ASSERT_EQ(framed.error, "");
    // Rounds up: 255 bytes need one sub-block, 256 need two, 510 still two and 511 three. An
    // ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(framed.lengths.size(), (streamLength + 254) / 255);
    // Written as n + 1 < size because size() - 1 would wrap for an empty list. The last length
    // needs no check of its own: the count and the joined stream settle it.
    for (std::size_t n = 0; n + 1 < framed.lengths.size(); ++n)
        EXPECT_EQ(framed.lengths[n], 255u) << "sub-block " << n;
}

// A writer that returns nothing and so can't refuse, unlike the lambda returning false further
// down. It records the length of every call, so tests can check block sizes as well as content.
struct Collector {
    Bytes bytes;
    std::vector<std::size_t> blocks;
    void operator()(const std::uint8_t* data, std::size_t length) {
        blocks.push_back(length);
        bytes.insert(bytes.end(), data, data + length);
    }
};

// Hands over `bytes` in reads of at most `most` bytes (0: whatever is asked),
// and remembers how far it was read.
struct ShortReads {
    // A reference, so the bytes must outlive the reader; the tests pass named buffers.
    const Bytes& bytes;
    std::size_t most = 0;
    std::size_t position = 0;
    std::ptrdiff_t operator()(std::uint8_t* buffer, std::size_t capacity) {
        // `position` never passes the size, so the difference can't wrap. At the end it is 0, and
        // the returned 0 tells the caller that the input is over.
        std::size_t n = std::min(capacity, bytes.size() - position);
        if (most != 0) n = std::min(n, most);
        std::copy_n(bytes.begin() + std::ptrdiff_t(position), n, buffer);
        position += n;
        return std::ptrdiff_t(n);
    }
};

TEST(GifSubBlockWriter, FramesStreamsOfEveryLengthAroundTheSubBlockSize) {
    // 255, 510 and 65535 (257 times 255) are exact multiples, where the last sub-block is full and
    // no empty one may precede the terminator; Unframe would report that as bytes after the
    // terminator.
    for (std::size_t length :
         {std::size_t(1), std::size_t(254), std::size_t(255), std::size_t(256), std::size_t(510),
          std::size_t(511), std::size_t(65535), std::size_t(65536), std::size_t(200000)}) {
        SCOPED_TRACE("stream of " + std::to_string(length) + " bytes");
        const Bytes stream = RandomBytes(length, unsigned(length));
        // Pieces of 7 don't line up with sub-blocks: 36 of them make 252 bytes, so the 37th is
        // split 3 and 4 across the boundary. The last value writes the whole stream in one call.
        for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(255), length}) {
            SCOPED_TRACE("written in pieces of " + std::to_string(piece));
            Collector out;
            // The stream is random bytes, not codes, so the 5 matters only as the byte expected in
            // front: the writer frames without looking at the content.
            gif::sub_block_writer framed(out, code_size{5});
            for (std::size_t at = 0; at < length; at += piece)
                ASSERT_TRUE(framed(stream.data() + at, std::min(piece, length - at)));
            ASSERT_TRUE(framed.finish());
            EXPECT_TRUE(framed.finish()) << "a second finish does nothing";

            const Unframed unframed = Unframe(out.bytes);
            EXPECT_EQ(unframed.codeSizeByte, 5);
            EXPECT_EQ(unframed.stream, stream);
            ExpectFullSubBlocks(unframed, length);
            // The count covers the framing too: a stream of 256 bytes gives 1 + 2 + 256 + 1 = 260,
            // for the code-size byte, two length bytes, the data and the terminator.
            EXPECT_EQ(framed.bytes_written(), out.bytes.size());
            // Whole sub-blocks in blocks of at most 64 KiB (with the code-size byte and the terminator).
            for (std::size_t block : out.blocks) EXPECT_LE(block, 65538u);
        }
    }
}

TEST(GifSubBlockWriter, WithoutDataWritesTheCodeSizeByteAndTheTerminator) {
    Collector out;
    gif::sub_block_writer framed(out, code_size{2});
    // An empty write with a null pointer must succeed and must not count as the end of the data;
    // the terminator is left to finish().
    ASSERT_TRUE(framed(nullptr, 0));
    ASSERT_TRUE(framed.finish());
    EXPECT_EQ(out.bytes, FromHex("02 00"));
}

TEST(GifSubBlockWriter, AWriterThatRefusesEndsTheCompression) {
    int calls = 0;
    gif::sub_block_writer framed(
        [&](const std::uint8_t*, std::size_t) {
            // Counted so that the test can show the refusal is remembered: the one refused call
            // must be the last, in finish() as well.
            ++calls;
            return false;
        },
        code_size{8});
    const Bytes input = RandomBytes(300000, 1);
    std::size_t position = 0;
    auto reader = [&](std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, input.size() - position);
        std::copy_n(input.begin() + std::ptrdiff_t(position), n, buffer);
        position += n;
        // An unsigned count, where ShortReads returns a signed one: a reader that has no way to
        // fail needs no negative value.
        return n;
    };
    const outcome result = compress_stream(std::nothrow, reader, framed);
    EXPECT_EQ(result.result, QarnCodecError);
    EXPECT_EQ(result.kind, error_kind::write_failed);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(framed.finish());
    EXPECT_EQ(calls, 1) << "nothing is handed over after a refusal";
}

// Hands over `bytes` in one pass, as much as is asked for each time.
struct WholeReader {
    // Held by reference, with the position in the object itself, so each temporary
    // WholeReader{...} in the tests starts again at the first byte.
    const Bytes& bytes;
    std::size_t position = 0;
    std::size_t operator()(std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, bytes.size() - position);
        std::copy_n(bytes.begin() + std::ptrdiff_t(position), n, buffer);
        position += n;
        return n;
    }
};

// Regression: 300 indices framed without a call of finish() gave no byte at
// all, and nothing said so.
TEST(GifSubBlockWriter, AForgottenFinishLosesNothing) {
    const Bytes indices = RandomBytes(300, 9, 4);
    const Bytes expected = gif::compress(indices, code_size{2});
    {
        SCOPED_TRACE("compress_stream completes the framing it writes to");
        Collector out;
        {
            gif::sub_block_writer framed(out, code_size{2});
            compress_stream(WholeReader{indices}, framed);
        }
        EXPECT_EQ(out.bytes, expected);
    }
    {
        SCOPED_TRACE("the destructor completes framing written to by hand, as over the C calls");
        const Bytes stream = compress(indices, code_size{2});
        // Declared outside the inner block, so that it still exists when the writer's destructor
        // hands over the rest and can be compared afterwards.
        Collector out;
        {
            gif::sub_block_writer framed(out, code_size{2});
            // No finish() on purpose: 300 indices fit in less than one handed-over block, so what
            // reaches `out` depends on the destructor at the end of this block.
            ASSERT_TRUE(framed(stream.data(), stream.size()));
        }
        EXPECT_EQ(out.bytes, expected);
    }
}

TEST(GifSubBlockWriter, UnfinishedWhenTheCompressionFails) {
    // Long enough that the writer hands over a block before it is given up. With a short stream
    // `out` could stay empty, and Unframe would say "empty" instead of "no terminator".
    const Bytes stream = compress(RandomBytes(70000, 10));
    {
        SCOPED_TRACE("an exception unwinds past the writer");
        Collector out;
        try {
            gif::sub_block_writer framed(out, code_size{8});
            framed(stream.data(), stream.size());
            // The destructor runs here too, but must leave the terminator out: with it, half an
            // image would look like complete image data.
            throw std::runtime_error("the input failed");
        } catch (const std::runtime_error&) {
        }
        ASSERT_FALSE(out.bytes.empty());
        EXPECT_EQ(Unframe(out.bytes).error, "no terminator");
    }
    {
        SCOPED_TRACE("compress_stream fails on a byte above the code size");
        Collector out;
        Bytes input = RandomBytes(1000000, 10, 4);
        // Code size 2 allows the indices 0 to 3, so 4 is the first invalid one. It sits at the
        // very end so that framed output has already gone out when the compression fails.
        input.back() = 4;
        {
            gif::sub_block_writer framed(out, code_size{2});
            // The nothrow form raises no exception the destructor could notice, so compress_stream
            // has to abandon the framing itself; the false from finish() shows that it did.
            EXPECT_EQ(compress_stream(std::nothrow, WholeReader{input}, framed).kind,
                      error_kind::invalid_input);
            EXPECT_FALSE(framed.finish()) << "abandoned";
        }
        ASSERT_FALSE(out.bytes.empty());
        EXPECT_EQ(Unframe(out.bytes).error, "no terminator");
    }
    {
        SCOPED_TRACE("abandoned by hand");
        Collector out;
        {
            gif::sub_block_writer framed(out, code_size{8});
            framed(stream.data(), stream.size());
            // For callers that learn of a failure without an exception: after this the destructor
            // adds no terminator, and the output stays recognisable as cut.
            framed.abandon();
        }
        EXPECT_EQ(Unframe(out.bytes).error, "no terminator");
    }
}

// Regression: sub_block_writer(out, code_size{8}) around a stream of code
// size 2 wrote a code-size byte of 8 over codes of 3 bits and more.
TEST(GifSubBlockWriter, TheCodeSizeComesFromOnePlace) {
    const Bytes indices = RandomBytes(5000, 12, 4);
    const Bytes expected = gif::compress(indices, code_size{2});
    {
        SCOPED_TRACE("gif::compress_stream takes it once");
        Collector out;
        const stream_totals totals = gif::compress_stream(WholeReader{indices}, out, code_size{2});
        EXPECT_EQ(out.bytes, expected);
        EXPECT_EQ(totals.bytes_read, indices.size());
        // Counts the framed output, with code-size byte, length bytes and terminator, not just the
        // compressed codes.
        EXPECT_EQ(totals.bytes_written, expected.size());
    }
    {
        SCOPED_TRACE("compress_stream takes the sub_block_writer's");
        Collector out;
        gif::sub_block_writer framed(out, code_size{2});
        compress_stream(WholeReader{indices}, framed);
        // Compared while `framed` is still alive, so the terminator must have come from
        // compress_stream and not from the destructor.
        EXPECT_EQ(out.bytes, expected);
        EXPECT_EQ(gif::decompress(out.bytes, no_limit).indices, indices);
    }
    {
        SCOPED_TRACE("and refuses another one");
        Collector out;
        gif::sub_block_writer framed(out, code_size{8});
        // The writer was made for 8 and the call asks for 2. The conflict has to be found before
        // anything is written, as a code-size byte already handed over can't be taken back.
        const outcome refused = compress_stream(std::nothrow, WholeReader{indices}, framed, code_size{2});
        EXPECT_EQ(refused.result, QarnInvalidArgument);
        EXPECT_EQ(refused.kind, error_kind::invalid_argument);
        EXPECT_THROW(compress_stream(WholeReader{indices}, framed, code_size{2}), error);
        // The refusal also ends this writer: finish() may not turn it into an empty but
        // valid-looking image, so `out` holds not even the code-size byte.
        EXPECT_FALSE(framed.finish());
        EXPECT_TRUE(out.bytes.empty());
    }
}

// Regression: gif::compress took code sizes 9 to 11 and wrote a code-size
// byte that GIF does not have (gif2rgb fails on the file).
TEST(GifImageData, CodeSizesOutsideTwoToEightAreRefused) {
    const Bytes indices = RandomBytes(100, 13, 4);
    // Indices of 0 to 3 would fit in 9 to 12 bits, so for those sizes it is the code size alone
    // that is refused, not the data.
    for (int bits : {0, 1, 9, 10, 11, 12}) {
        SCOPED_TRACE(bits);
        // Filled beforehand so that the check below can tell a cleared output from one that was
        // never touched.
        std::vector<std::uint8_t> output{1, 2, 3};
        const outcome refused = gif::compress(std::nothrow, indices, output, code_size{bits});
        EXPECT_EQ(refused.result, QarnInvalidArgument);
        EXPECT_EQ(refused.kind, error_kind::invalid_argument);
        EXPECT_TRUE(output.empty());
        EXPECT_THROW(gif::compress(indices, code_size{bits}), error);

        Collector out;
        EXPECT_EQ(gif::compress_stream(std::nothrow, WholeReader{indices}, out, code_size{bits}).kind,
                  error_kind::invalid_argument);
        {
            // In a block of its own so that the destructor has run before `out` is checked: it too
            // must write nothing for a refused size.
            gif::sub_block_writer framed(out, code_size{bits});
            EXPECT_EQ(compress_stream(std::nothrow, WholeReader{indices}, framed).kind,
                      error_kind::invalid_argument);
            EXPECT_FALSE(framed(indices.data(), indices.size()));
        }
        EXPECT_TRUE(out.bytes.empty());
    }
    // EXPECT_THROW gives no access to the message, hence the try block; that size 9 throws at all
    // is checked in the loop above.
    try {
        gif::compress(indices, code_size{9});
    } catch (const error& failure) {
        EXPECT_NE(std::string(failure.what()).find("code size 9 is not 2 to 8"), std::string::npos)
            << failure.what();
    }
}

TEST(GifSubBlockReader, HandsOverTheSubBlocksAndStopsAtTheTerminator) {
    // 274 full sub-blocks and one of 130 bytes, so the framed data is 1 + 275 + 70000 + 1 = 70277
    // bytes long.
    const Bytes stream = RandomBytes(70000, 2);
    Collector framedOut;
    gif::sub_block_writer framed(framedOut, code_size{8});
    framed(stream.data(), stream.size());
    framed.finish();
    // The rest of a GIF file follows the image data: the reader must leave it.
    Bytes file = framedOut.bytes;
    file.push_back(0x3b);

    // Reads of 1 and 2 bytes separate a length byte from its data, 256 is exactly a length byte
    // with a full sub-block, and 257 reaches into the next one.
    for (std::size_t most :
         {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(256), std::size_t(257)}) {
        for (std::size_t capacity :
             {std::size_t(1), std::size_t(255), std::size_t(256), std::size_t(65536)}) {
            SCOPED_TRACE("reads of at most " + std::to_string(most) + ", asked for " +
                         std::to_string(capacity));
            ShortReads in{file, most};
            gif::sub_block_reader reader(in);
            // Available before any data has been asked for, so that a caller can set up the
            // decoder with it.
            EXPECT_EQ(reader.code_size_byte(), 8);
            Bytes joined;
            Bytes buffer(capacity);
            for (std::ptrdiff_t got; (got = reader(buffer.data(), capacity)) > 0;) {
                ASSERT_LE(std::size_t(got), capacity);
                joined.insert(joined.end(), buffer.begin(), buffer.begin() + got);
            }
            EXPECT_EQ(joined, stream);
            EXPECT_TRUE(reader.terminated());
            EXPECT_FALSE(reader.truncated());
            // Both counts must stop at 70277, one short of the file's size. A reader that fetched
            // ahead would give the right bytes and still take the 0x3b from whoever reads the file
            // next.
            EXPECT_EQ(reader.bytes_read(), framedOut.bytes.size());
            EXPECT_EQ(in.position, framedOut.bytes.size()) << "read past the terminator";
            // Asking again after the end gives 0 again and must not go back to the source.
            EXPECT_EQ(reader(buffer.data(), capacity), 0);
        }
    }
}

TEST(GifSubBlockReader, CutDataGivesWhatItHoldsAndSaysSo) {
    const Bytes stream = RandomBytes(600, 3);
    const Bytes data = gif::compress(stream, code_size{8});  // stands for any image data here
    const Unframed whole = Unframe(data);
    ASSERT_EQ(whole.error, "");
    // Stops below the full size, so each cut loses at least the terminator. Cut 0 lacks even the
    // code-size byte, and cut 1 has nothing else.
    for (std::size_t cut = 0; cut < data.size(); ++cut) {
        SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
        const Bytes part(data.begin(), data.begin() + std::ptrdiff_t(cut));
        ShortReads in{part, 100};
        gif::sub_block_reader reader(in);
        Bytes joined(100000);
        std::size_t filled = 0;
        // The buffer is far larger than the stream, so the space left never reaches 0; a read of
        // capacity 0 could not be told from the end of the data.
        for (std::ptrdiff_t got; (got = reader(joined.data() + filled, joined.size() - filled)) > 0;)
            filled += std::size_t(got);
        joined.resize(filled);
        EXPECT_FALSE(reader.terminated());
        EXPECT_TRUE(reader.truncated());
        EXPECT_FALSE(reader.skip_to_end());
        EXPECT_EQ(reader.bytes_read(), cut);
        // Every byte of the stream that the cut data holds.
        ASSERT_LE(joined.size(), whole.stream.size());
        // std::equal reads joined.size() bytes from the whole stream, so the length check before
        // it has to be an ASSERT.
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), whole.stream.begin()));
    }
}

TEST(GifSubBlockReader, AFailingReaderFailsTheDecoding) {
    std::size_t calls = 0;
    auto failing = [&](std::uint8_t* buffer, std::size_t capacity) -> int {
        // Each earlier call gives one byte 01: code-size byte, length 1, one data byte, length 1.
        // The fifth fails inside a sub-block, which must be reported as a failed read and not as
        // cut data.
        if (++calls == 5) return -1;
        std::fill_n(buffer, capacity, std::uint8_t(1));  // sub-blocks of one byte each
        return int(std::min<std::size_t>(capacity, 1));
    };
    gif::sub_block_reader reader(failing);
    const outcome result = decompress_stream(std::nothrow, reader, Collector{}, code_size{8});
    EXPECT_EQ(result.result, QarnInputFailed);
    EXPECT_EQ(result.kind, error_kind::read_failed);
    EXPECT_TRUE(reader.failed());
}

// A frame whose data goes on after width x height pixels, with sub-blocks of
// padding after the end code: the GIF continues after the terminator.
TEST(GifImageData, DecodingKeepsThePixelsAndFindsTheEndOfTheData) {
    const Bytes pixels = RandomBytes(3000, 5, 16);
    Bytes extra = pixels;
    extra.insert(extra.end(), 500, 3);
    Bytes data = gif::compress(extra, code_size{4});
    // Sub-blocks after the end code, as some encoders leave them.
    data.pop_back();
    // After the old terminator is dropped, this adds a sub-block of three bytes, one holding a
    // single zero, and a new terminator. The zero in 01 00 is data: a search for the first zero
    // byte would end too early.
    for (std::uint8_t byte : FromHex("03 ff ff ff 01 00 00")) data.push_back(byte);
    // Taken before the bytes that follow are added, since those belong to the rest of the file and
    // must not be counted.
    const std::size_t imageDataLength = data.size();
    for (std::uint8_t byte : FromHex("21 f9 04 00 00 00 00 00 3b")) data.push_back(byte);

    // In memory.
    const gif::decoded_image image = gif::decompress(data, pixels.size());
    EXPECT_EQ(image.indices, pixels);
    EXPECT_EQ(image.code_size_byte, 4);
    EXPECT_TRUE(image.terminated);
    EXPECT_EQ(image.image_data_length, imageDataLength);

    // Streaming, from any reader.
    ShortReads in{data, 37};
    gif::sub_block_reader reader(in);
    // The code-size byte has to be taken from the reader first, because the decoder is told its
    // size as an argument.
    const code_size size{reader.code_size_byte()};
    Collector out;
    decompress_stream(reader, out, size, keep_first{pixels.size()});
    EXPECT_EQ(out.bytes, pixels);
    // keep_first stops after 3000 of the 3500 pixels, with codes, padding and terminator unread.
    // Skipping them puts the source at the first byte after the image data.
    EXPECT_TRUE(reader.skip_to_end());
    EXPECT_EQ(reader.bytes_read(), imageDataLength);
    EXPECT_EQ(in.position, imageDataLength);

    // All of the data.
    EXPECT_EQ(gif::decompress(data, no_limit).indices, extra);
}

TEST(GifImageData, CutOrMalformedData) {
    const Bytes pixels = RandomBytes(1000, 6, 4);
    const Bytes data = gif::compress(pixels, code_size{2});
    // Cut: what the data holds, no terminator, no failure.
    const Bytes cut(data.begin(), data.begin() + 100);
    const gif::decoded_image part = gif::decompress(cut, pixels.size());
    // Cut data is no error in memory either; a caller learns of it only from this flag and from
    // getting fewer pixels than asked for.
    EXPECT_FALSE(part.terminated);
    EXPECT_EQ(part.image_data_length, cut.size());
    EXPECT_FALSE(part.indices.empty());
    EXPECT_TRUE(std::equal(part.indices.begin(), part.indices.end(), pixels.begin()));

    const gif::decoded_image nothing = gif::decompress(Bytes(), pixels.size());
    EXPECT_TRUE(nothing.indices.empty());
    EXPECT_FALSE(nothing.terminated);

    for (std::uint8_t codeSize : {0, 1, 12, 255}) {
        Bytes bad = data;
        bad[0] = codeSize;
        gif::decoded_image image;
        const outcome result = gif::decompress(std::nothrow, bad, pixels.size(), image);
        // The same sizes given as an argument to gif::compress are an invalid argument; here they
        // come from the data, so the stream is at fault.
        EXPECT_EQ(result.result, QarnCodecError) << int(codeSize);
        EXPECT_EQ(result.kind, error_kind::invalid_stream);
        EXPECT_THROW(gif::decompress(bad, pixels.size()), error);
    }
}

TEST(GifImageData, CodeSizeForAPalette) {
    // The smallest number of bits that can count the colours, but at least 2: 4 colours still fit
    // in 2 bits, 5 need 3, 16 need 4 and 17 need 5.
    const std::pair<std::size_t, int> cases[] = {{1, 2}, {2, 2},  {3, 2},  {4, 2},   {5, 3},   {8, 3},
                                                 {9, 4}, {16, 4}, {17, 5}, {128, 7}, {129, 8}, {256, 8}};
    for (const auto& [colours, bits] : cases) EXPECT_EQ(gif::code_size_for(colours).bits(), bits) << colours;
}

// keep_first stops the decoder: what lies after the kept bytes, an invalid
// code included, is never decoded.
TEST(KeepFirst, StopsDecodingAfterTheKeptBytes) {
    const Bytes input = RandomBytes(100000, 7);
    Bytes stream = compress(input);
    const std::size_t n = 1000;
    // A code far above the next free code right after the first n bytes' codes
    // would fail a full decode; spoil the stream from its middle on instead.
    std::fill(stream.begin() + std::ptrdiff_t(stream.size() / 2), stream.end(), std::uint8_t(0xff));
    // Shows that the spoiled half really breaks a full decode; without this the checks below would
    // pass even if keep_first went on decoding.
    EXPECT_THROW(decompress(stream), error);

    // The spoiled half starts some 50000 input bytes in.
    for (std::size_t keep : {std::size_t(0), std::size_t(1), n, std::size_t(20000)}) {
        SCOPED_TRACE("keep_first " + std::to_string(keep));
        const Bytes kept = decompress(stream, default_code_size, keep_first{keep});
        EXPECT_EQ(kept, Bytes(input.begin(), input.begin() + std::ptrdiff_t(keep)));

        Collector out;
        ShortReads in{stream, 1000};
        const stream_totals totals = decompress_stream(in, out, default_code_size, keep_first{keep});
        EXPECT_EQ(out.bytes, kept);
        EXPECT_EQ(totals.bytes_written, keep);
        // The output alone can't show that decoding stopped; the position in the source can, as
        // short reads of 1000 bytes leave much of the stream unread.
        EXPECT_LT(in.position, stream.size()) << "decoding went on to the end";
    }
    // Counts above the engine's usual block, one a multiple of it, one not.
    const Bytes large = RandomBytes(400000, 8);
    Bytes spoiled = compress(large);
    std::fill(spoiled.begin() + std::ptrdiff_t(spoiled.size() * 3 / 4), spoiled.end(), std::uint8_t(0xff));
    // 262144 and 259700 bytes, both below the roughly 300000 that come before the spoiled last
    // quarter.
    for (std::size_t keep : {std::size_t(512 * 512), std::size_t(700 * 371)})
        EXPECT_EQ(decompress(spoiled, default_code_size, keep_first{keep}),
                  Bytes(large.begin(), large.begin() + std::ptrdiff_t(keep)))
            << keep;

    // A stream with fewer bytes gives them all.
    const Bytes whole = compress(input);
    // The count is an upper limit, not a demand: one byte more than the stream holds is no error,
    // and the exact size loses nothing at the end.
    EXPECT_EQ(decompress(whole, default_code_size, keep_first{input.size() + 1}), input);
    EXPECT_EQ(decompress(whole, default_code_size, keep_first{input.size()}), input);
}

}  // namespace
}  // namespace qarn::test
