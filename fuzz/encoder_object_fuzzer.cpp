// SPDX-License-Identifier: MIT
// QarnEncoder against QarnCompressEx: the data encoded at level 0 through
// slices of input and rooms for output that the fuzz input chooses (empty
// ones, one byte, thousands) must give the stream QarnCompressEx hands over
// with one-byte blocks, byte for byte, and its result; at a level above 0,
// the stream and result of one slice into room enough, which must decode
// back. A byte that is no root must stop the encoder right before it. Every
// call's counts are checked against its result, and nothing may be written
// past the room given.
//
// Input: codeSize, flags, the slices' seed (2 bytes), the rooms' seed (2
// bytes), then the data. Flags: bit 0 takes the data's bytes as they are,
// bits 1 and 2 repeat the data (see input_symbols.h), bit 3 first codes half
// of it at another codeSize and leaves that stream unfinished, bit 4 finishes
// on an empty slice after the last, bits 5 to 7 pick the level (kLevels).
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "input_symbols.h"
#include "qarn_stream.h"
#include "stream_run.h"

using namespace qarn::fuzz;

namespace {

constexpr int kLevels[8] = {0, 0, 1, 3, 5, 6, 8, 9};

// Lengths and rooms from a seed: mostly short, some long, zero now and then.
class Draws {
public:
    explicit Draws(std::uint16_t seed)
        : state_(0x9E3779B9u ^ seed), longest_(std::size_t(1) << (seed % 15)) {}
    std::size_t Next() {
        state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
        switch (state_ % 8) {
            case 0:
                return 0;
            case 1:
                return 1;
            default:
                return (state_ >> 3) % (longest_ + 1);
        }
    }

private:
    std::uint32_t state_;
    std::size_t longest_;
};

struct Encoded {
    std::int32_t result = -1;
    std::vector<std::uint8_t> stream;
    std::size_t used = 0;
};

// The data through the encoder, slice after slice, until it says the stream
// is complete or failed; without `finish`, until all of it is used.
Encoded Encode(QarnEncoder* encoder, const std::vector<std::uint8_t>& data, std::uint16_t sliceSeed,
               std::uint16_t roomSeed, bool finish, bool finishApart) {
    Draws slices(sliceSeed), rooms(roomSeed);
    Encoded encoded;
    std::size_t sliceEnd = std::min(data.size(), slices.Next());
    bool lastRoomEmpty = false;
    std::vector<std::uint8_t> room;
    for (;;) {
        const bool last = sliceEnd == data.size();
        std::size_t capacity = rooms.Next();
        if (capacity == 0 && lastRoomEmpty) capacity = 1;  // progress at every other call
        lastRoomEmpty = capacity == 0;
        room.assign(capacity + 1, 0xa5);
        const std::size_t length = sliceEnd - encoded.used;
        std::size_t used = 0, written = 0;
        const int finishing = finish && last && (!finishApart || length == 0) ? 1 : 0;
        const std::int32_t result =
            QarnEncode(encoder, data.data() + encoded.used, length, &used,
                       capacity == 0 ? nullptr : room.data(), capacity, &written, finishing);
        FUZZ_CHECK(used <= length && written <= capacity && room[capacity] == 0xa5);
        encoded.stream.insert(encoded.stream.end(), room.begin(), room.begin() + std::ptrdiff_t(written));
        encoded.used += used;
        if (result == QarnNeedOutput) {
            FUZZ_CHECK(written == capacity);
        } else if (result == QarnNeedInput) {
            FUZZ_CHECK(!finishing && used == length);
            if (last && !finish) return encoded;
            if (!last) sliceEnd = std::min(data.size(), sliceEnd + slices.Next());
        } else {
            encoded.result = result;
            return encoded;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* fuzzData, std::size_t size) {
    FuzzInput input(fuzzData, size);
    const int codeSize = input.CodeSize();
    const std::uint8_t flags = input.Byte();
    const std::uint16_t sliceSeed = input.Word();
    const std::uint16_t roomSeed = input.Word();
    const std::vector<std::uint8_t> data = Data(input.Rest(), flags, codeSize);
    const int level = kLevels[flags >> 5];

    QarnEncoder* encoder = nullptr;
    FUZZ_CHECK(QarnEncoderCreate(2 + (codeSize + 3) % 10, &encoder) == QarnOk);
    if ((flags & 8) != 0) {
        const std::vector<std::uint8_t> half(data.begin(), data.begin() + std::ptrdiff_t(data.size() / 2));
        FUZZ_CHECK(QarnEncoderSetLevel(encoder, kLevels[(flags >> 5) ^ 7]) == QarnOk);
        Encode(encoder, half, roomSeed, sliceSeed, false, false);
    }
    FUZZ_CHECK(QarnEncoderReset(encoder, codeSize) == QarnOk);
    FUZZ_CHECK(QarnEncoderSetLevel(encoder, level) == QarnOk);
    const Encoded encoded = Encode(encoder, data, sliceSeed, roomSeed, true, (flags & 16) != 0);

    std::int32_t expected;
    std::vector<std::uint8_t> expectedStream;
    if (level == 0) {
        // One-byte blocks: every complete byte, also of a stream that fails.
        StreamRun reference(QarnCompressEx, data, 1);
        expected = reference.Run(codeSize);
        expectedStream = reference.Output();
    } else {
        FUZZ_CHECK(QarnEncoderReset(encoder, codeSize) == QarnOk);
        expectedStream.resize(QARN_COMPRESS_BOUND(data.size()));
        std::size_t used = 0, written = 0;
        expected = QarnEncode(encoder, data.data(), data.size(), &used, expectedStream.data(),
                              expectedStream.size(), &written, 1);
        expectedStream.resize(written);
        if (expected == QarnOk) {
            StreamRun decode(QarnDecompressEx, expectedStream, 1 << 16);
            FUZZ_CHECK(decode.Run(codeSize) == QarnOk && decode.Output() == data);
        }
    }
    QarnEncoderDestroy(encoder);
    FUZZ_CHECK(expected == QarnOk || expected == QarnCodecError);

    FUZZ_CHECK(encoded.result == expected);
    FUZZ_CHECK(encoded.stream == expectedStream);
    const auto notARoot =
        std::find_if(data.begin(), data.end(), [&](std::uint8_t byte) { return byte >= (1u << codeSize); });
    FUZZ_CHECK(encoded.used == std::size_t(notARoot - data.begin()));
    return 0;
}
