// SPDX-License-Identifier: MIT
// QarnDecoder against QarnDecompressEx, its input and output cut as the fuzz
// data says: every byte the object writes and its last answer must be those
// of QarnDecompressEx with 1-byte blocks (every byte as soon as it is known),
// whatever the cuts; a stream that ends must end where the code walk says;
// and what follows it, after a Reset, decodes as a stream of its own.
//
// Input: codeSize, mode, a seed for the cuts (2 bytes), then the stream or,
// with bit 0 of mode, picks of valid codes (picked_codes.h), in which case
// the output must be what they stand for.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "code_walk.h"
#include "fuzz_input.h"
#include "picked_codes.h"
#include "qarn_stream.h"
#include "stream_run.h"

using namespace qarn::fuzz;

namespace {

// Past this much output a run is cut short on both sides alike.
constexpr std::size_t kOutputLimit = 1 << 16;

struct Cuts {
    std::uint32_t state;
    std::uint8_t style;

    // An input length or an output capacity: 0 and 1 often, small ones, or all there is.
    std::size_t Next(std::size_t all) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t r = state >> 8;
        switch ((style + (r & 3)) % 4) {
            case 0:
                return std::min<std::size_t>(all, r % 2);
            case 1:
                return std::min<std::size_t>(all, r % 17);
            case 2:
                return std::min<std::size_t>(all, r % 600);
            default:
                return all;
        }
    }
};

struct ObjectRun {
    std::int32_t result = QarnNeedInput;
    std::vector<std::uint8_t> output;
    std::size_t used = 0;
};

ObjectRun DecodeWithCuts(QarnDecoder* decoder, std::span<const std::uint8_t> stream, Cuts& cuts) {
    ObjectRun run;
    std::vector<std::uint8_t> room(kOutputLimit + 1);
    int idle = 0;
    while (run.output.size() <= kOutputLimit) {
        const std::size_t inputLength = cuts.Next(stream.size() - run.used);
        const std::size_t capacity = std::max<std::size_t>(cuts.Next(room.size()), idle > 8 ? 1 : 0);
        std::size_t used = 0, written = 0;
        run.result = QarnDecode(decoder, inputLength != 0 ? stream.data() + run.used : nullptr, inputLength,
                                &used, capacity != 0 ? room.data() : nullptr, capacity, &written);
        FUZZ_CHECK(used <= inputLength && written <= capacity);
        run.used += used;
        run.output.insert(run.output.end(), room.begin(), room.begin() + std::ptrdiff_t(written));
        if (run.result == QarnOk || run.result == QarnCodecError) return run;
        FUZZ_CHECK(run.result == QarnNeedInput || run.result == QarnNeedOutput);
        if (run.result == QarnNeedInput) {
            FUZZ_CHECK(used == inputLength);
            if (run.used == stream.size()) return run;
        } else {
            FUZZ_CHECK(written == capacity);
        }
        idle = used == 0 && written == 0 ? idle + 1 : 0;
        FUZZ_CHECK(idle < 100);
    }
    return run;
}

// The object's run of a stream against QarnDecompressEx's; returns where the
// stream ended, or the stream's length when it did not.
std::size_t Check(QarnDecoder* decoder, std::span<const std::uint8_t> stream, int codeSize, Cuts& cuts,
                  const std::vector<std::uint8_t>* expected) {
    FUZZ_CHECK(QarnDecoderReset(decoder, codeSize) == QarnOk);
    const ObjectRun run = DecodeWithCuts(decoder, stream, cuts);
    StreamRun plain(QarnDecompressEx, stream, 1);
    plain.RefuseBeyond(kOutputLimit);
    const std::int32_t result = plain.Run(codeSize);
    const std::vector<std::uint8_t>& reference = plain.Output();
    // Picked codes stop once their output reaches the limit, so their last
    // string may end past it, where both runs are cut short.
    const auto agrees = [&run](const std::vector<std::uint8_t>& other) {
        const std::size_t common = std::min(run.output.size(), other.size());
        return std::equal(run.output.begin(), run.output.begin() + std::ptrdiff_t(common), other.begin());
    };
    if (plain.Refused() || run.output.size() > kOutputLimit) {
        // Cut short: the same first bytes.
        FUZZ_CHECK(agrees(reference));
        if (expected != nullptr) FUZZ_CHECK(agrees(*expected));
        return stream.size();
    }
    if (expected != nullptr) FUZZ_CHECK(run.output == *expected);
    FUZZ_CHECK(run.output == reference);
    if (result == QarnCodecError) {
        FUZZ_CHECK(run.result == QarnCodecError);
        return stream.size();
    }
    FUZZ_CHECK(result == QarnOk);
    const CodeWalk walk = WalkCodes(stream, codeSize);
    if (walk.end == CodeWalk::End::kEndCode || walk.end == CodeWalk::End::kNarrowEndCode) {
        FUZZ_CHECK(run.result == QarnOk);
        FUZZ_CHECK(run.used == (walk.endBits + 7) / 8);
        return run.used;
    }
    FUZZ_CHECK(run.result == QarnNeedInput && run.used == stream.size());
    return stream.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int codeSize = input.CodeSize();
    const std::uint8_t mode = input.Byte();
    Cuts cuts{std::uint32_t(input.Word()) * 2654435761u, std::uint8_t(mode >> 1)};
    const bool picked = (mode & 1) != 0;
    const qarn::test::CodedStream coded =
        picked ? PickedCodes(input.Rest(), codeSize, PickedCount(mode, input.Rest().size()))
               : qarn::test::CodedStream{};
    const std::span<const std::uint8_t> stream = picked ? std::span(coded.stream) : input.Rest();

    QarnDecoder* decoder = nullptr;
    FUZZ_CHECK(QarnDecoderCreate(codeSize, &decoder) == QarnOk);
    const std::size_t ended = Check(decoder, stream, codeSize, cuts, picked ? &coded.output : nullptr);
    // What follows a stream is a stream of its own, found from where the first ended.
    if (ended < stream.size()) Check(decoder, stream.subspan(ended), 2 + (codeSize + 3) % 10, cuts, nullptr);
    QarnDecoderDestroy(decoder);
    return 0;
}
