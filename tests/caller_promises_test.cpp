// SPDX-License-Identifier: MIT
// What a caller may rely on beyond the results, as qarn.h states it: the
// writer may come first, empty chunks are asked for again without limit, a
// call needs little stack and nests as deep as the stack allows, and the end
// code keeps the width of the code before it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "qarn.h"
#include "qarn_stream.h"
#include "testkit/gif_writer.h"
#include "testkit/giflib_reader.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QARN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QARN_TEST_SANITIZED 1
#endif
#endif

namespace qarn::test {
namespace {

using Engine = std::int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

TEST(CallerPromises, WriterMayBeCalledBeforeTheReader) {
    // With 1-byte blocks the 9-bit clear code fills a block before any input is asked for.
    StreamHarness harness;
    ASSERT_EQ(Compress(harness, FromHex("41"), 8, 1), QarnOk);
    EXPECT_EQ(harness.order.substr(0, 2), "WR");
    EXPECT_EQ(ToHex(harness.Output()), "00 83 04 04");
}

// Both callbacks of a call as callables.
struct Callbacks {
    std::function<std::int32_t(std::int32_t*, const std::uint8_t**)> read;
    std::function<std::int32_t(std::int32_t, const std::uint8_t*)> write;

    QarnIo Io(std::int32_t bufferSize) { return {sizeof(QarnIo), Read, Write, this, bufferSize}; }
    static std::int32_t QARN_CALL Read(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                       void* context) {
        return static_cast<Callbacks*>(context)->read(chunkLength, chunkData);
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        return static_cast<Callbacks*>(context)->write(length, data);
    }
};

// A reader of `bytes` as one chunk after `empties` empty ones, then the end of input.
auto ChunkAfterEmpties(const Bytes& bytes, long empties, long& calls) {
    return [&bytes, empties, &calls](std::int32_t* chunkLength, const std::uint8_t** chunkData) {
        const long call = calls++;
        if (call > empties) return std::int32_t(QarnReadEnd);
        *chunkLength = call < empties ? 0 : std::int32_t(bytes.size());
        *chunkData = bytes.data();
        return std::int32_t(QarnReadChunk);
    };
}

auto AppendTo(Bytes& output) {
    return [&output](std::int32_t length, const std::uint8_t* data) {
        output.insert(output.end(), data, data + length);
        return std::int32_t(QarnWriteAccepted);
    };
}

TEST(CallerPromises, EmptyChunksAreAskedForAgainWithoutLimit) {
    // So a reader that never stops handing out empty chunks keeps the call going for ever.
    const Bytes text = FromHex("41"), stream = FromHex("00 83 04 04");
    // The decompressor stops at the end code, the compressor at the end of input.
    for (auto [engine, input, expected, lastCalls] :
         {std::tuple<Engine, Bytes, Bytes, long>{QarnCompressEx, text, stream, 2},
          std::tuple<Engine, Bytes, Bytes, long>{QarnDecompressEx, stream, text, 1}}) {
        constexpr long kEmpties = 200000;
        long calls = 0;
        Bytes output;
        Callbacks callbacks{ChunkAfterEmpties(input, kEmpties, calls), AppendTo(output)};
        const QarnIo io = callbacks.Io(64);
        const QarnParams params{0, 8};
        EXPECT_EQ(engine(&io, &params), QarnOk);
        EXPECT_EQ(output, expected);
        EXPECT_EQ(calls, kEmpties + lastCalls);
    }
}

// Runs `work` on a thread whose stack is `bytes` of memory filled with a
// pattern, and returns how many bytes of it were touched.
std::size_t StackUsedBy(std::size_t bytes, const std::function<void()>& work) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) / page * page;
    void* stack = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(stack, MAP_FAILED);
    if (stack == MAP_FAILED) return bytes;
    std::memset(stack, 0xA5, bytes);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    EXPECT_EQ(pthread_attr_setstack(&attributes, stack, bytes), 0);
    pthread_t thread;
    auto run = [](void* job) -> void* {
        (*static_cast<const std::function<void()>*>(job))();
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // The stack grows down: the untouched bytes are at its low end.
    const auto* low = static_cast<const std::uint8_t*>(stack);
    const std::size_t untouched =
        std::size_t(std::find_if(low, low + bytes, [](std::uint8_t b) { return b != 0xA5; }) - low);
    munmap(stack, bytes);
    return bytes - untouched;
}

// Callbacks that use next to no stack of their own: the whole input as one
// chunk, and blocks copied into a buffer of fixed size.
struct Plain {
    const std::uint8_t* input;
    std::int32_t inputLength;
    bool given = false;
    std::uint8_t* output;
    std::size_t capacity;
    std::size_t length = 0;

