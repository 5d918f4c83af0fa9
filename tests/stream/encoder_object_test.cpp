// SPDX-License-Identifier: MIT
// QarnEncoder against QarnCompressEx: for every split of input and output,
// the same stream byte for byte and the same result; at every call that
// used all its input, every byte that QarnCompressEx with one-byte blocks
// would have handed over by then; the promises of qarn_stream.h on results,
// counts, refusals, Reset and storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../encoder_inputs.h"
#include "encoder_runs.h"
#include "qarn_stream.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// QarnCompressEx with one-byte blocks, fed the run's non-empty slices as
// chunks: its stream, its result, and how long the stream was before each
// reader call after the first.
struct Reference {
    std::int32_t result;
    Bytes stream;
    std::vector<std::size_t> lengthBeforeRead;
};

Reference ReferenceOf(const Bytes& input, int codeSize, const Split& split) {
    std::vector<Bytes> chunks;
    std::size_t at = 0;
    for (std::size_t length : split.slices) {
        if (length != 0)
            chunks.emplace_back(input.begin() + std::ptrdiff_t(at),
                                input.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    StreamHarness harness;
    harness.Deliver(chunks);
    const QarnIo io = harness.Io(1);
    const QarnParams params{0, codeSize};
    Reference reference{QarnCompressEx(&io, &params), harness.Output(), {}};
    std::size_t writes = 0, reads = 0;
    for (char call : harness.order) {
        if (call == 'W') ++writes;
        if (call == 'R' && ++reads > 1) reference.lengthBeforeRead.push_back(writes);
    }
    return reference;
}

void ExpectSameAsStreamingCall(QarnEncoder* encoder, const Bytes& input, int codeSize, const Split& split) {
    const ObjectRun run = RunObject(encoder, input, split);
    const Reference reference = ReferenceOf(input, codeSize, split);
    ASSERT_EQ(run.result, reference.result == QarnOk ? QarnOk : QarnCodecError);
    ASSERT_EQ(ToHex(run.stream), ToHex(reference.stream));
    if (run.result == QarnOk) {
        EXPECT_EQ(run.inputUsed, input.size());
    } else {
        // Stopped right before the byte that is no root.
        ASSERT_LT(run.inputUsed, input.size());
        EXPECT_GE(input[run.inputUsed], 1u << codeSize);
        EXPECT_TRUE(std::all_of(input.begin(), input.begin() + std::ptrdiff_t(run.inputUsed),
                                [&](std::uint8_t byte) { return byte < (1u << codeSize); }));
    }
    // Nothing held back: after each slice, what the streaming call had handed
    // over before it asked for the next chunk.
    for (std::size_t i = 0; i < run.lengthAfterSlice.size() && i < reference.lengthBeforeRead.size(); ++i)
        ASSERT_EQ(run.lengthAfterSlice[i], reference.lengthBeforeRead[i])
            << "after non-empty slice " << i + 1;
}

TEST(EncoderObject, EveryStreamOfEverySplitIsThatOfQarnCompressEx) {
    for (const EncoderInput& example : EncoderInputs()) {
        Encoder encoder(example.codeSize);
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << example.name << ", codeSize " << example.codeSize << ", split " << seed);
            const Split split = RandomSplit(example.input.size(), seed);
            ExpectSameAsStreamingCall(encoder.object, example.input, example.codeSize, split);
            ASSERT_EQ(QarnEncoderReset(encoder.object, example.codeSize), QarnOk);
        }
    }
}

TEST(EncoderObject, OneByteSlicesAndOneByteOfRoom) {
    const Bytes input = Words(5000, 3);
    Encoder encoder(8);
    const Split split{std::vector<std::size_t>(input.size(), 1), 0, true};  // capacities 0 and 1
    ExpectSameAsStreamingCall(encoder.object, input, 8, split);
}

// One encoder for a run of streams of every code size, each after a Reset;
// Reset also in the middle of a stream and after a failed one.
TEST(EncoderObject, StreamsBackToBackAcrossCodeSizes) {
    Encoder encoder(8);
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        const int codeSize = 2 + int(random() % 10);
        SCOPED_TRACE(testing::Message() << "round " << round << ", codeSize " << codeSize);
        ASSERT_EQ(QarnEncoderReset(encoder.object, codeSize), QarnOk);
        Bytes input = Words(random() % 9000, unsigned(round), 1u << std::min(codeSize, 8));
        if (codeSize < 8 && round % 5 == 0 && !input.empty()) input[random() % input.size()] = 0xff;
        if (round % 7 == 3) {
            // Half a stream, then abandoned.
            std::size_t used = 0, written = 0;
            Bytes output(64);
            QarnEncode(encoder.object, input.data(), input.size() / 2, &used, output.data(), output.size(),
                       &written, 0);
            ASSERT_EQ(QarnEncoderReset(encoder.object, codeSize), QarnOk);
        }
        ExpectSameAsStreamingCall(encoder.object, input, codeSize,
                                  RandomSplit(input.size(), unsigned(round)));
    }
}

