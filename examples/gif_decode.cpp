// SPDX-License-Identifier: MIT
// Decodes the first frame of a GIF file to its colour indices, one byte per
// pixel, with qarn_gif.hpp:
//   gif_decode IN.gif OUT.indices
// An interlaced frame's rows are written in the order the file stores them
// (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from
// 1): qarn::gif::raster_order puts them in order.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "qarn_gif.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gif_decode IN.gif OUT.indices\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        std::fprintf(stderr, "gif_decode: cannot read %s\n", argv[1]);
        return 1;
    }

    // Every length is checked against the file's end; extensions before the first frame are skipped.
    qarn::gif::file_reader reader(file.data(), file.size());
    while (reader.next() && reader.current().type != qarn::gif::block_type::frame) {
    }
    if (reader.frames_read() == 0) {
        std::fprintf(stderr, "gif_decode: %s: %s\n", argv[1],
                     reader.fault() == qarn::gif::file_fault::none ? "the file holds no image"
                                                                   : reader.message().c_str());
        return 1;
    }
    const qarn::gif::frame& frame = reader.current().frame;

    // The first width x height indices; a frame that holds more has the rest dropped.
    std::vector<std::uint8_t> indices;
    const qarn::gif::frame_report decoded = qarn::gif::decode_frame(file.data(), file.size(), frame, indices);
    if (!decoded) {
        std::fprintf(stderr, "gif_decode: %s: %s\n", argv[1], qarn::gif::describe(decoded, frame).c_str());
        return 1;
    }

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(indices.data()), std::streamsize(indices.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "gif_decode: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%dx%d, code size %d, %zu bytes of image data, %s\n", frame.width, frame.height,
                frame.code_size, frame.image_data_length,
                frame.interlaced ? "interlaced: rows in stored order" : "not interlaced");
    return 0;
}
