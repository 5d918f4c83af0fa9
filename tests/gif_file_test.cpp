// SPDX-License-Identifier: MIT
// qarn_gif.hpp: the reader finds every block of the independent encoders'
// files where giflib finds it, with the same geometry, palettes and indices;
// it says where a cut or malformed file goes wrong; the decoder takes or
// refuses what giflib takes or refuses (frames with too much or too little
// data, code sizes outside 2 to 8, code size 1 read as giflib reads it); and
// the writer's files read back in giflib and the reader alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "qarn_gif.hpp"
#include "testkit/code_packing.h"
#include "testkit/gif_files.h"
#include "testkit/gif_writer.h"
#include "testkit/giflib_reader.h"

namespace qarn::test {
namespace {

Bytes TableBytes(const Bytes& file, const gif::colour_table& table) {
    return Bytes(file.begin() + std::ptrdiff_t(table.offset),
                 file.begin() + std::ptrdiff_t(table.offset + table.bytes()));
}

Bytes Decoded(const Bytes& file, const gif::frame& frame, gif::frame_report* report = nullptr) {
    Bytes indices;
    const gif::frame_report decoded = gif::decode_frame(file.data(), file.size(), frame, indices);
    if (report) *report = decoded;
    return indices;
}

TEST(GifFileReader, FindsEveryBlockOfTheFixturesWhereGiflibDoes) {
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    for (const auto& path : GifFilesIn(QARN_GIF_FIXTURES)) {
        SCOPED_TRACE(path.filename().string());
        const Bytes file = ReadBytes(path);
        gif::file_reader in(file.data(), file.size());
        ASSERT_TRUE(in);
        const GiflibReading giflib = ReadWithGiflib(file);
        ASSERT_EQ(giflib.error, "");

        // Every block starts where the one before it ended, and the trailer ends the file.
        std::size_t expected = 13 + in.screen().global_table.bytes();
        std::size_t frames = 0;
        while (in.next()) {
            const gif::block& block = in.current();
            if (block.type == gif::block_type::extension) {
                EXPECT_EQ(block.extension.offset, expected);
                expected += block.extension.length;
                continue;
            }
            const gif::frame& frame = block.frame;
            SCOPED_TRACE(testing::Message() << "frame " << frame.number);
            ASSERT_LT(frames, giflib.frames.size());
            const GiflibFrame& theirs = giflib.frames[frames++];
            EXPECT_EQ(frame.offset, expected);
            EXPECT_EQ(frame.image_data_offset, frame.offset + 10 + frame.local_table.bytes());
            EXPECT_EQ(frame.image_data_length, 1 + frame.code_stream_length + frame.sub_blocks + 1);
            expected = frame.image_data_end();
            EXPECT_EQ((std::vector{frame.left, frame.top, frame.width, frame.height}),
                      (std::vector{theirs.left, theirs.top, theirs.width, theirs.height}));
            EXPECT_EQ(frame.interlaced, theirs.interlaced);
            EXPECT_EQ(
                TableBytes(file, frame.local_table.entries ? frame.local_table : in.screen().global_table),
                theirs.palette);
            gif::frame_report report;
            EXPECT_TRUE(gif::raster_order(frame, Decoded(file, frame, &report)) == theirs.indices)
                << gif::describe(report, frame);
        }
        EXPECT_EQ(in.message(), "");
        EXPECT_TRUE(in.trailer());
        EXPECT_EQ(in.offset(), expected + 1);
        EXPECT_EQ(in.offset(), file.size());
        EXPECT_EQ(frames, giflib.frames.size());
    }
}

// A small file with a block of every kind: a global table, the three
// extensions encoders write most, a frame with a local table and one without.
Bytes EveryKindOfBlock() {
    Bytes file;
    gif::append_header(file, 4, 3, GreyLevels(4));
    gif::append_loop(file);
    gif::append_comment(file, "every kind of block");
    gif::append_graphic_control(file, 10, 3);
    gif::append_frame(file, {0, 0, 4, 3, false}, GreyLevels(8), gif::compress(Bytes(12, 7), code_size{3}));
    gif::append_frame(file, {1, 1, 2, 2, true}, {}, gif::compress(Bytes{0, 1, 2, 3}, code_size{2}));
    gif::append_trailer(file);
    return file;
}

TEST(GifFileReader, SaysWhereACutFileEnds) {
    const Bytes whole = EveryKindOfBlock();
    const gif::file read = gif::read_file(whole.data(), whole.size());
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.frames.size(), 2u);
    ASSERT_EQ(read.extensions.size(), 3u);
    const std::size_t extensionsEnd = read.frames[0].offset;

    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "cut to " << length << " bytes");
        const gif::file cut = gif::read_file(whole.data(), length);
        std::string part;
        if (length < 6) {
            part = "not a GIF file";
        } else if (length < 13) {
            part = "the file ends inside the logical screen descriptor";
        } else if (length < 13 + 12) {
            part = "the file ends inside the global colour table";
        } else if (length < extensionsEnd) {
            part = "the file ends inside the extension";
        } else {
            const std::size_t frame = length < read.frames[1].offset ? 0 : 1;
            const gif::frame& at = read.frames[frame];
            const std::string of = " of frame " + std::to_string(frame);
            part = length < at.offset + 10         ? "the file ends inside the image descriptor" + of
                   : length < at.image_data_offset ? "the file ends inside the local colour table" + of
                   : length < at.image_data_end()  ? "the file ends inside the image data" + of
                                                   : "the file ends without the trailer";
        }
        const bool atABlockBoundary =
            length == extensionsEnd || length == read.frames[1].offset || length == whole.size() - 1 ||
            std::any_of(read.extensions.begin(), read.extensions.end(),
                        [&](const gif::extension& e) { return length == e.offset; });
        if (atABlockBoundary) part = "the file ends without the trailer";
        EXPECT_EQ(cut.error.substr(0, part.size()), part) << cut.error;
        EXPECT_FALSE(cut.trailer);
    }
}

