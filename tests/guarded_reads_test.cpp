// SPDX-License-Identifier: MIT
// Neither engine reads or writes outside its own blocks and the caller's
// memory: chunks, sources and destinations here end where an inaccessible page
// begins and chunks are read-only, so any stray access is a crash.
#include <gtest/gtest.h>

#include "qarn.h"
#include "testkit/guarded_memory.h"
#include "testkit/random_codes.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

using StreamingCall = int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

struct Outcome {
    std::int32_t result;
    Bytes output;
};

// Runs `call` on `input` through a guarded reader; the harness's recording
// writer takes the blocks.
Outcome RunGuarded(StreamingCall call, const Bytes& input, ChunkLengths lengths, int codeSize,
                   std::int32_t bufferSize) {
    struct Context {
        GuardedReader reader;
        StreamHarness sink;
    } context{GuardedReader(input, std::move(lengths)), {}};
    const QarnIo io{sizeof(QarnIo),
                    [](std::int32_t* length, const std::uint8_t** data, void* c) {
                        return GuardedReader::Read(length, data, &static_cast<Context*>(c)->reader);
                    },
                    [](std::int32_t length, const std::uint8_t* data, void* c) {
                        return StreamHarness::Write(length, data, &static_cast<Context*>(c)->sink);
                    },
                    &context, bufferSize};
    const QarnParams params{0, codeSize};
    const std::int32_t result = call(&io, &params);
    EXPECT_EQ(context.reader.CallsAfterEnd(), 0);
    return {result, context.sink.Output()};
}

// 1 MiB of random bits at every codeSize: rejected, or decoded, as when read
// from ordinary memory in one chunk.
TEST(GuardedReads, RandomBitsAreDecodedOrRejectedWithinTheirChunks) {
    const std::size_t mebibyte = 1 << 20;
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const Bytes bits = RandomBytes(mebibyte, unsigned(codeSize));
        StreamHarness plain;
        const std::int32_t expected = Decompress(plain, bits, codeSize, 1);
        for (const auto& lengths : {EvenLengths(mebibyte, 0), RandomLengths(mebibyte, 5000, 1)}) {
            const Outcome guarded = RunGuarded(QarnDecompressEx, bits, lengths, codeSize, 1);
            EXPECT_EQ(guarded.result, expected) << "codeSize " << codeSize;
            EXPECT_EQ(guarded.output, plain.Output()) << "codeSize " << codeSize;
        }
    }
}

// Streams that decode to the end, in chunks from one byte up.
TEST(GuardedReads, ValidStreamsDecodeWithinTheirChunks) {
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const CodedStream coded = RandomValidCodes(codeSize, 20000, 100 + unsigned(codeSize));
        for (const auto& lengths : {EvenLengths(coded.stream.size(), 0), EvenLengths(coded.stream.size(), 1),
                                    RandomLengths(coded.stream.size(), 20, 2)}) {
            const Outcome guarded = RunGuarded(QarnDecompressEx, coded.stream, lengths, codeSize, 1000);
            ASSERT_EQ(guarded.result, QarnOk) << "codeSize " << codeSize;
            ASSERT_EQ(guarded.output, coded.output) << "codeSize " << codeSize;
        }
    }
}

TEST(GuardedReads, CompressorReadsOnlyItsChunks) {
    struct Run {
        const Bytes& input;
        ChunkLengths lengths;
    };
    for (int codeSize : {2, 5, 8, 11}) {
        const Bytes input = RandomBytes(200000, unsigned(codeSize), codeSize < 8 ? 1u << codeSize : 256u);
        const Bytes head(input.begin(), input.begin() + 20000);
        for (const Run& run :
             {Run{input, EvenLengths(input.size(), 0)}, Run{input, RandomLengths(input.size(), 3000, 3)},
              Run{head, EvenLengths(head.size(), 1)}}) {
            const Outcome guarded = RunGuarded(QarnCompressEx, run.input, run.lengths, codeSize, 4096);
            ASSERT_EQ(guarded.result, QarnOk);
            ASSERT_EQ(guarded.output, CompressAll(run.input, codeSize));
        }
    }
}

// The memory calls read the source and write the destination in place: with
// both ending at a guard page and the source read-only, every capacity up to
// the whole result and beyond stays inside them.
TEST(GuardedReads, MemoryCallsStayInsideTheirBuffers) {
    const Bytes input = RandomBytes(3000, 4, 16);
    const Bytes stream = CompressAll(input);
    using MemoryCall =
        int32_t(QARN_CALL*)(int32_t, const uint8_t*, const QarnParams*, const int32_t*, uint8_t*);
    for (auto [call, source, result] : {std::tuple{MemoryCall(QarnCompress), &input, &stream},
                                        std::tuple{MemoryCall(QarnDecompress), &stream, &input}}) {
        GuardedArea sourceArea(source->size()), destinationArea(result->size() + 100);
        std::uint8_t* const sourceBytes = sourceArea.Expose(source->size());
        std::copy(source->begin(), source->end(), sourceBytes);
        sourceArea.Seal();
        for (std::size_t capacity = 1; capacity <= result->size() + 100; capacity += capacity < 64 ? 1 : 97) {
            SCOPED_TRACE(capacity);
            std::uint8_t* const destination = destinationArea.Expose(capacity);
            const std::int32_t capacityValue = std::int32_t(capacity);
            const QarnParams params{0, 8};
            const std::int32_t got =
                call(std::int32_t(source->size()), sourceBytes, &params, &capacityValue, destination);
            const std::size_t written = std::min(capacity, result->size());
            ASSERT_EQ(got, capacity >= result->size() ? QarnOk : QarnCodecError);
            ASSERT_TRUE(std::equal(destination, destination + written, result->begin()));
        }
    }
}

}  // namespace
}  // namespace qarn::test
