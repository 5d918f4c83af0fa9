// SPDX-License-Identifier: MIT
// QarnDecoder against QarnDecompressEx: the same bytes and the same end for
// every stream, however input and output are cut; where a stream ends in its
// input; what the object refuses; and that it never allocates after Create.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qarn.h"
#include "qarn_stream.h"
#include "testkit/bytes.h"
#include "testkit/random_codes.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"
#include "testkit/test_inputs.h"

namespace qarn::test {
namespace {

// Owns one QarnDecoder for the length of a test, so that an ASSERT that leaves early still gives
// it back. A failed creation is only recorded, and the tests go on with whatever pointer Create
// stored. Copying is deleted because two owners would destroy the same object twice.
struct Decoder {
    QarnDecoder* decoder = nullptr;
    explicit Decoder(int codeSize) { EXPECT_EQ(QarnDecoderCreate(codeSize, &decoder), QarnOk); }
    ~Decoder() { QarnDecoderDestroy(decoder); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// How a run cuts its input and output: each call's input length and output
// capacity are drawn from these.
struct Cutting {
    const char* name;
    std::size_t longestInput;   // 0: the rest of the stream at once
    std::size_t largestOutput;  // 0: room for everything
};
// A limit above 0 is the largest length drawn, not a fixed one: "one by one" mixes lengths of 0
// and 1, and "both small" gives 0 to 3 bytes of input with 0 to 5 bytes of room.
constexpr Cutting kCuttings[] = {
    {"whole", 0, 0},
    {"input bytes one by one", 1, 0},
    {"output bytes one by one", 0, 1},
    {"both small", 3, 5},
    {"pieces", 100, 300},
    {"large pieces", 70000, 300000},
};

// More than any stream here decodes to.
constexpr std::size_t kWholeOutput = 4 << 20;

// What one run of DecodeInPieces gathered. The tests check fault first, because a run with a fault
// stops where it is and its other fields describe an unfinished decode.
struct PiecesRun {
    std::int32_t result = QarnNeedInput;
    Bytes output;
    std::size_t used = 0;  // input bytes used in all
    std::string fault;     // a broken promise, if any
};

// Decodes `stream` from `offset` until the object answers QarnOk or
// QarnCodecError, or needs input that the stream no longer has. Capacities of
// 0 come up too.
PiecesRun DecodeInPieces(QarnDecoder* decoder, const Bytes& stream, std::size_t offset,
                         const Cutting& cutting, unsigned seed) {
    // A fixed seed gives the same cuts each time, so a failing run can be repeated.
    std::mt19937 random(seed);
    // A largest of 0 returns whole and draws no random number; otherwise the result lies between 0
    // and largest inclusive, so 3 gives random() % 4, which is 0, 1, 2 or 3.
    auto draw = [&](std::size_t largest, std::size_t whole) {
        return largest == 0 ? whole : std::size_t(random() % (largest + 1));
    };
    PiecesRun run;
    // Large enough for the biggest capacity drawn. Each call writes from its start again, which is
    // why the output is copied away before the next call.
    Bytes room(kWholeOutput);
    int idle = 0;
    for (;;) {
        const std::size_t left = stream.size() - offset - run.used;
        // Near the end the draw can exceed what is left, so it is cut down to left; without that
        // the decoder would be given bytes past the end of the stream.
        const std::size_t inputLength = std::min(left, draw(cutting.longestInput, left));
        const std::size_t capacity = draw(cutting.largestOutput, kWholeOutput);
        // Neither count starts at 0, so with the small cuttings a count that the call fails to set
        // shows up as more than it was given.
        std::size_t used = 99, written = 99;
        // An empty piece goes in as a null pointer, as does an empty room below. Both must be
        // accepted with a length of 0, while RefusesUnusableArguments covers null with a length.
        const std::uint8_t* input = inputLength != 0 ? stream.data() + offset + run.used : nullptr;
        run.result = QarnDecode(decoder, input, inputLength, &used, capacity != 0 ? room.data() : nullptr,
                                capacity, &written);
        if (used > inputLength || written > capacity) run.fault = "counted more than it was given";
        run.used += used;
        run.output.insert(run.output.end(), room.begin(), room.begin() + std::ptrdiff_t(written));
        // These two checks are what lets a caller loop: asking for input means that the whole
        // piece was used, asking for output means that the whole room was filled. So a call with
        // both input and room always moves at least one byte.
        if (run.result == QarnNeedInput && used != inputLength) run.fault = "needs input with input left";
        if (run.result == QarnNeedOutput && written != capacity) run.fault = "needs output with room left";
        if (!run.fault.empty() || run.result == QarnOk || run.result == QarnCodecError) return run;
        if (run.result != QarnNeedInput && run.result != QarnNeedOutput) {
            run.fault = "result " + std::to_string(run.result);
            return run;
        }
        // Only a request for input ends the run here. A request for output with the stream used up
        // goes round again with no input, because decoded bytes are still waiting. An empty stream
        // stops here once the decoder asks for input, with nothing used.
        if (run.result == QarnNeedInput && offset + run.used == stream.size()) return run;  // cut short
        idle = used == 0 && written == 0 && inputLength != 0 && capacity != 0 ? idle + 1 : 0;
        if (idle > 3) {
            run.fault = "no progress";
            return run;
        }
    }
}

// QarnDecompressEx's answer for the stream, every byte handed over at once.
struct Reference {
    std::int32_t result;
    Bytes output;
};
Reference DecompressEx(const Bytes& stream, int codeSize) {
    // The callbacks capture nothing, so that they convert to plain function pointers; whatever
    // they need reaches them through io.context. It lives on this stack frame, which outlasts the
    // call.
    struct Context {
        const Bytes* stream;
        bool read;
        Bytes output;
    } context{&stream, false, {}};
    QarnIo io{};
    io.read = [](std::int32_t* length, const std::uint8_t** data, void* opaque) -> std::int32_t {
        auto* c = static_cast<Context*>(opaque);
        // The stream goes over as a single chunk and the second request gets the end. An empty
        // stream reports the end at once instead of handing over a chunk of length 0.
        if (c->read || c->stream->empty()) return QarnReadEnd;
        c->read = true;
        *length = std::int32_t(c->stream->size());
        *data = c->stream->data();
        return QarnReadChunk;
    };
    // Appends, since the output may come in many pieces, and copies the bytes before returning, so
    // nothing depends on the engine's buffer later.
    io.write = [](std::int32_t length, const std::uint8_t* data, void* opaque) -> std::int32_t {
        static_cast<Context*>(opaque)->output.insert(static_cast<Context*>(opaque)->output.end(), data,
                                                     data + length);
        return QarnWriteAccepted;
    };
    io.context = &context;
    io.bufferSize = 1;
    const QarnParams params{0, codeSize};
    const std::int32_t result = QarnDecompressEx(&io, &params);
    return {result, std::move(context.output)};
}

struct StreamCase {
    std::string name;
    int codeSize;
    Bytes stream;
    // False for streams with altered or random bytes: an end code may turn up anywhere in them, so
    // a run may rightly end with QarnOk before using everything.
    bool endsAtItsEnd = true;  // nothing follows the end code, if it has one
};

std::vector<StreamCase> Streams() {
    std::vector<StreamCase> cases;
    // Covers each code size that the decoder accepts, 2 to 11; 1 and 12 are refused further down.
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const std::string size = std::to_string(codeSize);
        const CodedStream coded = RandomValidCodes(codeSize, 9000, unsigned(codeSize));
        cases.push_back({"valid codes " + size, codeSize, coded.stream});
        cases.push_back(
            {"truncated " + size, codeSize, Bytes(coded.stream.begin(), coded.stream.begin() + 777)});
        // The same codes with one byte changed: invalid or valid, whatever comes out.
        Bytes changed = coded.stream;
        // XOR with a value other than 0 always changes the byte. The two thirds of the stream
        // before and after it stay as they were, so decoding starts out valid and can go wrong
        // midway.
        changed[changed.size() / 3] ^= 0x5a;
        cases.push_back({"changed " + size, codeSize, changed, false});
        // Above 8 bits only the random codes are used, as the input of the compressor is made of
        // bytes.
        if (codeSize <= 8) {
            // The number of values that fit the code size: 4 for 2 bits, 256 for 8. The encoder
            // refuses a value that needs more bits.
            const unsigned limit = 1u << codeSize;
            cases.push_back({"words " + size, codeSize, CompressAll(Words(200000, 3, limit), codeSize)});
        }
    }
    cases.push_back({"random bytes as a stream", 8, RandomBytes(5000, 4), false});
    // Decodes to 3 MiB, which stays below the 4 MiB of kWholeOutput.
    cases.push_back({"long run", 8, CompressAll(Bytes(3 << 20, 'x'))});
    cases.push_back({"empty", 8, {}});
    cases.push_back({"end code alone", 8, FromHex("01 01")});
    cases.push_back({"narrow end code on a byte boundary", 2, FromHex("04 02 02 13 21 51")});
    return cases;
}

TEST(DecoderObject, GivesWhatQarnDecompressExGivesHoweverItIsCut) {
    const std::vector<StreamCase> cases = Streams();
    // One decoder serves all cases and cuttings, so each run also shows that a reset clears what
    // the last one left: another code size, a stream broken off in the middle, or a failure.
    Decoder reused(8);
    unsigned seed = 1;
    for (const StreamCase& example : cases) {
        const Reference reference = DecompressEx(example.stream, example.codeSize);
        for (const Cutting& cutting : kCuttings) {
            SCOPED_TRACE(example.name + ", " + cutting.name);
            ASSERT_EQ(QarnDecoderReset(reused.decoder, example.codeSize), QarnOk);
            const PiecesRun run = DecodeInPieces(reused.decoder, example.stream, 0, cutting, seed++);
            ASSERT_EQ(run.fault, "");
            // Compared for failing streams too: the bytes decoded before the failure must be the
            // same, not just the result.
            ASSERT_EQ(run.output, reference.output);
            // The two interfaces answer differently for a stream without an end: the object can
            // only ask for more input, while QarnDecompressEx is told that the input is over. So
            // the results are matched by kind, not compared directly.
            if (reference.result == QarnCodecError) {
                EXPECT_EQ(run.result, QarnCodecError);
            } else if (run.result == QarnOk) {
                if (example.endsAtItsEnd) {
                    EXPECT_EQ(run.used, example.stream.size());
                }
            } else {
                // Cut short: all input used, the stream goes on.
                EXPECT_EQ(run.result, QarnNeedInput);
                EXPECT_EQ(run.used, example.stream.size());
            }
        }
    }
}

// Streams of every code size back to back, each found where the one before
// ended, the decoder reset between them; the first ends with an end code
// written one bit narrower than it is read, on a byte boundary, and the next
// stream's first bit is 1.
TEST(DecoderObject, FindsStreamsBackToBackByWhatItUsed) {
    struct Part {
        int codeSize;
        Bytes stream, output;
    };
    std::vector<Part> parts = {{2, FromHex("04 02 02 13 21 51"), FromHex("00 00 01 00 02 00 03 01 01 02 01")},
                               {2, FromHex("29"), FromHex("01")}};
    // Adds two streams for each size: random codes at that size, and compressed words at that size
    // or at 8 for the larger ones.
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const CodedStream coded =
            RandomValidCodes(codeSize, 500 + 97 * unsigned(codeSize), unsigned(codeSize));
        parts.push_back({codeSize, coded.stream, coded.output});
        const Bytes words = Words(3000, unsigned(codeSize), codeSize < 8 ? 1u << codeSize : 256);
        parts.push_back(
            {codeSize < 8 ? codeSize : 8, CompressAll(words, codeSize < 8 ? codeSize : 8), words});
    }
    Bytes all;
    // Nothing marks where one stream stops; the used count is the only way to find the next.
    for (const Part& part : parts) all.insert(all.end(), part.stream.begin(), part.stream.end());