TEST(GifFileReader, ReportsWhatIsNoGifBlockAndIgnoresWhatFollowsTheTrailer) {
    const Bytes good = EveryKindOfBlock();
    const gif::file read = gif::read_file(good.data(), good.size());
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        gif::file_fault fault;
        const char* error;
    } edits[] = {
        {"signature", 4, '8', gif::file_fault::not_gif, "not a GIF file: no GIF87a or GIF89a signature"},
        {"a global table the file does not hold", 10, 0xF7, gif::file_fault::truncated,
         "the file ends inside the global colour table (block at offset 6)"},
        {"no block introducer", read.frames[1].offset, 0x2D, gif::file_fault::unknown_block,
         "byte 0x2d at offset "},
        {"a sub-block past the end", read.frames[1].image_data_offset + 1, 0xFF, gif::file_fault::truncated,
         "the file ends inside the image data of frame 1"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        Bytes bad = good;
        bad.at(edit.at) = edit.value;
        const gif::file file = gif::read_file(bad.data(), bad.size());
        EXPECT_EQ(file.fault, edit.fault);
        EXPECT_EQ(file.error.substr(0, std::string(edit.error).size()), edit.error) << file.error;
    }

    Bytes trailing = good;
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k', 0x2C});
    const gif::file file = gif::read_file(trailing.data(), trailing.size());
    EXPECT_EQ(file.error, "");
    EXPECT_TRUE(file.trailer);
    EXPECT_EQ(file.bytes_after_trailer, 5u);
    EXPECT_EQ(file.frames.size(), 2u);
}

// The frame's image data packed from codes of the given widths.
Bytes ImageData(int codeSize, const std::vector<std::pair<unsigned, unsigned>>& codes) {
    return FramedImageData(codeSize, PackCodes(codes));
}

// Roots only, at code size 2, with a clear code before every second: the width stays 3 bits.
Bytes Roots(const Bytes& indices, bool endCode = true) {
    std::vector<std::pair<unsigned, unsigned>> codes;
    for (std::size_t n = 0; n < indices.size(); ++n) {
        if (n % 2 == 0) codes.push_back({4, 3});
        codes.push_back({indices[n], 3});
    }
    if (endCode) codes.push_back({5, 3});
    return ImageData(2, codes);
}

