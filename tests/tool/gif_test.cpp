// SPDX-License-Identifier: MIT
// qarn --gif: image data cut from GIF files that independent encoders wrote
// decodes to the colour indices giflib reads from them; what qarn writes with
// --gif --code-size N is a GIF once a header and an image descriptor are put
// around it; and framing that is not GIF image data is refused.
#include "qarn_gif.hpp"
#include "testkit/gif_files.h"
#include "testkit/giflib_reader.h"
#include "tool_fixture.h"

namespace qarn::test {
namespace {

// Both conversions copy through iterators rather than a C string, so zero bytes, which image data
// has at least in its terminator, do not end the text early.
std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The frame's image data as it stands in the file.
std::string ImageData(const Bytes& file, const gif::frame& frame) {
    // The range is half-open and starts at the code-size byte, since that is where qarn --gif
    // expects its input to begin. The offsets count from the start of `file`, so `frame` must come
    // from parsing these same bytes.
    return std::string(file.begin() + std::ptrdiff_t(frame.image_data_offset),
                       file.begin() + std::ptrdiff_t(frame.image_data_end()));
}

TEST_F(Tool, GifImageDataFromOtherEncodersDecodesToGiflibsIndices) {
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    // Counts frames over all the files, so that the check after the loop fails when the fixture
    // directory yields too few, instead of the test passing with nothing compared.
    std::size_t frames = 0;
    for (const fs::path& path : GifFilesIn(QARN_GIF_FIXTURES)) {
        SCOPED_TRACE(path.filename().string());
        const Bytes file = AsBytes(ReadFile(path));
        const gif::file read = gif::read_file(file.data(), file.size());
        const GiflibReading theirs = ReadWithGiflib(file);
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(theirs.error, "");
        // The frame counts must agree before the loop, which indexes giflib's frames with
        // positions taken from ours.
        ASSERT_EQ(read.frames.size(), theirs.frames.size());
        for (std::size_t n = 0; n < read.frames.size(); ++n, ++frames) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            const gif::frame& frame = read.frames[n];
            Write("frame.lzw", ImageData(file, frame));
            const Finished run = Qarn({"-d", "--gif", "frame.lzw"});
            ASSERT_EQ(run.end.status, 0) << run.error;
            // qarn writes the indices in the order the data stores them, which for an interlaced
            // frame is not top to bottom. raster_order puts the rows in the order giflib's reading
            // has before the two are compared.
            const Bytes ours = gif::raster_order(frame, AsBytes(Read("frame")));
            // Compared inside EXPECT_TRUE so that a mismatch reports the two sizes and not
            // thousands of indices.
            EXPECT_TRUE(ours == theirs.frames[n].indices)
                << ours.size() << " indices against giflib's " << theirs.frames[n].indices.size();
            // -t reads frame.lzw a second time, so this also relies on -d leaving its input in
            // place.
            EXPECT_EQ(Qarn({"-t", "--gif", "frame.lzw"}).end.status, 0);
            fs::remove(Path("frame"));
        }
    }
    EXPECT_GE(frames, 20u) << "the fixtures are missing";
}

// A GIF of one frame with the image data as it stands: the header, a screen of
// the frame's size, an image descriptor with a local table of 2^codeSize greys.
Bytes GifAround(int width, int height, int codeSize, const Bytes& imageData) {
    Bytes gif = AsBytes("GIF89a");
    // GIF stores 16-bit numbers low byte first: 97 becomes 61 00 in hex, and 300 would become 2c
    // 01.
    const auto word = [&gif](int value) {
        gif.push_back(std::uint8_t(value & 0xff));
        gif.push_back(std::uint8_t(value >> 8));
    };
    word(width);
    word(height);
    gif.insert(gif.end(), {0, 0, 0});  // no global table, background, aspect
    gif.push_back(0x2c);
    word(0);
    word(0);
    word(width);
    word(height);
    // The top bit says that a local colour table follows, and the low three bits hold n for a
    // table of 2^(n+1) entries. Code size 2 gives 0x81 and 4 entries, code size 8 gives 0x87 and
    // 256, which is why the table loop below must write exactly 1 << codeSize entries.
    gif.push_back(std::uint8_t(0x80 | (codeSize - 1)));
    for (int entry = 0; entry < 1 << codeSize; ++entry)
        gif.insert(gif.end(), 3, std::uint8_t(entry * 255 / ((1 << codeSize) - 1)));
    gif.insert(gif.end(), imageData.begin(), imageData.end());
    gif.push_back(0x3b);
    return gif;
}

// The lengths of the sub-blocks after the code-size byte, up to the terminator.
std::vector<int> SubBlockLengths(const Bytes& imageData) {
    std::vector<int> lengths;
    // Starts past the code-size byte and steps over a length byte and its contents at a time. For
    // the bytes 8, 3, x, y, z, 0 it visits positions 1 and 5 and returns {3}. Data without a
    // terminator ends the walk at the end of the buffer.
    for (std::size_t at = 1; at < imageData.size(); at += std::size_t(imageData[at]) + 1) {
        if (imageData[at] == 0) break;
        lengths.push_back(imageData[at]);
    }
    return lengths;
}

TEST_F(Tool, GifCodeSizeWritesImageDataThatGiflibReads) {
    const int width = 97, height = 61;
    for (int codeSize = 2; codeSize <= 8; ++codeSize) {
        SCOPED_TRACE(testing::Message() << "code size " << codeSize);
        // 97 x 61 makes 5917 indices, enough to need several sub-blocks. The bound passed follows
        // the code size, 4 at code size 2 and 256 at 8, because an index of 2^codeSize or more has
        // no code of its own.
        const Bytes indices = RandomBytes(std::size_t(width) * height, unsigned(codeSize), 1u << codeSize);
        Write("indices", AsString(indices));
        const Finished run = Qarn({"--gif", "--code-size", std::to_string(codeSize), "indices"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        const Bytes imageData = AsBytes(Read("indices.lzw"));

        // Guards the looks at the first and last byte below; a code-size byte, a sub-block and a
        // terminator cannot take less.
        ASSERT_GE(imageData.size(), 3u);
        EXPECT_EQ(imageData[0], codeSize);
        EXPECT_EQ(imageData.back(), 0) << "no terminator";
        const std::vector<int> lengths = SubBlockLengths(imageData);
        ASSERT_FALSE(lengths.empty());
        // An encoder may close a sub-block early, but qarn is held to filling each one before the
        // last. Writing n + 1 on the left keeps the unsigned bound from wrapping.
        for (std::size_t n = 0; n + 1 < lengths.size(); ++n) EXPECT_EQ(lengths[n], 255) << "sub-block " << n;
        // Adds up the code-size byte, a length byte per sub-block, the terminator and the
        // contents. Sub-blocks of 255 and 10 give 1 + 2 + 1 + 255 + 10 = 269. A byte after the
        // terminator would break the sum, though SubBlockLengths stops before it.
        EXPECT_EQ(imageData.size(),
                  1 + lengths.size() + 1 + 255 * (lengths.size() - 1) + std::size_t(lengths.back()));
        const Bytes around = GifAround(width, height, codeSize, imageData);
        const gif::file read = gif::read_file(around.data(), around.size());
        ASSERT_EQ(read.error, "");
        // With the framing taken off, the codes must be those of the plain compressor at the same
        // code size, so --gif may change the wrapping but not the stream.
        EXPECT_EQ(AsString(gif::code_stream(around.data(), around.size(), read.frames.at(0))),
                  Compressed(AsString(indices), codeSize));

        EXPECT_EQ(Qarn({"-dc", "--gif"}, AsString(imageData)).output, AsString(indices));
        if (GiflibPresent()) {
            const GiflibReading theirs = ReadWithGiflib(GifAround(width, height, codeSize, imageData));
            ASSERT_EQ(theirs.error, "");
            ASSERT_EQ(theirs.frames.size(), 1u);
            EXPECT_TRUE(theirs.frames[0].indices == indices);
        }
        fs::remove(Path("indices.lzw"));
    }
    // The skip comes last so that the checks that do not need giflib still run without it, while
    // the report shows that its part was left out.
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
}

// `stream` cut into sub-blocks of the given lengths (the last one repeats),
// after the code-size byte; no terminator.
std::string Framed(int codeSize, const std::string& stream, std::vector<std::size_t> lengths) {
    std::string framed(1, char(codeSize));
    for (std::size_t at = 0, n = 0; at < stream.size(); ++n) {
        // The inner min repeats the last length, and the outer one shortens the final sub-block to
        // what is left. Lengths {1, 7, 2, 30} cut 45 bytes into 1, 7, 2, 30 and 5. The list must
        // not be empty, and its lengths must lie in 1 to 255: a zero would never advance.
        const std::size_t length = std::min(lengths[std::min(n, lengths.size() - 1)], stream.size() - at);
        framed += char(length);
        framed += stream.substr(at, length);
        at += length;
    }
    return framed;
}

const std::string kText = "TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT";
// Built from a count and a character, because a string made from the literal "\0" would be empty.
const std::string kTerminator(1, '\0');

struct FramingCase {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    int status;
    std::string output;   // for status 0
    const char* message;  // part of standard error, for a failure
};
// Gives failure messages the name of the case; without it GoogleTest would fall back to dumping
// the bytes of the struct.
void PrintTo(const FramingCase& example, std::ostream* out) { *out << example.name; }

class GifFraming : public Tool, public testing::WithParamInterface<FramingCase> {};

// The input goes in on standard input with no file operand, so the result comes back on standard
// output and messages say "standard input" where a file name would stand.
TEST_P(GifFraming, DecodesWhatIsImageDataAndRefusesTheRest) {
    const FramingCase& example = GetParam();
    std::vector<std::string> arguments = {"-d", "--gif"};
    arguments.insert(arguments.end(), example.options.begin(), example.options.end());
    const Finished run = Qarn(arguments, example.input);
    EXPECT_EQ(run.end.status, example.status) << run.error;
    if (example.status == 0) {
        EXPECT_EQ(run.output, example.output);
        // Accepted input must also pass without a warning, including the cases with data after the
        // end code or the terminator.
        EXPECT_EQ(run.error, "");
    } else {
        EXPECT_NE(run.error.find(example.message), std::string::npos) << run.error;
    }
}

// In InvalidCodes the first 9-bit code is 511, far above the clear code 256 and the end code 257,
// with nothing defined yet. CutInsideASubBlock keeps 12 bytes: the code size, a length and 10
// bytes of stream. CodeSizeFromTheData uses the index 11, which fits the 16 values of code size 4.
// The size bytes 1 and 9 lie just outside the accepted range.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifFraming,
    testing::Values(
        FramingCase{"FullSubBlocks", Framed(8, Compressed(kText), {255}) + kTerminator, {}, 0, kText, ""},
        FramingCase{"SubBlocksOfAnyLength",
                    Framed(8, Compressed(kText), {1, 7, 2, 30}) + kTerminator,
                    {},
                    0,
                    kText,
                    ""},
        FramingCase{"CodeSizeFromTheData",
                    Framed(4, Compressed(std::string(300, '\x0b'), 4), {5}) + kTerminator,
                    {},
                    0,
                    std::string(300, '\x0b'),
                    ""},
        FramingCase{"CodeSizeOptionThatAgrees",
                    Framed(8, Compressed(kText), {9}) + kTerminator,
                    {"--code-size", "8"},
                    0,
                    kText,
                    ""},
        FramingCase{"SubBlocksAfterTheEndCodeAreSkipped",
                    Framed(8, Compressed(kText), {255}) + "\x03xyz" + kTerminator,
                    {},
                    0,
                    kText,
                    ""},
        FramingCase{"WhatFollowsTheTerminatorIsIgnored",
                    Framed(8, Compressed(kText), {255}) + kTerminator + "\x3b more",
                    {},
                    0,
                    kText,
                    ""},
        FramingCase{"NoSubBlocks", std::string("\x08") + kTerminator, {}, 0, "", ""},
        FramingCase{"Empty", "", {}, 3, "", "standard input is not GIF image data: it is empty"},
        FramingCase{"CodeSizeByteBelowTwo",
                    Framed(1, Compressed(kText), {255}) + kTerminator,
                    {},
                    3,
                    "",
                    "its code size byte is 1, not 2 to 8"},
        FramingCase{"CodeSizeByteAboveEight",
                    Framed(9, Compressed(kText), {255}) + kTerminator,
                    {},
                    3,
                    "",
                    "its code size byte is 9, not 2 to 8"},
        FramingCase{"CodeSizeOptionThatDiffers",
                    Framed(8, Compressed(kText), {255}) + kTerminator,
                    {"--code-size", "4"},
                    3,
                    "",
                    "standard input has code size 8, not 4 as --code-size says"},
        FramingCase{
            "NoTerminator", Framed(8, Compressed(kText), {255}), {}, 3, "", "it ends before its terminator"},
        FramingCase{"CutInsideASubBlock",
                    Framed(8, Compressed(kText), {255}).substr(0, 12),
                    {},
                    3,
                    "",
                    "it ends before its terminator"},
        FramingCase{"OnlyTheCodeSizeByte", "\x08", {}, 3, "", "it ends before its terminator"},
        // Regression: a whole GIF file was "its code size byte is 71".
        FramingCase{"WholeGifFile",
                    AsString(GifAround(3, 2, 2,
                                       AsBytes(Framed(2, Compressed("\x01\x02\x03\x00\x01\x02", 2), {255}) +
                                               kTerminator))),
                    {},
                    3,
                    "",
                    "standard input is a whole GIF file, not the image data inside one"},
        FramingCase{"InvalidCodes",
                    "\x08\x04\xff\xff\xff\xff" + kTerminator,
                    {},
                    3,
                    "",
                    "standard input holds an invalid code stream"}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qarn::test
