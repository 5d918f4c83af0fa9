// SPDX-License-Identifier: MIT
// QarnLib's decoder against giflib's, an independent one: the stream is
// wrapped as the one frame of a GIF in memory and giflib is asked for its
// pixels: as many as QarnLib gives, then one more.
//
// Both must give the same bytes, and stop at the same code, but where one of
// them is knowingly more lenient than the other:
//   - QarnLib takes the end code written one bit narrower than it is read
//     (right after a widening) whatever the extra bit holds; giflib reads the
//     wider code, which is not the end code when that bit is 1.
//   - giflib decodes a code above the next free code from what its table holds;
//     QarnLib rejects it.
// giflib stops after the frame's pixels and never looks at the end code, so
// the frame is made one pixel larger than QarnLib's output: giflib must fail
// on that pixel, or one of the leniencies above must explain it. The code walk
// (code_walk.h), a third model that knows only the widths, says how the stream
// ends; QarnLib's result must agree with it.
//
// Input: codeSize (2 to 8, the GIF range), mode, then the stream or the picks.
// Mode: bit 0 picks valid codes (as in the decompress target), bits 1 to 7 ask
// for 50 times that many codes (see PickedCount).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "code_walk.h"
#include "fuzz_input.h"
#include "picked_codes.h"
#include "stream_run.h"
#include "testkit/gif_writer.h"

using namespace qarn::fuzz;

namespace {

// A GIF frame is at most 65535 pixels wide; one row is enough.
constexpr std::size_t kPixelLimit = 65534;

struct MemoryFile {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* into, int count) {
    auto* file = static_cast<MemoryFile*>(gif->UserData);
    const std::size_t length = std::min(std::size_t(std::max(count, 0)), file->bytes.size() - file->at);
    std::memcpy(into, file->bytes.data() + file->at, length);
    file->at += length;
    return int(length);
}

// A one-row frame of the stream, open in giflib at its first pixel.
class GiflibFrame {
public:
    GiflibFrame(const std::vector<std::uint8_t>& stream, int codeSize, std::size_t width)
        : file_(qarn::test::WriteGif({{int(width), 1, codeSize, stream}})) {
        int error = 0;
        gif_ = DGifOpen(&input_, ReadMemory, &error);
        FUZZ_CHECK(gif_ != nullptr);
        GifRecordType record;
        FUZZ_CHECK(DGifGetRecordType(gif_, &record) == GIF_OK && record == IMAGE_DESC_RECORD_TYPE);
        FUZZ_CHECK(DGifGetImageDesc(gif_) == GIF_OK);
    }
    ~GiflibFrame() {
        int error = 0;
        DGifCloseFile(gif_, &error);
    }
    GiflibFrame(const GiflibFrame&) = delete;
    GiflibFrame& operator=(const GiflibFrame&) = delete;

    // The next `count` pixels, or false when giflib fails before it has them all.
    bool Read(std::size_t count, std::vector<std::uint8_t>& pixels) {
        pixels.resize(count);
        return count == 0 || DGifGetLine(gif_, pixels.data(), int(count)) == GIF_OK;
    }

private:
    std::vector<std::uint8_t> file_;
    MemoryFile input_{file_};
    GifFileType* gif_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int codeSize = 2 + input.Byte() % 7;
    const std::uint8_t mode = input.Byte();
    const bool picked = (mode & 1) != 0;
    const qarn::test::CodedStream coded =
        picked ? PickedCodes(input.Rest(), codeSize, PickedCount(mode, input.Rest().size()))
               : qarn::test::CodedStream{};
    const std::span<const std::uint8_t> rest = input.Rest();
    const std::vector<std::uint8_t> stream = picked ? coded.stream : std::vector(rest.begin(), rest.end());

    StreamRun qarn(QarnDecompressEx, stream, 4096);
    qarn.RefuseBeyond(kPixelLimit);
    const std::int32_t result = qarn.Run(codeSize);
    // Byte by byte after an invalid code, so that its output is known to the byte.
    const bool invalid = result == QarnCodecError && !qarn.Refused();
    StreamRun exact(QarnDecompressEx, stream, 1);
    if (invalid) FUZZ_CHECK(exact.Run(codeSize) == QarnCodecError);
    const std::vector<std::uint8_t>& ours = invalid ? exact.Output() : qarn.Output();

    std::vector<std::uint8_t> theirs;
    if (qarn.Refused()) {
        GiflibFrame frame(stream, codeSize, ours.size());
        FUZZ_CHECK(frame.Read(ours.size(), theirs) && theirs == ours);
        return 0;
    }
    if (picked) FUZZ_CHECK(result == QarnOk && ours == coded.output);

    const CodeWalk walk = WalkCodes(stream, codeSize);
    FUZZ_CHECK(result == (walk.end == CodeWalk::End::kInvalidCode ? QarnCodecError : QarnOk));

    // giflib decodes all that QarnLib does, and one pixel more only by a leniency.
    GiflibFrame frame(stream, codeSize, ours.size() + 1);
    FUZZ_CHECK(frame.Read(ours.size(), theirs) && theirs == ours);
    if (frame.Read(1, theirs)) {
        FUZZ_CHECK(walk.end == CodeWalk::End::kNarrowEndCode ||
                   (walk.end == CodeWalk::End::kInvalidCode && walk.aboveNextCode));
    }
    return 0;
}