TEST(EncoderObject, EndedAndFailedStreamsTakeNothingMore) {
    const std::uint8_t more[] = {1, 2, 3};
    Bytes output(64);
    std::size_t used = 99, written = 99;
    Encoder encoder(2);
    // Ended: QarnOk again, nothing used or written, whatever finish says.
    ASSERT_EQ(QarnEncode(encoder.object, nullptr, 0, &used, output.data(), output.size(), &written, 1),
              QarnOk);
    EXPECT_EQ(ToHex(Bytes(output.begin(), output.begin() + std::ptrdiff_t(written))), "2c");
    for (int finish : {0, 1}) {
        EXPECT_EQ(QarnEncode(encoder.object, more, 3, &used, output.data(), output.size(), &written, finish),
                  QarnOk);
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(written, 0u);
    }
    // Failed: QarnCodecError after the bytes before the one that is no root.
    ASSERT_EQ(QarnEncoderReset(encoder.object, 2), QarnOk);
    const std::uint8_t input[] = {0, 1, 2, 3, 0, 1, 9, 0};
    ASSERT_EQ(QarnEncode(encoder.object, input, 8, &used, output.data(), 0, &written, 0), QarnNeedOutput);
    EXPECT_EQ(used, 6u);
    ASSERT_EQ(QarnEncode(encoder.object, input + 6, 2, &used, output.data(), output.size(), &written, 0),
              QarnCodecError);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(ToHex(Bytes(output.begin(), output.begin() + std::ptrdiff_t(written))), "44 34");
    for (int finish : {0, 1}) {
        EXPECT_EQ(QarnEncode(encoder.object, more, 3, &used, output.data(), output.size(), &written, finish),
                  QarnCodecError);
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(written, 0u);
    }
    // Finished with output waiting: the rest comes without the input.
    ASSERT_EQ(QarnEncoderReset(encoder.object, 8), QarnOk);
    const Bytes text = WorkedText();
    ASSERT_EQ(QarnEncode(encoder.object, text.data(), text.size(), &used, output.data(), 5, &written, 1),
              QarnNeedOutput);
    EXPECT_EQ(used, text.size());
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(QarnEncode(encoder.object, text.data(), text.size(), &used, output.data() + 5, 59, &written, 0),
              QarnOk);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + 5 + std::ptrdiff_t(written)), WorkedStream());
}

TEST(EncoderObject, UnusableArgumentsAreRefused) {
    Encoder encoder(8);
    const std::uint8_t input[4] = {1, 2, 3, 4};
    std::uint8_t output[64];
    std::size_t used = 99, written = 99;
    struct Case {
        const char* name;
        QarnEncoder* encoder;
        const std::uint8_t* input;
        std::size_t inputLength;
        std::size_t* used;
        std::uint8_t* output;
        std::size_t capacity;
        std::size_t* written;
    };
    const Case cases[] = {
        {"NullEncoder", nullptr, input, 4, &used, output, 64, &written},
        {"NullInputUsed", encoder.object, input, 4, nullptr, output, 64, &written},
        {"NullOutputWritten", encoder.object, input, 4, &used, output, 64, nullptr},
        {"NullInputWithALength", encoder.object, nullptr, 1, &used, output, 64, &written},
        {"NullOutputWithACapacity", encoder.object, input, 4, &used, nullptr, 1, &written},
    };
    for (const Case& c : cases) {
        used = written = 99;
        EXPECT_EQ(QarnEncode(c.encoder, c.input, c.inputLength, c.used, c.output, c.capacity, c.written, 1),
                  QarnInvalidArgument)
            << c.name;
        if (c.used != nullptr) {
            EXPECT_EQ(used, 0u) << c.name;
        }
        if (c.written != nullptr) {
            EXPECT_EQ(written, 0u) << c.name;
        }
    }
    // Null with length 0 is an empty slice: the clear code's byte waits for room.
    EXPECT_EQ(QarnEncode(encoder.object, nullptr, 0, &used, nullptr, 0, &written, 0), QarnNeedOutput);
    EXPECT_EQ(QarnEncode(encoder.object, nullptr, 0, &used, output, 1, &written, 0), QarnNeedInput);
    EXPECT_EQ(QarnEncode(encoder.object, nullptr, 0, &used, nullptr, 0, &written, 0), QarnNeedInput);

    QarnEncoder* created = encoder.object;
    EXPECT_EQ(QarnEncoderCreate(8, nullptr), QarnInvalidArgument);
    for (std::int32_t codeSize : {-1, 0, 1, 12, 256 + 8}) {
        EXPECT_EQ(QarnEncoderCreate(codeSize, &created), QarnInvalidArgument) << codeSize;
        EXPECT_EQ(created, nullptr);
        created = encoder.object;
        EXPECT_EQ(QarnEncoderReset(encoder.object, codeSize), QarnInvalidArgument) << codeSize;
    }
    EXPECT_EQ(QarnEncoderReset(nullptr, 8), QarnInvalidArgument);
    QarnEncoderDestroy(nullptr);
    // The refused Resets left the stream as it was: it goes on at codeSize 8.
    ASSERT_EQ(
        QarnEncode(encoder.object, WorkedText().data(), WorkedText().size(), &used, output, 64, &written, 1),
        QarnOk);
    EXPECT_EQ(Bytes(output, output + written), Bytes(WorkedStream().begin() + 1, WorkedStream().end()));
}