Bytes OneFrame(int width, int height, Bytes imageData) {
    Bytes file;
    gif::append_header(file, width, height, GreyLevels(4));
    gif::append_frame(file, {0, 0, width, height, false}, {}, imageData);
    gif::append_trailer(file);
    return file;
}

TEST(GifFrameDecoding, TakesAndRefusesWhatGiflibDoes) {
    const Bytes eight = {0, 1, 2, 3, 3, 2, 1, 0};
    Bytes codeSize9 = Roots(eight);
    codeSize9[0] = 9;
    Bytes codeSize0 = Roots(eight);
    codeSize0[0] = 0;
    enum Giflib { refuses, reads, unasked };
    const struct {
        const char* name;
        int width, height;
        Bytes imageData;
        gif::frame_fault fault;
        Bytes indices;  // what the frame decodes to, as far as it does
        Giflib giflib;
    } cases[] = {
        {"exact", 4, 2, Roots(eight), gif::frame_fault::none, eight, reads},
        {"exact without an end code", 4, 2, Roots(eight, false), gif::frame_fault::none, eight, reads},
        {"more data than pixels", 4, 2, Roots({0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1}), gif::frame_fault::none,
         eight, reads},
        {"more data without an end code", 4, 2, Roots({0, 1, 2, 3, 3, 2, 1, 0, 1, 1}, false),
         gif::frame_fault::none, eight, reads},
        // 0, then 00 and 000 (each code the string being defined), then code 15, above the next free code.
        {"an invalid code past the pixels", 2, 2,
         ImageData(2, {{4, 3}, {0, 3}, {6, 3}, {7, 3}, {15, 4}, {5, 4}}), gif::frame_fault::none, Bytes(4, 0),
         reads},
        {"an early end code",
         4,
         2,
         Roots({0, 1, 2, 3, 3}),
         gif::frame_fault::too_few_pixels,
         {0, 1, 2, 3, 3},
         refuses},
        {"an early terminator",
         4,
         2,
         Roots({0, 1, 2, 3, 3}, false),
         gif::frame_fault::too_few_pixels,
         {0, 1, 2, 3, 3},
         refuses},
        {"an invalid code",
         4,
         2,
         ImageData(2, {{4, 3}, {0, 3}, {7, 3}, {5, 3}}),
         gif::frame_fault::invalid_stream,
         {},
         refuses},
        // Found by the fuzzer: at code size 1 too, code 6 comes before there is a code 5 (giflib shows
        // garbage).
        {"an invalid code at code size 1",
         4,
         2,
         ImageData(1, {{1, 2}, {6, 3}, {0, 3}, {3, 3}}),
         gif::frame_fault::invalid_stream,
         {},
         unasked},
        // Found by the fuzzer: a stream of code size 1 that breaks off was given a code more from the zero
        // bits that pad its last byte at code size 2.
        {"code size 1 breaking off",
         4,
         1,
         ImageData(1, {{0, 2}, {0, 3}, {1, 3}, {7, 3}}),
         gif::frame_fault::invalid_stream,
         {},
         unasked},
        {"code size 9", 4, 2, codeSize9, gif::frame_fault::code_size, {}, refuses},
        {"code size 0", 4, 2, codeSize0, gif::frame_fault::code_size, {}, unasked},
        // giflib refuses frames without pixels; there is nothing to show or to decode.
        {"width 0", 0, 2, Roots(eight), gif::frame_fault::none, {}, refuses},
        {"width and height 0", 0, 0, ImageData(2, {{4, 3}, {5, 3}}), gif::frame_fault::none, {}, refuses},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        const Bytes file = OneFrame(example.width, example.height, example.imageData);
        const gif::file read = gif::read_file(file.data(), file.size());
        ASSERT_EQ(read.error, "");
        gif::frame_report report;
        const Bytes indices = Decoded(file, read.frames.at(0), &report);
        EXPECT_EQ(report.fault, example.fault) << gif::describe(report, read.frames[0]);
        if (example.fault != gif::frame_fault::invalid_stream) {
            EXPECT_EQ(indices, example.indices);
            EXPECT_EQ(report.indices, example.indices.size());
        }
        if (GiflibPresent() && example.giflib != unasked) {
            EXPECT_EQ(ReadWithGiflib(file).error.empty(), example.giflib == reads);
        }
    }
}

