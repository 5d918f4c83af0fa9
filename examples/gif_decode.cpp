// SPDX-License-Identifier: MIT
// Decodes the first frame of a GIF file to its colour indices, one byte per
// pixel, with qarn.hpp:
//   gif_decode IN.gif OUT.indices
// An interlaced frame's rows are written in the order the file stores them
// (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from
// 1): putting them in order is left to the caller.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "qarn.hpp"

namespace {

struct Frame {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::size_t imageData = 0;  // offset of the code-size byte
};

// Walks the file to its first image: header, colour tables, extensions. Every
// length is checked against the file's end. Null on success, else what is wrong.
const char* FindFirstFrame(const std::vector<std::uint8_t>& file, Frame& frame) {
    auto at16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
    auto tableSize = [](std::uint8_t flags) {
        return flags & 0x80 ? std::size_t(3) << ((flags & 7) + 1) : 0;
    };
    if (file.size() < 13 ||
        (std::memcmp(file.data(), "GIF87a", 6) != 0 && std::memcmp(file.data(), "GIF89a", 6) != 0))
        return "not a GIF file";
    std::size_t at = 13 + tableSize(file[10]);
    while (at < file.size()) {
        const std::uint8_t introducer = file[at++];
        if (introducer == 0x3b) return "the file holds no image";
        if (introducer == 0x21) {  // an extension: its label, then sub-blocks
            for (++at; at < file.size() && file[at] != 0; at += 1 + std::size_t(file[at])) {
            }
            ++at;
            continue;
        }
        if (introducer != 0x2c) return "unknown block in the file";
        if (file.size() - at < 9) break;
        frame.width = at16(at + 4);
        frame.height = at16(at + 6);
        frame.interlaced = (file[at + 8] & 0x40) != 0;
        frame.imageData = at + 9 + tableSize(file[at + 8]);
        if (frame.imageData >= file.size()) break;
        return nullptr;
    }
    return "the file ends early";
}

}  // namespace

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
    Frame frame;
    if (const char* problem = FindFirstFrame(file, frame)) {
        std::fprintf(stderr, "gif_decode: %s: %s\n", argv[1], problem);
        return 1;
    }

    // Frames may carry more data than width x height: the rest is dropped.
    const std::size_t pixels = std::size_t(frame.width) * std::size_t(frame.height);
    qarn::gif::decoded_image image;
    const qarn::outcome decoded = qarn::gif::decompress(std::nothrow, file.data() + frame.imageData,
                                                        file.size() - frame.imageData, pixels, image);
    if (!decoded) {
        std::fprintf(stderr, "gif_decode: %s: %s\n", argv[1], decoded.message());
        return 1;
    }
    if (image.indices.size() < pixels || !image.terminated) {
        std::fprintf(stderr, "gif_decode: %s: the image data ends after %zu of %zu pixels\n", argv[1],
                     image.indices.size(), pixels);
        return 1;
    }

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.indices.data()), std::streamsize(image.indices.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "gif_decode: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%dx%d, code size %d, %zu bytes of image data, %s\n", frame.width, frame.height,
                image.code_size_byte, image.image_data_length,
                frame.interlaced ? "interlaced: rows in stored order" : "not interlaced");
    return 0;
}
