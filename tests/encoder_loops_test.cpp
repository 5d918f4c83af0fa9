// SPDX-License-Identifier: MIT
// The encoder's two loops, the one that reads a byte ahead (64-bit targets)
// and the one that takes a byte at a time (32-bit targets), run here side by
// side on one target: over slices cut anywhere, from a tiny or small table that grows
// or a large one, into blocks of any size, each must give QarnCompressEx's
// stream and stop at the same byte.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "../src/compress/encode_loop.h"
#include "encoder_inputs.h"
#include "qarn.h"
#include "testkit/stream_harness.h"

namespace qarn::detail {
namespace {

using test::Bytes;

struct LoopRun {
    Bytes stream;
    std::size_t taken = 0;  // bytes of input taken
    bool invalid = false;   // stopped at a byte that is no root
};

// The step driven as QarnCompressEx drives it, with the loop chosen here.
template <bool kReadAhead>
LoopRun RunLoop(const Bytes& input, int codeSize, const std::vector<std::size_t>& slices,
                std::size_t blockSize) {
    auto strings = std::make_unique<StringSlots>();
    std::vector<std::uint8_t> block(blockSize + BitPacker::kSpareBytes);
    EncoderCore core;
    core.strings = strings.get();
    BitPacker packer(block.data(), blockSize);
    StartStream(core, codeSize, packer);
    LoopRun run;
    auto handOver = [&] {
        run.stream.insert(run.stream.end(), packer.Data(), packer.Data() + packer.CompleteBytes());
        packer.Drop(packer.CompleteBytes());
    };
    const std::uint8_t* byte = input.data();
    for (std::size_t length : slices) {
        const std::uint8_t* const end = byte + length;
        for (;;) {
            if (packer.Full()) handOver();
            const Step step = Encode<kReadAhead>(core, byte, end, packer);
            if (step == Step::kInvalid) {
                run.invalid = true;
                run.taken = std::size_t(byte - input.data());
                handOver();
                return run;
            }
            if (step == Step::kNeedInput) break;
        }
    }
    run.taken = std::size_t(byte - input.data());
    if (packer.Full()) handOver();
    Finish(core, packer);
    handOver();
    if (packer.WrittenBytes() != 0) run.stream.push_back(packer.Data()[0]);
    return run;
}

TEST(EncoderLoops, BothLoopsWriteTheStreamingCallsStreamOverAnySlices) {
    for (const test::EncoderInput& example : test::EncoderInputs()) {
        test::StreamHarness harness;
        // One-byte blocks: every complete byte, also of a call that fails.
        const std::int32_t result = test::Compress(harness, example.input, example.codeSize, 1);
        const Bytes expected = harness.Output();
        std::mt19937 random(unsigned(example.codeSize));
        for (int split = 0; split < 8; ++split) {
            SCOPED_TRACE(testing::Message()
                         << example.name << ", codeSize " << example.codeSize << ", split " << split);
            // A first slice that the tiny or the small table can take or not, then slices of any length.
            std::vector<std::size_t> slices;
            std::size_t left = example.input.size();
            const std::size_t first = split % 4 == 0   ? random() % (kTinyTableInput + 1)
                                      : split % 4 == 2 ? random() % (kSmallTableInput + 1)
                                                       : left;
            for (std::size_t length = first; left > 0;
                 length = random() % (std::size_t(1) << (random() % 13))) {
                length = std::min(length, left);
                slices.push_back(length);
                left -= length;
            }
            const std::size_t blockSize = 1 + random() % 64;
            const LoopRun ahead = RunLoop<true>(example.input, example.codeSize, slices, blockSize);
            const LoopRun byByte = RunLoop<false>(example.input, example.codeSize, slices, blockSize);
            EXPECT_EQ(ahead.invalid, result == QarnCodecError);
            EXPECT_EQ(byByte.invalid, ahead.invalid);
            EXPECT_EQ(byByte.taken, ahead.taken);
            ASSERT_EQ(test::ToHex(ahead.stream), test::ToHex(expected));
            ASSERT_EQ(test::ToHex(byByte.stream), test::ToHex(expected));
        }
    }
}

}  // namespace
}  // namespace qarn::detail