TEST(GifFrameDecoding, RefusesAFrameAboveTheLimitBeforeDecodingIt) {
    // 65535 x 65535 pixels of one colour in a few bytes: a clear code, then codes that each stand for one
    // pixel more.
    Bytes file;
    gif::append_header(file, 65535, 65535, GreyLevels(4));
    gif::append_frame(file, {0, 0, 65535, 65535, false}, {}, ImageData(2, {{4, 3}, {0, 3}, {6, 3}, {7, 3}}));
    gif::append_trailer(file);
    const gif::file read = gif::read_file(file.data(), file.size());
    ASSERT_EQ(read.error, "");
    std::size_t calls = 0;
    const gif::frame_report report = gif::decode_frame(
        file.data(), file.size(), read.frames.at(0), [&calls](const std::uint8_t*, std::size_t) { ++calls; });
    EXPECT_EQ(report.fault, gif::frame_fault::too_many_pixels);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(gif::describe(report, read.frames[0]),
              "its 65535x65535 pixels are more than the 134217728 decoded at most");
    // Within a limit, the frame decodes as far as its data goes.
    EXPECT_EQ(gif::decode_frame(
                  file.data(), file.size(), read.frames[0], [](const std::uint8_t*, std::size_t) {},
                  std::uint64_t(65535) * 65535)
                  .fault,
              gif::frame_fault::too_few_pixels);

    // Offsets that are not the reader's are checked too.
    gif::frame madeUp = read.frames[0];
    madeUp.width = madeUp.height = 1;
    const auto nothing = [](const std::uint8_t*, std::size_t) {};
    for (const std::size_t length : {file.size(), std::size_t(0)}) {
        madeUp.image_data_length = length;
        EXPECT_EQ(gif::decode_frame(file.data(), file.size(), madeUp, nothing).fault,
                  gif::frame_fault::outside_the_file)
            << length;
        EXPECT_TRUE(gif::code_stream(file.data(), file.size(), madeUp).empty());
    }
}

// An LZW encoder for code size 1 (roots 0 and 1, clear 2, end 3), with the
// widths giflib reads: the width grows after any code once the next free code
// has reached 2^width. It clears when the table reaches `clearAt` codes.
Bytes EncodeAtCodeSizeOne(const Bytes& pixels, unsigned clearAt) {
    std::vector<std::pair<unsigned, unsigned>> codes;
    unsigned running = 4, maximum = 4, width = 2;
    const auto put = [&](unsigned code) {
        codes.push_back({code, width});
        if (running < 4097 && ++running > maximum && width < 12) {
            maximum <<= 1;
            ++width;
        }
        if (code == 2) running = 4, maximum = 4, width = 2;
    };
    std::map<std::pair<unsigned, unsigned>, unsigned> table;
    unsigned next = 4;
    put(2);
    std::optional<unsigned> string;
    for (std::uint8_t pixel : pixels) {
        if (!string) {
            string = pixel;
            continue;
        }
        const auto found = table.find({*string, pixel});
        if (found != table.end()) {
            string = found->second;
            continue;
        }
        put(*string);
        if (next < 4096) table[{*string, pixel}] = next++;
        if (next == clearAt) {
            put(2);
            table.clear();
            next = 4;
        }
        string = pixel;
    }
    if (string) put(*string);
    put(3);
    return ImageData(1, codes);
}

