// SPDX-License-Identifier: MIT
#include "gif_reader.h"

#include <cstring>

namespace qarn::test {
namespace {

// Reads forward through the file; the first read past the end sets `error` and
// every read after it yields zeros, so parsing can stop at the next check.
class Cursor {
public:
    explicit Cursor(const Bytes& file) : file_(file) {}

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    std::size_t Offset() const { return at_; }

    void Fail(const std::string& what) {
        // Only the first failure is kept, with the offset at which it was noticed; later ones are
        // mere consequences of it.
        if (error_.empty()) error_ = what + " (offset " + std::to_string(at_) + ")";
    }

    bool Take(std::size_t count, const char* what) {
        if (Failed()) return false;
        // `at_` never exceeds the file's size, so the subtraction cannot wrap. A read that does
        // not fit leaves the offset where it was.
        if (file_.size() - at_ < count) {
            Fail(std::string("file ends inside ") + what);
            return false;
        }
        at_ += count;
        return true;
    }
    // The bytes from `start` up to the current offset.
    Bytes Slice(std::size_t start) const {
        return Bytes(file_.begin() + std::ptrdiff_t(start), file_.begin() + std::ptrdiff_t(at_));
    }
    int Byte(const char* what) { return Take(1, what) ? file_[at_ - 1] : 0; }
    // Least significant byte first: 0x40 then 0x01 is 0x40 | 0x01 << 8 = 320.
    int Word(const char* what) { return Take(2, what) ? file_[at_ - 2] | file_[at_ - 1] << 8 : 0; }

    // Sub-blocks up to the empty one, appended to `joined` when it is given.
    void SubBlocks(Bytes* joined, const char* what) {
        // A failed read yields 0, the same as the closing empty block, so a truncated file ends
        // the loop too.
        for (int length = Byte(what); length != 0 && !Failed(); length = Byte(what)) {
            const std::size_t start = at_;
            if (Take(std::size_t(length), what) && joined)
                joined->insert(joined->end(), file_.begin() + std::ptrdiff_t(start),
                               file_.begin() + std::ptrdiff_t(at_));
        }
    }

private:
    // A reference, not a copy: the file must outlive the cursor.
    const Bytes& file_;
    std::size_t at_ = 0;
    std::string error_;
};

constexpr int kTableFlag = 0x80;
constexpr int kInterlaceFlag = 0x40;
constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;

// The low three bits give the number of colours as a power of two, from 2 << 0 = 2 to 2 << 7 =
// 256.
int ColourTableSize(int packed) { return 2 << (packed & 7); }

GifFrame ReadFrame(Cursor& in, int globalColourTableSize) {
    GifFrame frame;
    frame.left = in.Word("image descriptor");
    frame.top = in.Word("image descriptor");
    frame.width = in.Word("image descriptor");
    frame.height = in.Word("image descriptor");
    const int packed = in.Byte("image descriptor");
    frame.interlaced = (packed & kInterlaceFlag) != 0;
    frame.localColourTable = (packed & kTableFlag) != 0;
    frame.colourTableSize = frame.localColourTable ? ColourTableSize(packed) : globalColourTableSize;
    // Three bytes per colour, stepped over without being kept.
    if (frame.localColourTable) in.Take(3 * std::size_t(frame.colourTableSize), "local colour table");
    // Taken before the code size is read, so `imageData` holds the code size byte, the sub-block
    // lengths and the closing empty block, while `codeStream` holds only the joined contents of
    // the sub-blocks.
    const std::size_t imageDataStart = in.Offset();
    frame.codeSize = in.Byte("LZW code size");
    if (!in.Failed() && (frame.codeSize < 2 || frame.codeSize > 8))
        in.Fail("LZW code size " + std::to_string(frame.codeSize) + " is not 2 to 8");
    in.SubBlocks(&frame.codeStream, "image data");
    if (!in.Failed()) frame.imageData = in.Slice(imageDataStart);
    return frame;
}

}  // namespace

GifFile ParseGif(const Bytes& file) {
    GifFile gif;
    Cursor in(file);
    // Take comes first because it proves that there are six bytes to compare.
    if (in.Take(6, "header") && std::memcmp(file.data(), "GIF87a", 6) != 0 &&
        std::memcmp(file.data(), "GIF89a", 6) != 0)
        in.Fail("no GIF87a or GIF89a signature");
    gif.screenWidth = in.Word("logical screen descriptor");
    gif.screenHeight = in.Word("logical screen descriptor");
    const int packed = in.Byte("logical screen descriptor");
    in.Take(2, "logical screen descriptor");  // background colour, aspect ratio
    // After a failed read `packed` is 0, so no table is looked for.
    if (packed & kTableFlag) {
        gif.globalColourTableSize = ColourTableSize(packed);
        in.Take(3 * std::size_t(gif.globalColourTableSize), "global colour table");
    }
    // Only a trailer ends the loop without an error: a file that stops before one fails in the
    // next Byte. Whatever follows the trailer is not looked at.
    while (!in.Failed()) {
        const int introducer = in.Byte("next block or trailer");
        if (introducer == kTrailer) break;
        if (introducer == kExtensionIntroducer) {
            in.Byte("extension label");
            // Extensions are read only to find where they end; their contents are dropped.
            in.SubBlocks(nullptr, "extension");
        } else if (introducer == kImageSeparator) {
            gif.frames.push_back(ReadFrame(in, gif.globalColourTableSize));
        } else if (!in.Failed()) {
            in.Fail("unknown block introducer " + std::to_string(introducer));
        }
    }
    if (in.Failed()) {
        gif.error = in.Error();
        // With an error set there are no frames at all, not even those read completely before it.
        gif.frames.clear();
    }
    return gif;
}

std::vector<int> InterlacedRowOrder(int height) {
    std::vector<int> rows;
    // Four passes, each given by its first row and step. A height of 10 gives 0 8, then 4, then 2
    // 6, then 1 3 5 7 9, so each row comes exactly once.
    for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int row = first; row < height; row += step) rows.push_back(row);
    return rows;
}

Bytes InRasterOrder(const GifFrame& frame, const Bytes& stored) {
    // The rows can be moved only when all are there, so pixels of any other length come back in
    // stored order.
    if (!frame.interlaced || stored.size() != std::size_t(frame.width) * std::size_t(frame.height))
        return stored;
    Bytes raster(stored.size());
    const std::size_t width = std::size_t(frame.width);
    const std::vector<int> rows = InterlacedRowOrder(frame.height);
    // The n-th stored row belongs at raster row `rows[n]`: with a height of 10, stored row 1 goes
    // to row 8.
    for (std::size_t n = 0; n < rows.size(); ++n)
        std::memcpy(raster.data() + std::size_t(rows[n]) * width, stored.data() + n * width, width);
    return raster;
}

}  // namespace qarn::test
