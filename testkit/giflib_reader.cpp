// SPDX-License-Identifier: MIT
#include "giflib_reader.h"

#if QARN_HAVE_GIFLIB
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#endif

namespace qarn::test {

#if QARN_HAVE_GIFLIB

namespace {

struct MemoryInput {
    const Bytes& file;
    std::size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* into, int count) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    // A negative count is taken as 0, and a request is cut to what is left: with 10 bytes left, a
    // count of 16 returns 10.
    const std::size_t length = std::min(std::size_t(std::max(count, 0)), input->file.size() - input->at);
    std::memcpy(into, input->file.data() + input->at, length);
    input->at += length;
    return int(length);
}

std::string Message(int error) {
    // GifErrorString returns null for a code it does not know, which must not reach the string
    // concatenation.
    const char* text = GifErrorString(error);
    return "giflib error " + std::to_string(error) + ": " + (text ? text : "?");
}

}  // namespace

bool GiflibPresent() { return true; }

GiflibReading ReadWithGiflib(const Bytes& file) {
    GiflibReading reading;
    MemoryInput input{file};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
    if (!gif) {
        reading.error = Message(error);
        return reading;
    }
    // On failure no frame is copied, but control still reaches the close below.
    if (DGifSlurp(gif) != GIF_OK) {
        reading.error = Message(gif->Error);
    } else {
        for (int n = 0; n < gif->ImageCount; ++n) {
            const SavedImage& image = gif->SavedImages[n];
            GiflibFrame frame;
            frame.left = image.ImageDesc.Left;
            frame.top = image.ImageDesc.Top;
            frame.width = image.ImageDesc.Width;
            frame.height = image.ImageDesc.Height;
            frame.interlaced = image.ImageDesc.Interlace;
            // Widened before multiplying, so the product cannot overflow int; RasterBits holds one
            // byte a pixel.
            const std::size_t pixels = std::size_t(frame.width) * std::size_t(frame.height);
            frame.indices.assign(image.RasterBits, image.RasterBits + pixels);
            // A local map wins over the global one; with neither, the palette stays empty.
            if (const ColorMapObject* map =
                    image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap)
                for (int entry = 0; entry < map->ColorCount; ++entry)
                    frame.palette.insert(
                        frame.palette.end(),
                        {map->Colors[entry].Red, map->Colors[entry].Green, map->Colors[entry].Blue});
            reading.frames.push_back(std::move(frame));
        }
    }
    // This frees the saved images, so the frames must be copied before it.
    DGifCloseFile(gif, &error);
    return reading;
}

#else

bool GiflibPresent() { return false; }

GiflibReading ReadWithGiflib(const Bytes&) { return {{}, "built without giflib"}; }

#endif

}  // namespace qarn::test
