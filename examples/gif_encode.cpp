// SPDX-License-Identifier: MIT
// Writes colour indices, one byte per pixel, as a GIF file of one frame, with
// qarn.hpp:
//   gif_encode WIDTH HEIGHT COLOURS IN.indices OUT.gif
// COLOURS (2 to 256) is the size of the colour table, a ramp from red to
// green; every index must be below it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "qarn.hpp"

namespace {

void Put16(std::vector<std::uint8_t>& file, unsigned value) {
    file.push_back(std::uint8_t(value & 0xff));
    file.push_back(std::uint8_t(value >> 8));
}

}  // namespace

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

    // The colour table holds 2^(bits + 1) entries; the code size is at least 2.
    unsigned bits = 0;
    while ((2u << bits) < colours) ++bits;
    const qarn::code_size size = qarn::gif::code_size_for(colours);

    std::vector<std::uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(file, width);
    Put16(file, height);
    file.push_back(std::uint8_t(0x80 | bits << 4 | bits));  // a global colour table
    file.push_back(0);                                      // background colour
    file.push_back(0);                                      // pixel aspect ratio
    const unsigned entries = 2u << bits;
    for (unsigned entry = 0; entry < entries; ++entry) {
        const unsigned red = entry * 255 / (entries - 1);
        file.insert(file.end(), {std::uint8_t(red), std::uint8_t(255 - red), std::uint8_t(128)});
    }
    file.push_back(0x2c);  // image descriptor: at 0,0, the whole screen, not interlaced
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, width);
    Put16(file, height);
    file.push_back(0);

    std::vector<std::uint8_t> imageData;
    const qarn::outcome encoded = qarn::gif::compress(std::nothrow, indices, imageData, size);
    if (!encoded) {
        std::fprintf(stderr, "gif_encode: %s\n", encoded.message());
        return 1;
    }
    file.insert(file.end(), imageData.begin(), imageData.end());
    file.push_back(0x3b);  // trailer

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
