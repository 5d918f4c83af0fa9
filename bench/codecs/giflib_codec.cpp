// SPDX-License-Identifier: MIT
#include "giflib_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace qarn::bench {
namespace {

// giflib calls this with each piece of the file it produces; UserData is the OutputBuffer given to
// EGifOpen. Append stores a piece whole or not at all, so the answer is the full length or 0, and
// a full buffer reaches giflib as a failed write.
int WriteToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    return static_cast<OutputBuffer*>(gif->UserData)->Append(data, std::size_t(length)) ? length : 0;
}

// The unread rest of the GIF being decoded. giflib keeps a pointer to it as UserData, so it has to
// outlive the open file.
struct MemorySource {
    const std::uint8_t* next;
    std::size_t remaining;
};

int ReadFromMemory(GifFileType* gif, GifByteType* data, int length) {
    auto* source = static_cast<MemorySource*>(gif->UserData);
    // Near the end of the input the count is cut to what is left, and then to 0. giflib sees the
    // short count and reports a read error, so a truncated GIF fails instead of being read past
    // its end.
    const std::size_t n = std::min(std::size_t(length), source->remaining);
    std::memcpy(data, source->next, n);
    source->next += n;
    source->remaining -= n;
    return int(n);
}

ColorMapObject* GreyPalette() {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    return GifMakeMapObject(256, colours);
}

bool WriteImage(GifFileType* gif, std::uint8_t* pixels, std::size_t length) {
    const std::size_t width = GifWidth(length);
    // GifPixelCount is a multiple of the width, so this division is exact: 10000 bytes give width
    // 4096, 12288 pixels and height 3.
    const std::size_t height = GifPixelCount(length) / width;
    ColorMapObject* palette = GreyPalette();
    // GIF stores dimensions in 16 bits, hence the height limit. The && chain also fixes the order:
    // the screen descriptor with the palette first, then the image descriptor, then the pixels.
    bool ok = palette != nullptr && height <= 65535 &&
              EGifPutScreenDesc(gif, int(width), int(height), 8, 0, palette) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, int(width), int(height), false, nullptr) == GIF_OK;
    // Whole rows straight from the input, the short last row padded.
    const std::size_t whole = length / width * width;
    for (std::size_t done = 0; ok && done < whole;) {
        // EGifPutLine counts in int, so a piece is at most the largest multiple of the width that
        // fits one, which keeps every piece made of whole rows.
        const std::size_t piece = std::min(whole - done, std::size_t(INT_MAX) / width * width);
        ok = EGifPutLine(gif, pixels + done, int(piece)) == GIF_OK;
        done += piece;
    }
    // With 10000 bytes, 8192 are already written; the last 1808 go into a zeroed row of 4096, so
    // the image gets every pixel its descriptor promised.
    if (ok && whole < length) {
        std::vector<GifPixelType> lastRow(width, 0);
        std::copy(pixels + whole, pixels + length, lastRow.begin());
        ok = EGifPutLine(gif, lastRow.data(), int(width)) == GIF_OK;
    }
    // giflib made its own copy of the palette for the screen descriptor, so this one is released
    // here whether or not the writing succeeded.
    GifFreeMapObject(palette);
    return ok;
}

bool ReadImage(GifFileType* gif, OutputBuffer& pixels) {
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) != GIF_OK) return false;
        if (record == TERMINATE_RECORD_TYPE) return false;  // no image
        if (record == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* extension;
            if (DGifGetExtension(gif, &code, &extension) != GIF_OK) return false;
            // Extension data comes as a chain of sub-blocks that ends with a null pointer. It has
            // to be drained, or the next record type would be read from the middle of it.
            while (extension != nullptr)
                if (DGifGetExtensionNext(gif, &extension) != GIF_OK) return false;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) return false;
        const std::size_t count = std::size_t(gif->Image.Width) * std::size_t(gif->Image.Height);
        // Checked before decoding, because DGifGetLine writes straight into the buffer's memory
        // without passing through Append, and takes its count as an int.
        if (count > pixels.Capacity() || count > std::size_t(INT_MAX)) return false;
        if (DGifGetLine(gif, pixels.Data(), int(count)) != GIF_OK) return false;
        pixels.SetLength(count);
        return true;
    }
}

}  // namespace

bool GiflibAvailable() { return true; }

std::string GiflibVersion() {
    return std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
           std::to_string(GIFLIB_RELEASE);
}

bool GifEncode(std::uint8_t* pixels, std::size_t length, OutputBuffer& out) {
    out.Clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToBuffer, &error);
    if (gif == nullptr) return false;
    const bool written = WriteImage(gif, pixels, length);
    // The close comes first in the condition so that it also runs after a failed write: it frees
    // the handle and writes the trailer, and its own failure makes the encoding fail.
    return EGifCloseFile(gif, &error) == GIF_OK && written;
}

bool GifDecode(const std::uint8_t* gif, std::size_t length, OutputBuffer& pixels) {
    pixels.Clear();
    MemorySource source{gif, length};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadFromMemory, &error);
    if (file == nullptr) return false;
    const bool read = ReadImage(file, pixels);
    return DGifCloseFile(file, &error) == GIF_OK && read;
}

}  // namespace qarn::bench