    for (const Cutting& cutting : kCuttings) {
        SCOPED_TRACE(cutting.name);
        Decoder decoder(parts[0].codeSize);
        std::size_t offset = 0;
        for (std::size_t n = 0; n < parts.size(); ++n) {
            SCOPED_TRACE("stream " + std::to_string(n));
            ASSERT_EQ(QarnDecoderReset(decoder.decoder, parts[n].codeSize), QarnOk);
            // The decoder is given bytes from the following streams as well, with "whole" the
            // entire rest, and must not count them as used.
            const PiecesRun run = DecodeInPieces(decoder.decoder, all, offset, cutting, unsigned(n));
            ASSERT_EQ(run.fault, "");
            ASSERT_EQ(run.result, QarnOk);
            ASSERT_EQ(run.output, parts[n].output);
            // Has to be exact: one byte too many or too few would start the next decode in the
            // wrong place.
            ASSERT_EQ(run.used, parts[n].stream.size());
            offset += run.used;
        }
        EXPECT_EQ(offset, all.size());
    }
}

TEST(DecoderObject, AnswersTheSameAfterTheEndOrAFailureUntilReset) {
    Decoder decoder(8);
    const Bytes stream = FromHex("00 83 04 04 ff ff");  // 41, then bytes after the end code
    std::uint8_t out[8];
    std::size_t used = 0, written = 0;
    ASSERT_EQ(QarnDecode(decoder.decoder, stream.data(), stream.size(), &used, out, sizeof out, &written),
              QarnOk);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(written, 1u);
    // Offers the two bytes left over. A finished decoder repeats QarnOk and takes nothing, so a
    // caller can't start the next stream by simply going on.
    EXPECT_EQ(QarnDecode(decoder.decoder, stream.data() + 4, 2, &used, out, sizeof out, &written), QarnOk);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(written, 0u);

    // Clear, 65, then 260: above the next free code.
    ASSERT_EQ(QarnDecoderReset(decoder.decoder, 8), QarnOk);
    const Bytes invalid = FromHex("00 83 10 0c 08");
    // The 41 before the invalid code waits for room; then the failure, for good.
    EXPECT_EQ(QarnDecode(decoder.decoder, invalid.data(), invalid.size(), &used, nullptr, 0, &written),
              QarnNeedOutput);
    // No input is given, so both the waiting byte and the failure come from what the decoder kept.
    // They arrive in the same call: a caller must take the written bytes even when the result is
    // an error.
    EXPECT_EQ(QarnDecode(decoder.decoder, nullptr, 0, &used, out, sizeof out, &written), QarnCodecError);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(out[0], 0x41);
    // The stream itself is valid; it is refused only because the failure lasts until a reset.
    EXPECT_EQ(QarnDecode(decoder.decoder, stream.data(), stream.size(), &used, out, sizeof out, &written),
              QarnCodecError);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(written, 0u);

    ASSERT_EQ(QarnDecoderReset(decoder.decoder, 8), QarnOk);
    EXPECT_EQ(QarnDecode(decoder.decoder, stream.data(), stream.size(), &used, out, sizeof out, &written),
              QarnOk);
    EXPECT_EQ(written, 1u);
}

TEST(DecoderObject, RefusesUnusableArguments) {
    // Any value but null will do: it is compared and never followed, and finding null afterwards
    // shows that the refused Create stored it.
    QarnDecoder* decoder = reinterpret_cast<QarnDecoder*>(1);
    EXPECT_EQ(QarnDecoderCreate(8, nullptr), QarnInvalidArgument);
    // Values on both sides of 2 to 11. 264 is 256 + 8, so it would pass for 8 if the code size
    // were cut to one byte before the check.
    for (int codeSize : {-1, 0, 1, 12, 264}) {
        EXPECT_EQ(QarnDecoderCreate(codeSize, &decoder), QarnInvalidArgument) << codeSize;
        EXPECT_EQ(decoder, nullptr);
    }
    Decoder made(8);
    EXPECT_EQ(QarnDecoderReset(nullptr, 8), QarnInvalidArgument);
    EXPECT_EQ(QarnDecoderReset(made.decoder, 1), QarnInvalidArgument);
    EXPECT_EQ(QarnDecoderReset(made.decoder, 264), QarnInvalidArgument);

    const Bytes stream = FromHex("00 83 04 04");
    std::uint8_t out[4];
    // One row for each broken argument, the others being usable, so a refusal can have only one
    // cause. The two flags choose between the address of a count and null.
    struct Case {
        const char* name;
        QarnDecoder* decoder;
        const std::uint8_t* input;
        std::size_t inputLength;
        bool countUsed;
        std::uint8_t* output;
        std::size_t capacity;
        bool countWritten;
    };
    const Case cases[] = {
        {"no decoder", nullptr, stream.data(), 4, true, out, 4, true},
        {"no input count", made.decoder, stream.data(), 4, false, out, 4, true},
        {"no output count", made.decoder, stream.data(), 4, true, out, 4, false},
        {"null input with a length", made.decoder, nullptr, 4, true, out, 4, true},
        {"null output with a capacity", made.decoder, stream.data(), 4, true, nullptr, 4, true},
    };
    for (const Case& c : cases) {
        // Starting at 9 tells a count that was set to 0 from one that was never touched.
        std::size_t used = 9, written = 9;
        EXPECT_EQ(QarnDecode(c.decoder, c.input, c.inputLength, c.countUsed ? &used : nullptr, c.output,
                             c.capacity, c.countWritten ? &written : nullptr),
                  QarnInvalidArgument)
            << c.name;
        // A refused call still clears each count it was given, even when the other one is missing;
        // a count that was not passed keeps its 9.
        EXPECT_EQ(used, c.countUsed ? 0u : 9u) << c.name;
        EXPECT_EQ(written, c.countWritten ? 0u : 9u) << c.name;
    }
    // Refusals changed nothing: the stream still decodes.
    std::size_t used = 0, written = 0;
    EXPECT_EQ(QarnDecode(made.decoder, stream.data(), 4, &used, out, 4, &written), QarnOk);
    EXPECT_EQ(written, 1u);
}

TEST(DecoderObject, TakesAllItsStorageAtCreate) {
    const Bytes longRun = CompressAll(Bytes(1 << 20, 'x'));
    const Bytes text = CompressAll(Words(300000, 5));
    Bytes out(1 << 20);
    // Comes after the compressing above, so that the storage taken there is not counted.
    StorageProbe::Reset();
    QarnDecoder* decoder = nullptr;
    ASSERT_EQ(QarnDecoderCreate(8, &decoder), QarnOk);
    EXPECT_EQ(StorageProbe::Acquires(), 1);
    // Created for 8 but reset to 11 as well, so Create must already take enough for the largest
    // size.
    for (int codeSize : {8, 2, 11, 8}) {
        for (const Bytes* stream : {&longRun, &text}) {
            ASSERT_EQ(QarnDecoderReset(decoder, codeSize), QarnOk);
            std::size_t used = 0, written = 0;
            const std::int32_t result =
                QarnDecode(decoder, stream->data(), stream->size(), &used, out.data(), out.size(), &written);
            // Both streams were written at code size 8, so at 2 and 11 they are just arbitrary
            // codes. Only the kind of answer is checked there, as the point is the storage count.
            EXPECT_TRUE(result == QarnOk || result == QarnCodecError || result == QarnNeedOutput) << result;
        }
    }
    EXPECT_EQ(StorageProbe::Acquires(), 1);
    QarnDecoderDestroy(decoder);
    QarnDecoderDestroy(nullptr);
    // One release for the two calls: destroying null is allowed and gives nothing back.
    EXPECT_EQ(StorageProbe::Releases(), 1);

    StorageProbe::Reset();
    // Makes the first acquire fail, and Create makes only that one, so it has to report
    // QarnNoMemory and leave a null pointer.
    StorageProbe::FailAcquire(1);
    decoder = reinterpret_cast<QarnDecoder*>(1);
    EXPECT_EQ(QarnDecoderCreate(8, &decoder), QarnNoMemory);
    EXPECT_EQ(decoder, nullptr);
    StorageProbe::Reset();
}

}  // namespace
}  // namespace qarn::test
