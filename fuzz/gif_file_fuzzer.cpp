// SPDX-License-Identifier: MIT
// The GIF container reader of qarn_gif.hpp on arbitrary files: the input is
// the file. Every block it reports lies inside the input, each where the one
// before it ended; read_file agrees with the reader; every frame of up to
// kMaxPixels decodes to exactly width x height indices or reports why not,
// alike to a writer and to a vector; a frame that decodes, encoded again at the
// smallest code size that holds it (as qarn-gif recompress does), decodes to
// the same indices; and where giflib reads the same file too, it reads the
// same frames. (giflib is more lenient or stricter in a few known ways, so
// only files that both read are held against each other; and it reads the
// block after an extension without sub-blocks as that extension's data, so
// files with such an extension are not given to it.)
//
// The reader's code is in this target, so it carries the coverage hooks.
#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "qarn_gif.hpp"
#include "testkit/giflib_reader.h"

namespace {

namespace gif = qarn::gif;

// Small enough that a frame's every pixel is cheap, large enough for a full table and more.
constexpr std::uint64_t kMaxPixels = 1 << 16;

int SmallestCodeSize(const std::vector<std::uint8_t>& indices) {
    int bits = 2;
    for (std::uint8_t index : indices)
        while (index >> bits) ++bits;
    return bits;
}

void CheckFrame(const std::uint8_t* data, std::size_t size, const gif::frame& frame,
                std::vector<std::vector<std::uint8_t>>& frames) {
    FUZZ_CHECK(frame.image_data_offset == frame.offset + 10 + frame.local_table.bytes());
    FUZZ_CHECK(frame.image_data_end() <= size);
    FUZZ_CHECK(frame.image_data_length == 1 + frame.code_stream_length + frame.sub_blocks + 1);
    FUZZ_CHECK(data[frame.image_data_end() - 1] == 0);
    FUZZ_CHECK(gif::code_stream(data, size, frame).size() == frame.code_stream_length);

    std::vector<std::uint8_t> indices;
    const gif::frame_report report = gif::decode_frame(data, size, frame, indices, kMaxPixels);
    std::uint64_t counted = 0;
    const gif::frame_report streamed = gif::decode_frame(
        data, size, frame, [&counted](const std::uint8_t*, std::size_t length) { counted += length; },
        kMaxPixels);
    FUZZ_CHECK(report.fault == streamed.fault);
    FUZZ_CHECK(report.indices == indices.size() && streamed.indices == counted);
    FUZZ_CHECK(!gif::describe(report, frame, kMaxPixels).empty() == !report);
    if (!report) {
        FUZZ_CHECK(report.fault != gif::frame_fault::too_many_pixels || frame.pixels() > kMaxPixels);
        FUZZ_CHECK(report.fault != gif::frame_fault::too_few_pixels || indices.size() < frame.pixels());
        frames.clear();
        return;
    }
    FUZZ_CHECK(indices.size() == frame.pixels() && counted == frame.pixels());
    const int colourBits = frame.code_size == 1 ? 1 : frame.code_size;
    for (std::uint8_t index : indices) FUZZ_CHECK(index >> colourBits == 0);

    // Encoded again, and read back through the reader as a file of its own.
    std::vector<std::uint8_t> file;
    gif::append_header(file, frame.width, frame.height, {});
    gif::append_frame(file, {0, 0, frame.width, frame.height, frame.interlaced}, {},
                      gif::compress(indices, qarn::code_size{SmallestCodeSize(indices)}));
    gif::append_trailer(file);
    const gif::file again = gif::read_file(file.data(), file.size());
    FUZZ_CHECK(again.error.empty() && again.frames.size() == 1);
    std::vector<std::uint8_t> decoded;
    FUZZ_CHECK(gif::decode_frame(file.data(), file.size(), again.frames[0], decoded, kMaxPixels));
    FUZZ_CHECK(decoded == indices);

    const std::vector<std::uint8_t> raster = gif::raster_order(frame, indices);
    FUZZ_CHECK(raster.size() == indices.size());
    frames.push_back(raster);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gif::file_reader reader(data, size);
    FUZZ_CHECK(bool(reader) == (reader.fault() == gif::file_fault::none));
    const gif::file whole = gif::read_file(data, size);
    std::vector<std::vector<std::uint8_t>> frames;  // every frame in raster order, while all decode
    std::size_t expected = reader ? 13 + reader.screen().global_table.bytes() : 0;
    std::size_t blocks = 0;
    bool forGiflib = true;
    while (reader.next()) {
        const gif::block& block = reader.current();
        ++blocks;
        if (block.type == gif::block_type::extension) {
            const gif::extension& extension = block.extension;
            FUZZ_CHECK(extension.offset == expected && data[extension.offset] == 0x21);
            FUZZ_CHECK(extension.length >= 3 && extension.offset + extension.length <= size);
            FUZZ_CHECK(extension.first_sub_block_offset + extension.first_sub_block_length <= size);
            forGiflib = forGiflib && extension.length > 3;
            expected += extension.length;
            continue;
        }
        const gif::frame& frame = block.frame;
        FUZZ_CHECK(frame.offset == expected && data[frame.offset] == 0x2C);
        FUZZ_CHECK(frame.number == reader.frames_read() - 1);
        forGiflib = forGiflib && frame.pixels() > 0 && frame.pixels() <= kMaxPixels;
        CheckFrame(data, size, frame, frames);
        expected = frame.image_data_end();
    }
    FUZZ_CHECK(blocks == whole.order.size());
    FUZZ_CHECK(reader.frames_read() == whole.frames.size() && reader.fault() == whole.fault);
    FUZZ_CHECK(reader.message() == whole.error &&
               whole.error.empty() == (whole.fault == gif::file_fault::none));
    if (reader.trailer()) {
        FUZZ_CHECK(reader.offset() == expected + 1 && data[expected] == 0x3B);
        FUZZ_CHECK(reader.offset() + reader.bytes_after_trailer() == size);
    } else if (reader) {
        FUZZ_CHECK(reader.fault() != gif::file_fault::none && reader.fault_offset() <= size);
    }

    // giflib allocates every frame whole: only files of small frames go to it.
    if (qarn::test::GiflibPresent() && reader.trailer() && forGiflib &&
        frames.size() == whole.frames.size()) {
        const std::vector<std::uint8_t> file(data, data + size);
        const qarn::test::GiflibReading giflib = qarn::test::ReadWithGiflib(file);
        if (giflib.error.empty()) {
            FUZZ_CHECK(giflib.frames.size() == frames.size());
            for (std::size_t n = 0; n < frames.size(); ++n) FUZZ_CHECK(giflib.frames[n].indices == frames[n]);
        }
    }
    return 0;
}