TEST(GifFrameDecoding, ReadsCodeSizeOneAsGiflibDoes) {
    // Two colours in runs of every length: the table fills and is cleared many times.
    Bytes picture(256 * 256);
    std::mt19937 random(1);
    for (std::size_t n = 0; n < picture.size();) {
        const std::size_t run = 1 + random() % 40;
        const std::uint8_t colour = std::uint8_t(random() % 2);
        for (std::size_t k = 0; k < run && n < picture.size(); ++k, ++n) picture[n] = colour;
    }
    for (unsigned clearAt : {20u, 4094u}) {
        SCOPED_TRACE(testing::Message() << "clear at " << clearAt);
        const Bytes file = OneFrame(256, 256, EncodeAtCodeSizeOne(picture, clearAt));
        const gif::file read = gif::read_file(file.data(), file.size());
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.frames.at(0).code_size, 1);
        gif::frame_report report;
        EXPECT_TRUE(Decoded(file, read.frames[0], &report) == picture)
            << gif::describe(report, read.frames[0]);
        if (GiflibPresent()) {
            const GiflibReading giflib = ReadWithGiflib(file);
            ASSERT_EQ(giflib.error, "");
            EXPECT_TRUE(giflib.frames.at(0).indices == picture)
                << "the test's encoder is not giflib's reading";
        }
    }
    // Code size 1 holds two string codes more than code size 2: using them is refused, not misread.
    // Noise fills the table, which is never cleared here.
    for (std::uint8_t& pixel : picture) pixel = std::uint8_t(random() % 2);
    const Bytes file = OneFrame(256, 256, EncodeAtCodeSizeOne(picture, 5000));
    const gif::file read = gif::read_file(file.data(), file.size());
    gif::frame_report report;
    Decoded(file, read.frames.at(0), &report);
    EXPECT_EQ(report.fault, gif::frame_fault::code_size_one);
    if (GiflibPresent()) {
        EXPECT_TRUE(ReadWithGiflib(file).frames.at(0).indices == picture);
    }
}

// Found by the fuzzer: an interlaced frame 0 pixels wide had its no rows copied from a null pointer.
TEST(GifFrameDecoding, PutsAnInterlacedFrameWithoutPixelsInRasterOrder) {
    gif::frame empty;
    empty.height = 5;
    empty.interlaced = true;
    EXPECT_TRUE(gif::raster_order(empty, {}).empty());
}

TEST(GifFileWriter, WritesWhatGiflibAndTheReaderReadBack) {
    Bytes raster(5 * 10);
    for (std::size_t n = 0; n < raster.size(); ++n) raster[n] = std::uint8_t(n * 7 % 5);
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 200, 100, 50};  // 5 colours, padded to 8
    Bytes stored;
    for (int row : gif::interlaced_row_order(10))
        stored.insert(stored.end(), raster.begin() + row * 5, raster.begin() + row * 5 + 5);

    Bytes file;
    gif::append_header(file, 20, 20, rgb, 2);
    gif::append_loop(file, 3);
    gif::append_graphic_control(file, 50, 4, 2);
    gif::append_frame(file, {3, 4, 5, 10, true}, {}, gif::compress(stored, code_size{3}));
    gif::append_comment(file, std::string(300, 'c'));
    gif::append_frame(file, {0, 0, 2, 1, false}, GreyLevels(2), gif::compress(Bytes{1, 0}, code_size{2}));
    gif::append_trailer(file);

    const gif::file read = gif::read_file(file.data(), file.size());
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.screen.background, 2);
    ASSERT_EQ(read.frames.size(), 2u);
    ASSERT_EQ(read.extensions.size(), 3u);
    EXPECT_EQ(std::string(file.begin() + std::ptrdiff_t(read.extensions[0].first_sub_block_offset),
                          file.begin() + std::ptrdiff_t(read.extensions[0].first_sub_block_offset +
                                                        read.extensions[0].first_sub_block_length)),
              "NETSCAPE2.0");
    EXPECT_EQ(read.extensions[1].label, gif::graphic_control_label);
    EXPECT_EQ(read.extensions[2].label, gif::comment_label);
    EXPECT_EQ(read.extensions[2].length, 2 + 2 * 1 + 300 + 1u);
    EXPECT_EQ(gif::raster_order(read.frames[0], Decoded(file, read.frames[0])), raster);
    EXPECT_EQ(Decoded(file, read.frames[1]), (Bytes{1, 0}));

    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    const GiflibReading giflib = ReadWithGiflib(file);
    ASSERT_EQ(giflib.error, "");
    ASSERT_EQ(giflib.frames.size(), 2u);
    EXPECT_EQ(giflib.frames[0].indices, raster);
    Bytes padded = rgb;
    padded.resize(8 * 3);
    EXPECT_EQ(giflib.frames[0].palette, padded);
    EXPECT_EQ((std::vector{giflib.frames[0].left, giflib.frames[0].top}), (std::vector{3, 4}));
    EXPECT_EQ(giflib.frames[1].palette, GreyLevels(2));
}

}  // namespace
}  // namespace qarn::test
