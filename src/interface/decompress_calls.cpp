// SPDX-License-Identifier: MIT
// QarnDecompressEx and QarnDecompress: the decoder's step driven by the
// reader and writer callbacks, and over the caller's two buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../decompress/decoder.h"
#include "../decompress/decoder_storage.h"
#include "chunk_reader.h"
#include "memory_arguments.h"
#include "qarn.h"
#include "stream_arguments.h"

namespace qarn::detail {
namespace {

// A window of at least this many bytes, so that strings outlive small blocks
// and large streams seldom start the window over: it costs little more than
// its address, as only what the output reaches is ever touched.
constexpr std::size_t kStreamingWindow = 256 * 1024;

// A destination of at most this many bytes is decoded through a window of
// whole blocks and copied once; a larger one straight into place, which
// costs a first pass over the codes but no storage that grows with it.
constexpr std::int32_t kLargestWindowedDestination = 64 * 1024;

bool HandOver(const QarnIo& io, const std::uint8_t* block, std::size_t length) {
    return io.write(std::int32_t(length), block, io.context) == QarnWriteAccepted;
}

// The stream's end, or the input's: the filled part of the block goes on.
std::int32_t Finish(const QarnIo& io, const DecoderCore& core, const OutputWindow& window) {
    const std::size_t filled = window.FilledPart(core.state);
    if (filled != 0 && !HandOver(io, window.Block(core.state), filled)) return QarnCodecError;
    return QarnOk;
}

std::int32_t DecodeWithCallbacks(const QarnIo& io, DecoderCore& core, OutputWindow& window) {
    InputSlice input = SliceOf(nullptr, 0);
    for (;;) {
        switch (DecodeIntoWindow(core, input, window)) {
            case Step::kNeedInput: {
                const std::uint8_t* begin = nullptr;
                const std::uint8_t* end = nullptr;
                if (ReadNextChunk(io, begin, end) != QarnReadChunk) return Finish(io, core, window);
                input = {begin, begin, end};
                break;
            }
            case Step::kOutputFull:
                // A long string may complete several small blocks.
                do {
                    if (!HandOver(io, window.Block(core.state), window.BlockSize())) return QarnCodecError;
                    window.NextBlock(core);
                } while (OutputWindow::BlockComplete(core.state));
                break;
            case Step::kEnd:
                return Finish(io, core, window);
            case Step::kInvalid:
                return QarnCodecError;
        }
    }
}

// A small destination: the first block is the destination, whole; any
// output after it does not fit.
std::int32_t DecodeThroughWindow(DecoderCore& core, OutputWindow& window, const std::uint8_t* source,
                                 std::size_t sourceLength, std::uint8_t* destination) {
    InputSlice input = SliceOf(source, sourceLength);
    bool destinationFull = false;
    for (;;) {
        const Step step = DecodeIntoWindow(core, input, window);
        if (step == Step::kInvalid) return QarnCodecError;
        if (step == Step::kOutputFull) {
            if (destinationFull) return QarnCodecError;
            std::memcpy(destination, window.Block(core.state), window.BlockSize());
            destinationFull = true;
            window.NextBlock(core);
            if (OutputWindow::BlockComplete(core.state)) return QarnCodecError;
            continue;
        }
        // The end of the stream, or of the source.
        const std::size_t filled = window.FilledPart(core.state);
        if (filled == 0) return QarnOk;
        if (destinationFull) return QarnCodecError;
        std::memcpy(destination, window.Block(core.state), filled);
        return QarnOk;
    }
}

}  // namespace
}  // namespace qarn::detail

extern "C" QARN_API int32_t QARN_CALL QarnDecompressEx(const QarnIo* io, const QarnParams* params) {
    using namespace qarn::detail;
    if (!AreUsableStreamArguments(io, params)) return QarnInvalidArgument;
    const int codeSize = std::uint8_t(params->codeSize);
    if (!IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    const QarnIo ioCopy = *io;

    const std::size_t blockSize = std::size_t(ioCopy.bufferSize);
    DecoderStorage storage(OutputWindow::WindowSize(blockSize, kStreamingWindow));
    if (!storage.Acquired()) return QarnNoMemory;
    OutputWindow window = storage.Window(blockSize);
    StartStream(storage.Core(), codeSize, Roots::kInRow, blockSize);
    return DecodeWithCallbacks(ioCopy, storage.Core(), window);
}

extern "C" QARN_API int32_t QARN_CALL QarnDecompress(int32_t sourceLength, const uint8_t* source,
                                                     const QarnParams* params,
                                                     const int32_t* destinationCapacity,
                                                     uint8_t* destination) {
    using namespace qarn::detail;
    MemoryArguments memory;
    if (!ReadMemoryArguments(sourceLength, source, params, destinationCapacity, destination, memory))
        return QarnInvalidArgument;
    const int codeSize = std::uint8_t(params->codeSize);
    if (!IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    const std::size_t capacity = std::size_t(memory.capacity);
    const std::size_t sourceBytes = std::size_t(memory.sourceLength);

    if (memory.capacity <= kLargestWindowedDestination) {
        DecoderStorage storage(OutputWindow::WindowSize(capacity, 0));
        if (!storage.Acquired()) return QarnNoMemory;
        OutputWindow window = storage.Window(capacity);
        StartStream(storage.Core(), codeSize, Roots::kInRow, capacity);
        return DecodeThroughWindow(storage.Core(), window, source, sourceBytes, destination);
    }

    DecoderStorage storage(0);
    if (!storage.Acquired()) return QarnNoMemory;
    DecoderCore& core = storage.Core();
    const OutputLength output = MeasureOutput(core, source, sourceBytes, codeSize, capacity);
    const std::int32_t result = output.valid && output.bytes <= capacity ? QarnOk : QarnCodecError;
    // An invalid code before the output reaches the capacity leaves the destination untouched.
    const std::size_t written =
        output.valid || output.bytes >= capacity ? std::min(output.bytes, capacity) : 0;
    if (written == 0) return result;
    // Nearly a root for every byte: the measuring pass has told which way is faster.
    const bool literals = output.bytes - output.bytes / 5 <= output.codes;
    DecodeIntoBuffer(core, source, sourceBytes, codeSize, destination, written, literals);
    return result;
}
