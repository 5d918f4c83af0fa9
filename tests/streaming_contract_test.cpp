// SPDX-License-Identifier: MIT
// What both streaming calls promise about their arguments and callbacks, each
// as one table over the two engines: unusable arguments are refused before
// anything happens, the records are read once at entry, a callback may call
// the library again, and an empty chunk delivers nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "qarn.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

using StreamingCall = int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

// An engine with an input of two dozen bytes and what it makes of it with codeSize 8.
struct Engine {
    const char* name;
    StreamingCall call;
    Bytes input;
    Bytes output;
    // Reader calls after the chunks: the compressor asks until the end of the
    // input, the decompressor stops at the end code.
    int readerCallsAfterTheInput;
};

const Engine& Compressor() {
    static const Engine engine{"Compressor", QarnCompressEx, WorkedText(), WorkedStream(), 1};
    return engine;
}
const Engine& Decompressor() {
    static const Engine engine{"Decompressor", QarnDecompressEx, WorkedStream(), WorkedText(), 0};
    return engine;
}
const Engine* const kEngines[] = {&Compressor(), &Decompressor()};

// The blocks of an undisturbed call.
std::vector<Bytes> PlainBlocks(const Engine& engine, std::int32_t bufferSize, std::size_t chunkSize) {
    StreamHarness harness;
    harness.Deliver(engine.input, EvenLengths(engine.input.size(), chunkSize));
    const QarnIo io = harness.Io(bufferSize);
    const QarnParams params{0, 8};
    EXPECT_EQ(engine.call(&io, &params), QarnOk);
    return harness.blocks;
}

struct ArgumentCase {
    const char* name;
    bool nullIo = false;
    bool nullParams = false;
    bool nullReader = false;
    bool nullWriter = false;
    std::int32_t bufferSize = 64;
    std::int32_t codeSize = 8;
    std::int32_t compressorResult = QarnInvalidArgument;
    std::int32_t decompressorResult = QarnInvalidArgument;
};

// Refused before any storage is taken and any callback is called; the
// decompressor looks only at the low 8 bits of codeSize.
TEST(StreamingCalls, RefuseUnusableArguments) {
    const ArgumentCase cases[] = {
        {.name = "Usable", .compressorResult = QarnOk, .decompressorResult = QarnOk},
        {.name = "NullIo", .nullIo = true},
        {.name = "NullParams", .nullParams = true},
        {.name = "NullReader", .nullReader = true},
        {.name = "NullWriter", .nullWriter = true},
        {.name = "BufferSize0", .bufferSize = 0},
        {.name = "BufferSizeMinus1", .bufferSize = -1},
        {.name = "BufferSizeMostNegative", .bufferSize = INT32_MIN},
        {.name = "CodeSizeMinus1", .codeSize = -1},
        {.name = "CodeSize0", .codeSize = 0},
        {.name = "CodeSize1", .codeSize = 1},
        {.name = "CodeSize12", .codeSize = 12},
        {.name = "CodeSize16", .codeSize = 16},
        {.name = "CodeSize255", .codeSize = 255},
        {.name = "CodeSize257", .codeSize = 256 + 1},
        {.name = "CodeSize8WithHighBits", .codeSize = 0x7700 | 8, .decompressorResult = QarnOk},
    };
    for (const Engine* engine : kEngines)
        for (const ArgumentCase& example : cases) {
            SCOPED_TRACE(testing::Message() << engine->name << ", " << example.name);
            StreamHarness harness;
            harness.Deliver({engine->input});
            QarnIo io = harness.Io(example.bufferSize);
            if (example.nullReader) io.read = nullptr;
            if (example.nullWriter) io.write = nullptr;
            const QarnParams params{0, example.codeSize};
            StorageProbe::Reset();
            const std::int32_t result =
                engine->call(example.nullIo ? nullptr : &io, example.nullParams ? nullptr : &params);
            EXPECT_EQ(result,
                      engine == &Compressor() ? example.compressorResult : example.decompressorResult);
            if (result == QarnOk) {
                EXPECT_EQ(harness.Output(), engine->output);
                continue;
            }
            EXPECT_EQ(harness.order, "");
            EXPECT_EQ(StorageProbe::Acquires(), 0);
        }
    StorageProbe::Reset();
}

// Reader and writer scribble over the caller's records at every call; the
// call goes on as it began, with the values it found at entry.
struct Scribbler {
    StreamHarness harness;
    QarnIo* io = nullptr;
    QarnParams* params = nullptr;

