// SPDX-License-Identifier: MIT
// QarnDecoder: the decoder's step kept between calls, its output window
// drained into the caller's slices.
//
// The decoder writes into a window of its own, one block as large as the
// window, and the calls copy from there into the caller's output slice: the
// caller may do what it likes with its slices, and the decoder still finds
// the strings it copies. The window starts over only once the caller has
// taken all of it.
#include <cstddef>
#include <cstdint>
#include <new>

#include "../decompress/decoder.h"
#include "../decompress/decoder_core.h"
#include "../decompress/decoder_storage.h"
#include "../decompress/output_window.h"
#include "../interface/storage.h"
#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "qarn_stream.h"
#include "slices.h"

namespace qarn::detail {
namespace {

// As large as QarnDecompressEx's window, so that large streams run as fast
// through slices as through the callbacks.
constexpr std::size_t kObjectWindow = 256 * 1024;

enum class DecoderPhase : std::uint8_t {
    kDecoding,
    kEnded,   // the end code was read; what the window holds still goes out
    kFailed,  // an invalid code; the output before it still goes out
};

}  // namespace
}  // namespace qarn::detail

struct QarnDecoder {
    qarn::detail::DecoderCore core;
    qarn::detail::OutputWindow window;
    std::size_t delivered;  // how far into the window the output has gone to the caller
    qarn::detail::DecoderPhase phase;

    QarnDecoder(std::uint8_t* storage, std::size_t windowSize)
        : window(storage + qarn::detail::DecoderStorage::kEntryBytes, windowSize, windowSize),
          delivered(0),
          phase(qarn::detail::DecoderPhase::kDecoding) {
        core.entries = reinterpret_cast<qarn::detail::CodeTableEntry*>(storage);
    }
};

namespace qarn::detail {
namespace {

// The entries (as DecoderStorage lays them out) and the window lie behind the
// object, aligned as the entries need.
constexpr std::size_t kObjectBytes = (sizeof(QarnDecoder) + 15) / 16 * 16;

void Restart(QarnDecoder& decoder, int codeSize, bool fresh) {
    if (fresh)
        StartStream(decoder.core, codeSize, Roots::kInRow, decoder.window.Size());
    else
        RestartStream(decoder.core, codeSize, Roots::kInRow, decoder.window.Size());
    decoder.delivered = 0;
    decoder.phase = DecoderPhase::kDecoding;
}

// Copies what the window holds beyond what went out already; whether all of it went.
bool Drain(QarnDecoder& decoder, OutputSlice& output) {
    const std::size_t produced = decoder.core.state.at;
    decoder.delivered +=
        output.Put(decoder.window.Window() + decoder.delivered, produced - decoder.delivered);
    return decoder.delivered == produced;
}

std::int32_t Decode(QarnDecoder& decoder, InputSlice& input, OutputSlice& output) {
    for (;;) {
        if (!Drain(decoder, output)) return QarnNeedOutput;
        if (decoder.phase == DecoderPhase::kEnded) return QarnOk;
        if (decoder.phase == DecoderPhase::kFailed) return QarnCodecError;
        if (OutputWindow::BlockComplete(decoder.core.state)) {
            // All of the window went out: it starts over, with what spilled past its end in front.
            decoder.window.NextBlock(decoder.core);
            decoder.delivered -= decoder.window.Size();
            continue;
        }
        switch (DecodeIntoWindow(decoder.core, input, decoder.window)) {
            case Step::kNeedInput:
                return Drain(decoder, output) ? QarnNeedInput : QarnNeedOutput;
            case Step::kOutputFull:
                break;
            case Step::kEnd:
                input.next = input.begin + BytesTaken(decoder.core);
                decoder.phase = DecoderPhase::kEnded;
                break;
            case Step::kInvalid:
                decoder.phase = DecoderPhase::kFailed;
                break;
        }
    }
}

}  // namespace
}  // namespace qarn::detail

extern "C" QARN_STREAM_API int32_t QarnDecoderCreate(int32_t codeSize, QarnDecoder** decoder) {
    using namespace qarn::detail;
    if (decoder == nullptr) return QarnInvalidArgument;
    *decoder = nullptr;
    if (!IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    const std::size_t bytes =
        kObjectBytes + DecoderStorage::kEntryBytes + OutputWindow::StorageBytes(kObjectWindow);
    void* block = AcquireUnfilledStorage(bytes);
    if (block == nullptr) return QarnNoMemory;
    auto* created = new (block) QarnDecoder(static_cast<std::uint8_t*>(block) + kObjectBytes, kObjectWindow);
    Restart(*created, codeSize, /*fresh=*/true);
    *decoder = created;
    return QarnOk;
}

extern "C" QARN_STREAM_API int32_t QarnDecoderReset(QarnDecoder* decoder, int32_t codeSize) {
    using namespace qarn::detail;
    if (decoder == nullptr || !IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    Restart(*decoder, codeSize, /*fresh=*/false);
    return QarnOk;
}

extern "C" QARN_STREAM_API int32_t QarnDecode(QarnDecoder* decoder, const uint8_t* input, size_t inputLength,
                                              size_t* inputUsed, uint8_t* output, size_t outputCapacity,
                                              size_t* outputWritten) {
    using namespace qarn::detail;
    if (inputUsed != nullptr) *inputUsed = 0;
    if (outputWritten != nullptr) *outputWritten = 0;
    if (decoder == nullptr || inputUsed == nullptr || outputWritten == nullptr ||
        !AreUsableSlices(input, inputLength, output, outputCapacity))
        return QarnInvalidArgument;
    InputSlice in = SliceOf(input, inputLength);
    OutputSlice out{output, outputCapacity, 0};
    const std::int32_t result = Decode(*decoder, in, out);
    *inputUsed = std::size_t(in.next - in.begin);
    *outputWritten = out.written;
    return result;
}

extern "C" QARN_STREAM_API void QarnDecoderDestroy(QarnDecoder* decoder) {
    if (decoder == nullptr) return;
    decoder->~QarnDecoder();
    qarn::detail::ReleaseStorage(decoder);
}