    static std::int32_t QARN_CALL Read(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                       void* context) {
        auto* self = static_cast<Plain*>(context);
        if (self->given) return QarnReadEnd;
        self->given = true;
        *chunkLength = self->inputLength;
        *chunkData = self->input;
        return QarnReadChunk;
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* self = static_cast<Plain*>(context);
        if (std::size_t(length) > self->capacity - self->length) return QarnWriteRefused;
        std::memcpy(self->output + self->length, data, std::size_t(length));
        self->length += std::size_t(length);
        return QarnWriteAccepted;
    }
};

std::int32_t RunPlain(Engine engine, const Bytes& input, Bytes& output, std::int32_t bufferSize,
                      std::size_t& length) {
    Plain plain{input.data(), std::int32_t(input.size()), false, output.data(), output.size()};
    const QarnIo io{sizeof(QarnIo), Plain::Read, Plain::Write, &plain, bufferSize};
    const QarnParams params{0, 8};
    const std::int32_t result = engine(&io, &params);
    length = plain.length;
    return result;
}

TEST(CallerPromises, EveryCallRunsOnASmallStack) {
    const Bytes text = RandomBytes(1 << 16, 7, 16);
    const Bytes stream = CompressAll(text);
    Bytes output(QARN_COMPRESS_BOUND(text.size()));
    const QarnParams params{0, 8};
    const std::int32_t capacity = std::int32_t(output.size());
    std::size_t length = 0;
    QarnEncoder* encoder = nullptr;
    ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
    struct Case {
        const char* name;
        std::function<std::int32_t()> call;
        const Bytes& expected;
    };
    const Case cases[] = {
        {"QarnCompressEx", [&] { return RunPlain(QarnCompressEx, text, output, 4096, length); }, stream},
        // One-byte blocks: a string handed over across many writer calls.
        {"QarnDecompressEx", [&] { return RunPlain(QarnDecompressEx, stream, output, 1, length); }, text},
        {"QarnCompress",
         [&] {
             length = stream.size();
             return QarnCompress(std::int32_t(text.size()), text.data(), &params, &capacity, output.data());
         },
         stream},
        {"QarnDecompress",
         [&] {
             length = text.size();
             return QarnDecompress(std::int32_t(stream.size()), stream.data(), &params, &capacity,
                                   output.data());
         },
         text},
        // qarn_stream.h makes the same promise for its objects.
        {"QarnEncode",
         [&] {
             std::size_t used = 0;
             const std::int32_t reset = QarnEncoderReset(encoder, 8);
             const std::int32_t result = QarnEncode(encoder, text.data(), text.size(), &used, output.data(),
                                                    output.size(), &length, 1);
             return reset == QarnOk ? result : reset;
         },
         stream},
    };
#ifdef QARN_TEST_SANITIZED
    // Sanitizers put frames and red zones of their own on the stack.
    const std::size_t stackSize = 1 << 20;
#else
    const std::size_t stackSize = std::max<std::size_t>(16384, std::size_t(sysconf(_SC_THREAD_STACK_MIN)));
#endif
    // What the thread's start and the call's frame around the library take.
    const std::size_t start = StackUsedBy(stackSize, [] {});
    for (const Case& c : cases) {
        // Once before it is measured: the first call of a C library function
        // binds it on the calling thread's stack, in the dynamic linker.
        c.call();
        std::int32_t result = -1;
        // Saturated: where a call needs less than the empty function's frame
        // (aarch64 under qemu), the difference is no use, and a size_t would wrap.
        const std::size_t total = StackUsedBy(stackSize, [&] { result = c.call(); });
        const std::size_t used = total > start ? total - start : 0;
        RecordProperty(std::string(c.name) + "_stack_bytes", std::to_string(used));
        EXPECT_EQ(result, QarnOk) << c.name;
        EXPECT_TRUE(length == c.expected.size() &&
                    std::equal(c.expected.begin(), c.expected.end(), output.begin()))
            << c.name;
#ifndef QARN_TEST_SANITIZED
        // qarn.h promises at most 2 KiB of stack to a call besides its callbacks'.
        EXPECT_LE(used, 2048u) << c.name << " took this many bytes of stack";
#endif
    }
    QarnEncoderDestroy(encoder);
}

// Compresses `input` with a writer that compresses each block it is handed
// with a call of its own, `depth` levels down, and returns the innermost output.
std::int32_t CompressNested(const Bytes& input, int depth, Bytes& output) {
    long calls = 0;
    Callbacks callbacks{ChunkAfterEmpties(input, 0, calls), AppendTo(output)};
    if (depth > 0) {
        callbacks.write = [&](std::int32_t length, const std::uint8_t* data) {
            const Bytes block(data, data + length);
            const bool ok = CompressNested(block, depth - 1, output) == QarnOk;
            return std::int32_t(ok ? QarnWriteAccepted : QarnWriteRefused);
        };
    }
    const QarnIo io = callbacks.Io(1 << 16);
    const QarnParams params{0, 8};
    return QarnCompressEx(&io, &params);
}

TEST(CallerPromises, NestedCallsGoAsDeepAsTheStackAllows) {
    // Each level compresses the stream of the level above; the library sets no limit of its own.
    constexpr int kDepth = 64;
    Bytes expected = FromHex("41");
    for (int level = 0; level <= kDepth; ++level) expected = CompressAll(expected);
    StorageProbe::Reset();
    Bytes output;
    EXPECT_EQ(CompressNested(FromHex("41"), kDepth, output), QarnOk);
    EXPECT_EQ(output, expected);
    EXPECT_GT(StorageProbe::Acquires(), kDepth);
    EXPECT_EQ(StorageProbe::Releases(), StorageProbe::Acquires());
}

TEST(CallerPromises, AbandonedCallsGiveAllTheirStorageBack) {
    // The ways to leave a call early that qarn.h gives in place of longjmp and exceptions.
    const Bytes text = RandomBytes(4096, 3, 16);
    const Bytes stream = CompressAll(text);
    struct Case {
        const char* name;
        bool compress;
        int refuseCall;          // 0: the writer accepts everything
        std::int32_t endStatus;  // after the first chunk
        std::int32_t result;
        char lastCallback;
    };
    const Case cases[] = {
        {"compressor, block refused", true, 2, QarnReadEnd, QarnCodecError, 'W'},
        {"compressor, read failed", true, 0, QarnReadFailed, QarnInputFailed, 'R'},
        {"decompressor, block refused", false, 2, QarnReadEnd, QarnCodecError, 'W'},
        // The end of the input: what is decoded still goes out.
        {"decompressor, read failed", false, 0, QarnReadFailed, QarnOk, 'W'},
    };
    for (const Case& c : cases) {
        StorageProbe::Reset();
        StreamHarness harness;
        harness.refuseCall = c.refuseCall;
        harness.endStatus = c.endStatus;
        const Bytes& input = c.compress ? text : stream;
        harness.Deliver({Bytes(input.begin(), input.begin() + 1000)});
        const QarnIo io = harness.Io(64);
        const QarnParams params{0, 8};
        EXPECT_EQ((c.compress ? QarnCompressEx : QarnDecompressEx)(&io, &params), c.result) << c.name;
        EXPECT_EQ(harness.order.back(), c.lastCallback) << c.name << ": " << harness.order;
        EXPECT_EQ(harness.readerCalls, c.endStatus == QarnReadEnd ? 1 : 2) << c.name;
        EXPECT_EQ(StorageProbe::Releases(), StorageProbe::Acquires()) << c.name;
    }
}

TEST(CallerPromises, EndCodeHasTheWidthOfTheCodeBeforeIt) {
    // The last addition makes the next code 5 bits wide, but the end code is
    // written with 4 and the stream ends on a byte boundary: readers that widen
    // first want one more bit. One zero byte after the stream gives it to them
    // and changes nothing for this decoder or for GIF decoders.
    const Bytes data = FromHex("00 00 01 00 02 00 03 01 01 02 01");
    const Bytes stream = CompressAll(data, 2);
    ASSERT_EQ(ToHex(stream), "04 02 02 13 21 51");
    Bytes padded = stream;
    padded.push_back(0);
    for (const Bytes& candidate : {stream, padded}) {
        StreamHarness harness;
        EXPECT_EQ(Decompress(harness, candidate, 2, 64), QarnOk);
        EXPECT_EQ(harness.Output(), data);
        if (!GiflibPresent()) continue;
        const GiflibReading reading = ReadWithGiflib(WriteGif({{int(data.size()), 1, 2, candidate}}));
        ASSERT_EQ(reading.frames.size(), 1u) << reading.error;
        EXPECT_EQ(reading.frames[0].indices, data);
    }
}

}  // namespace
}  // namespace qarn::test
