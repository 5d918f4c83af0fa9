// SPDX-License-Identifier: MIT
// Writes colour indices, one byte per pixel, as a GIF file of one frame, with
// qarn_gif.hpp:
//   gif_encode WIDTH HEIGHT COLOURS IN.indices OUT.gif
// COLOURS (2 to 256) is the size of the colour table, a ramp from red to
// green; every index must be below it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "qarn_gif.hpp"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: gif_encode WIDTH HEIGHT COLOURS IN.indices OUT.gif\n");
        return 2;
    }
    const unsigned width = unsigned(std::strtoul(argv[1], nullptr, 10));
    const unsigned height = unsigned(std::strtoul(argv[2], nullptr, 10));
    const unsigned colours = unsigned(std::strtoul(argv[3], nullptr, 10));
    if (width < 1 || width > 65535 || height < 1 || height > 65535 || colours < 2 || colours > 256) {
        std::fprintf(stderr, "gif_encode: WIDTH and HEIGHT are 1 to 65535, COLOURS 2 to 256\n");
        return 2;
    }
    std::ifstream in(argv[4], std::ios::binary);
    const std::vector<std::uint8_t> indices{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    if (indices.size() != std::size_t(width) * height) {
        std::fprintf(stderr, "gif_encode: %s holds %zu bytes, not %u x %u\n", argv[4], indices.size(), width,
                     height);
        return 1;
    }
    for (std::uint8_t index : indices)
        if (index >= colours) {
            std::fprintf(stderr, "gif_encode: index %u is not below %u\n", unsigned(index), colours);
            return 1;
        }

    std::vector<std::uint8_t> palette;
    for (unsigned entry = 0; entry < colours; ++entry) {
        const unsigned red = entry * 255 / (colours - 1);
        palette.insert(palette.end(), {std::uint8_t(red), std::uint8_t(255 - red), std::uint8_t(128)});
    }
    const qarn::code_size size = qarn::gif::code_size_for(colours);
    std::vector<std::uint8_t> imageData;
    const qarn::outcome encoded = qarn::gif::compress(std::nothrow, indices, imageData, size);
    if (!encoded) {
        std::fprintf(stderr, "gif_encode: %s\n", encoded.message());
        return 1;
    }

    // The palette as the global colour table, one frame over the whole screen, not interlaced.
    std::vector<std::uint8_t> file;
    qarn::gif::append_header(file, int(width), int(height), palette);
    qarn::gif::append_frame(file, {0, 0, int(width), int(height), false}, {}, imageData);
    qarn::gif::append_trailer(file);

    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "gif_encode: cannot write %s\n", argv[5]);
        return 1;
    }
    std::printf("%ux%u, %u colours, code size %d, %zu bytes\n", width, height, colours, size.bits(),
                file.size());
    return 0;
}