    static Scribbler& Of(void* context) {
        if (context == nullptr) std::abort();  // the engine passed the scribbled context
        return *static_cast<Scribbler*>(context);
    }
    void Scribble() const {
        *io = QarnIo{-1, nullptr, nullptr, nullptr, 1};
        params->reserved = ~params->reserved;
        params->codeSize = 2;
    }
    static std::int32_t QARN_CALL Read(std::int32_t* length, const std::uint8_t** data, void* context) {
        Scribbler& scribbler = Of(context);
        scribbler.Scribble();
        return StreamHarness::Read(length, data, &scribbler.harness);
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        Scribbler& scribbler = Of(context);
        scribbler.Scribble();
        return StreamHarness::Write(length, data, &scribbler.harness);
    }
};

TEST(StreamingCalls, RecordsAreReadOnceAtEntry) {
    for (const Engine* engine : kEngines) {
        SCOPED_TRACE(engine->name);
        Scribbler scribbler;
        // One-byte chunks and two-byte blocks: the callbacks take turns.
        scribbler.harness.Deliver(engine->input, EvenLengths(engine->input.size(), 1));
        QarnIo io{0, Scribbler::Read, Scribbler::Write, &scribbler, 2};
        QarnParams params{0xdeadbeef, 8};
        scribbler.io = &io;
        scribbler.params = &params;
        ASSERT_EQ(engine->call(&io, &params), QarnOk);
        EXPECT_EQ(scribbler.harness.blocks, PlainBlocks(*engine, 2, 1));
        EXPECT_NE(scribbler.harness.order.find("WR"), std::string::npos)
            << "the reader was called after a write";
    }
}

// A reader or a writer that runs all four calls on its own data each time it
// is called; neither the nested calls nor the one running them notice.
struct Nesting {
    StreamHarness harness;
    bool inReader = false;
    int nestedRuns = 0;
    int wrongRuns = 0;

    void RunNestedCalls() {
        ++nestedRuns;
        const QarnParams params{0, 8};
        const std::int32_t capacity = 64;
        Bytes stream(64), text(64);
        const bool right =
            CompressAll(WorkedText()) == WorkedStream() && DecompressAll(WorkedStream()) == WorkedText() &&
            QarnCompress(24, WorkedText().data(), &params, &capacity, stream.data()) == QarnOk &&
            QarnDecompress(64, stream.data(), &params, &capacity, text.data()) == QarnOk &&
            Bytes(stream.begin(), stream.begin() + 21) == WorkedStream() &&
            Bytes(text.begin(), text.begin() + 24) == WorkedText();
        wrongRuns += !right;
    }
    static std::int32_t QARN_CALL Read(std::int32_t* length, const std::uint8_t** data, void* context) {
        auto* nesting = static_cast<Nesting*>(context);
        if (nesting->inReader) nesting->RunNestedCalls();
        return StreamHarness::Read(length, data, &nesting->harness);
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* nesting = static_cast<Nesting*>(context);
        if (!nesting->inReader) nesting->RunNestedCalls();
        return StreamHarness::Write(length, data, &nesting->harness);
    }
};

TEST(StreamingCalls, CallbackMayCallTheLibraryItself) {
    for (const Engine* engine : kEngines)
        for (bool inReader : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << engine->name << ", nested calls in the " << (inReader ? "reader" : "writer"));
            Nesting nesting;
            nesting.inReader = inReader;
            nesting.harness.Deliver(engine->input, EvenLengths(engine->input.size(), 5));
            const QarnIo io{sizeof(QarnIo), Nesting::Read, Nesting::Write, &nesting, 4};
            const QarnParams params{0, 8};
            ASSERT_EQ(engine->call(&io, &params), QarnOk);
            EXPECT_EQ(nesting.harness.blocks, PlainBlocks(*engine, 4, 5));
            EXPECT_EQ(nesting.nestedRuns,
                      inReader ? nesting.harness.readerCalls : int(nesting.harness.blocks.size()));
            EXPECT_EQ(nesting.wrongRuns, 0);
        }
}

// A chunk of length 0, with a null pointer or not, delivers nothing and the
// reader is asked again. (Malformed chunks are rows of the reader fault sweeps.)
TEST(StreamingCalls, EmptyChunksAreSkipped) {
    for (const Engine* engine : kEngines) {
        SCOPED_TRACE(engine->name);
        const std::uint8_t* const input = engine->input.data();
        const std::int32_t length = std::int32_t(engine->input.size());
        StreamHarness harness;
        harness.answers = {{QarnReadChunk, 0, nullptr},
                           {QarnReadChunk, 3, input},
                           {QarnReadChunk, 0, input + 3},
                           {QarnReadChunk, 0, nullptr},
                           {QarnReadChunk, length - 3, input + 3}};
        const QarnIo io = harness.Io(64);
        const QarnParams params{0, 8};
        ASSERT_EQ(engine->call(&io, &params), QarnOk);
        EXPECT_EQ(harness.Output(), engine->output);
        EXPECT_EQ(harness.readerCalls, 5 + engine->readerCallsAfterTheInput);
    }
}

}  // namespace
}  // namespace qarn::test