TEST(EncoderObject, LevelIsSetBeforeTheStreamTakesInputAndKeptByReset) {
    Encoder encoder(8);
    EXPECT_EQ(QarnEncoderSetLevel(nullptr, 0), QarnInvalidArgument);
    for (std::int32_t level : {-1, 10, 100})
        EXPECT_EQ(QarnEncoderSetLevel(encoder.object, level), QarnInvalidArgument);
    for (std::int32_t level = 0; level <= 9; ++level)
        EXPECT_EQ(QarnEncoderSetLevel(encoder.object, level), QarnOk);
    std::size_t used = 0, written = 0;
    std::uint8_t output[8];
    // Output alone (the clear code) is not input.
    ASSERT_EQ(QarnEncode(encoder.object, nullptr, 0, &used, output, 8, &written, 0), QarnNeedInput);
    EXPECT_EQ(QarnEncoderSetLevel(encoder.object, 0), QarnOk);
    const std::uint8_t byte = 0x41;
    ASSERT_EQ(QarnEncode(encoder.object, &byte, 1, &used, output, 8, &written, 0), QarnNeedInput);
    EXPECT_EQ(QarnEncoderSetLevel(encoder.object, 9), QarnInvalidArgument);
    // Finished without input: the stream is complete, too late for a level.
    ASSERT_EQ(QarnEncoderReset(encoder.object, 8), QarnOk);
    ASSERT_EQ(QarnEncode(encoder.object, nullptr, 0, &used, output, 8, &written, 1), QarnOk);
    EXPECT_EQ(QarnEncoderSetLevel(encoder.object, 9), QarnInvalidArgument);

    // Reset keeps the level: the second stream is the first one's.
    const Bytes input = Words(200000, 6);
    ASSERT_EQ(QarnEncoderReset(encoder.object, 8), QarnOk);
    ASSERT_EQ(QarnEncoderSetLevel(encoder.object, 9), QarnOk);
    const Bytes levelNine = RunObject(encoder.object, input, RandomSplit(input.size(), 1)).stream;
    ASSERT_EQ(QarnEncoderReset(encoder.object, 8), QarnOk);
    EXPECT_EQ(RunObject(encoder.object, input, RandomSplit(input.size(), 2)).stream, levelNine);
    EXPECT_NE(levelNine, CompressAll(input));
}

// Create takes all the storage; streams at every level, Resets and every
// call after it take none, and Destroy gives it back.
TEST(EncoderObject, TakesStorageOnlyAtCreate) {
    std::vector<Bytes> inputs, streams;
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        inputs.push_back(Words(20000, unsigned(codeSize), 1u << std::min(codeSize, 8)));
        streams.push_back(CompressAll(inputs.back(), codeSize));
    }
    StorageProbe::Reset();
    QarnEncoder* encoder = nullptr;
    ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
    EXPECT_EQ(StorageProbe::Acquires(), 1);
    StorageProbe::Reset();
    for (int level : {0, 9})
        for (int codeSize = 2; codeSize <= 11; ++codeSize) {
            ASSERT_EQ(QarnEncoderReset(encoder, codeSize), QarnOk);
            ASSERT_EQ(QarnEncoderSetLevel(encoder, level), QarnOk);
            const Bytes& input = inputs[std::size_t(codeSize - 2)];
            const ObjectRun run = RunObject(encoder, input, RandomSplit(input.size(), unsigned(codeSize)));
            EXPECT_EQ(run.result, QarnOk);
            if (level == 0) {
                EXPECT_EQ(run.stream, streams[std::size_t(codeSize - 2)]) << codeSize;
            }
        }
    EXPECT_EQ(StorageProbe::Acquires(), 0);
    QarnEncoderDestroy(encoder);
    EXPECT_EQ(StorageProbe::Releases(), 1);

    std::uint8_t somewhere[8];
    StorageProbe::Reset();
    StorageProbe::FailAcquire(1);
    encoder = reinterpret_cast<QarnEncoder*>(somewhere);
    EXPECT_EQ(QarnEncoderCreate(8, &encoder), QarnNoMemory);
    EXPECT_EQ(encoder, nullptr);
    EXPECT_EQ(StorageProbe::Acquires(), 0);
    StorageProbe::Reset();
}

}  // namespace
}  // namespace qarn::test
