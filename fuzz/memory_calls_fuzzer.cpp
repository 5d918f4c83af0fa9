// SPDX-License-Identifier: MIT
// QarnCompress and QarnDecompress against the streaming calls on the same
// data: the same result, and the destination holding the same bytes. The
// streaming call hands its output over byte by byte, which gives every byte
// that a destination of any capacity can receive: output that fits is written
// whole (QarnOk); else the first full capacity of it is, when the engine got
// that far (QarnCodecError). The destination's other bytes stay untouched.
// Source and destination are heap blocks of exactly their lengths, which
// AddressSanitizer guards, the source checked unchanged afterwards; or, in one
// run in 32, they end at inaccessible pages and the source is read-only.
// Either way any access outside them is caught.
//
// Input: codeSize, memory (guard pages or heap), flags, capacity (2 bytes),
// then the data. Flags: bit 0
// decompresses (else compresses), bits 1 and 2 pass the source's length as it
// is, as -1, as 0 or as half of it.
#include <algorithm>
#include <memory>
#include <optional>

#include "fuzz_input.h"
#include "stream_run.h"
#include "testkit/guarded_memory.h"

using namespace qarn::fuzz;

namespace {

// `length` bytes in a heap block of exactly that length, or right before a
// guard page.
class CheckedBytes {
public:
    CheckedBytes(std::size_t length, bool guardPages) {
        if (guardPages) {
            guarded_.emplace(length);
            bytes_ = guarded_->Expose(length);
        } else {
            heap_.reset(new std::uint8_t[length]);
            bytes_ = heap_.get();
        }
    }
    std::uint8_t* Bytes() const { return bytes_; }
    // Read-only from now on where guard pages make it so.
    void Seal() {
        if (guarded_) guarded_->Seal();
    }

private:
    std::optional<qarn::test::GuardedArea> guarded_;
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int codeSize = input.CodeSize();
    const bool guardPages = input.GuardPages();
    const std::uint8_t flags = input.Byte();
    const std::size_t capacity = std::size_t(input.BufferSize());
    const std::span<const std::uint8_t> rest = input.Rest();
    const bool decompress = (flags & 1) != 0;
    const std::int32_t lengths[] = {std::int32_t(rest.size()), -1, 0, std::int32_t(rest.size() / 2)};
    const std::int32_t sourceLength = lengths[(flags >> 1) & 3];
    const std::span<const std::uint8_t> source = rest.first(std::size_t(std::max(sourceLength, 0)));
    const auto memoryCall = decompress ? QarnDecompress : QarnCompress;

    // The streaming call, stopped once the output is known not to fit.
    StreamRun streaming(decompress ? QarnDecompressEx : QarnCompressEx, source, 1);
    streaming.RefuseBeyond(capacity);
    const std::int32_t streamingResult = streaming.Run(codeSize);
    const std::vector<std::uint8_t>& output = streaming.Output();
    const bool fits = streamingResult == QarnOk;
    FUZZ_CHECK(fits || streamingResult == QarnCodecError);

    CheckedBytes sourceArea(source.size(), guardPages), destinationArea(capacity, guardPages);
    std::uint8_t* const sourceBytes = sourceArea.Bytes();
    std::copy(source.begin(), source.end(), sourceBytes);
    sourceArea.Seal();
    std::uint8_t* const destination = destinationArea.Bytes();
    constexpr std::uint8_t kUntouched = 0xa5;
    std::fill(destination, destination + capacity, kUntouched);

    const std::int32_t capacityValue = std::int32_t(capacity);
    const QarnParams params{0, codeSize};
    const std::int32_t result = memoryCall(sourceLength, sourceLength > 0 ? sourceBytes : nullptr, &params,
                                           &capacityValue, destination);
    FUZZ_CHECK(result == (fits ? QarnOk : QarnCodecError));
    FUZZ_CHECK(capacityValue == std::int32_t(capacity));
    FUZZ_CHECK(std::equal(source.begin(), source.end(), sourceBytes));

    // Output that fits is written whole; else the first capacity bytes are, if
    // the engine produced that many, and nothing otherwise.
    const std::size_t written = fits || output.size() == capacity ? output.size() : 0;
    FUZZ_CHECK(std::equal(destination, destination + written, output.begin()));
    FUZZ_CHECK(std::all_of(destination + written, destination + capacity,
                           [](std::uint8_t byte) { return byte == kUntouched; }));
    return 0;
}
