// SPDX-License-Identifier: MIT
// QarnEncoder: the encoder's step between the caller's slices.
//
// The object packs codes into a block of its own and hands the block's
// complete bytes to the caller's output slice at once, as far as there is
// room; what does not fit waits in the block for the next call, and no more
// input is taken while the block is full. Its one block of storage holds the
// state, the block and the large string table, which stays clean between
// streams: a Reset clears only the slots the last stream took.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "../compress/encoder.h"
#include "../interface/storage.h"
#include "qarn_stream.h"

namespace {

// Bytes of output the object packs before it hands them over.
constexpr std::size_t kBlockSize = 4096;

constexpr std::int32_t kMaxLevel = 9;

}  // namespace

struct QarnEncoder {
    qarn::detail::EncoderCore core;
    qarn::detail::BitPacker packer;
    std::size_t handedOver = 0;  // bytes at the block's start already in the caller's output
    std::int32_t level = 0;
    bool failed = false;   // a byte that is no root came: the stream takes no more
    bool closed = false;   // all input given with finish is used: the stream takes no more
    bool started = false;  // the stream has taken input or been finished
    std::uint8_t block[kBlockSize + qarn::detail::BitPacker::kSpareBytes];
    qarn::detail::StringSlots strings;
};

namespace {

using namespace qarn::detail;

void StartNewStream(QarnEncoder& encoder, int codeSize) {
    ClearStream(encoder.core);
    StartLargeTable(encoder.core, codeSize);
    encoder.packer = BitPacker(encoder.block, kBlockSize);
    encoder.handedOver = 0;
    encoder.failed = false;
    encoder.closed = false;
    encoder.started = false;
    StartStream(encoder.core, codeSize, encoder.packer);
}

// The bytes of the block that may go to the caller: the complete ones, and
// the last one too once the stream has ended.
std::size_t FinalBytes(const QarnEncoder& encoder) {
    return encoder.core.phase == EncoderPhase::kEnded ? encoder.packer.WrittenBytes()
                                                      : encoder.packer.CompleteBytes();
}

// Copies what the block has for the caller into the output slice, as far as
// it reaches. Returns whether everything went.
bool HandOver(QarnEncoder& encoder, std::uint8_t*& output, std::uint8_t* outputEnd) {
    const std::size_t waiting = FinalBytes(encoder) - encoder.handedOver;
    const std::size_t room = std::size_t(outputEnd - output);
    const std::size_t bytes = waiting < room ? waiting : room;
    if (bytes != 0) std::memcpy(output, encoder.packer.Data() + encoder.handedOver, bytes);
    output += bytes;
    encoder.handedOver += bytes;
    return bytes == waiting;
}

std::int32_t Run(QarnEncoder& encoder, const std::uint8_t*& input, const std::uint8_t* inputEnd,
                 std::uint8_t*& output, std::uint8_t* outputEnd, bool finish) {
    if (encoder.closed) inputEnd = input;
    for (;;) {
        const bool allHandedOver = HandOver(encoder, output, outputEnd);
        if (finish && input == inputEnd && !encoder.failed) encoder.closed = encoder.started = true;
        if (!allHandedOver) return QarnNeedOutput;
        if (encoder.core.phase == EncoderPhase::kEnded) return QarnOk;
        if (encoder.failed) return QarnCodecError;
        if (encoder.packer.Full()) {
            encoder.packer.Drop(encoder.handedOver);
            encoder.handedOver = 0;
        }
        if (input != inputEnd) {
            const std::uint8_t* const before = input;
            encoder.failed = Encode(encoder.core, input, inputEnd, encoder.packer) == Step::kInvalid;
            encoder.started = encoder.started || input != before;
        } else if (encoder.closed) {
            // The end codes go into the block once it has room.
            Finish(encoder.core, encoder.packer);
        } else {
            return QarnNeedInput;
        }
    }
}

}  // namespace

extern "C" QARN_STREAM_API int32_t QarnEncoderCreate(int32_t codeSize, QarnEncoder** encoder) {
    if (encoder == nullptr) return QarnInvalidArgument;
    *encoder = nullptr;
    if (!IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    void* storage = AcquireUnfilledStorage(sizeof(QarnEncoder));
    if (storage == nullptr) return QarnNoMemory;
    // Default-initialised: the block and the table are built, not cleared.
    auto* created = new (storage) QarnEncoder;
    created->core.strings = &created->strings;
    BuildSlots<kLargeSlotBits>(created->core.strings, codeSize);
    created->core.table = SlotTable::kLarge;
    created->core.codeSize = std::uint8_t(codeSize);
    StartNewStream(*created, codeSize);
    *encoder = created;
    return QarnOk;
}

extern "C" QARN_STREAM_API int32_t QarnEncoderReset(QarnEncoder* encoder, int32_t codeSize) {
    if (encoder == nullptr || !IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    StartNewStream(*encoder, codeSize);
    return QarnOk;
}

extern "C" QARN_STREAM_API int32_t QarnEncoderSetLevel(QarnEncoder* encoder, int32_t level) {
    if (encoder == nullptr || level < 0 || level > kMaxLevel || encoder->started) return QarnInvalidArgument;
    // Only level 0 is built so far.
    if (level != 0) return QarnInvalidArgument;
    encoder->level = level;
    return QarnOk;
}

extern "C" QARN_STREAM_API int32_t QarnEncode(QarnEncoder* encoder, const uint8_t* input, size_t inputLength,
                                              size_t* inputUsed, uint8_t* output, size_t outputCapacity,
                                              size_t* outputWritten, int32_t finish) {
    if (inputUsed != nullptr) *inputUsed = 0;
    if (outputWritten != nullptr) *outputWritten = 0;
    if (encoder == nullptr || inputUsed == nullptr || outputWritten == nullptr ||
        (input == nullptr && inputLength != 0) || (output == nullptr && outputCapacity != 0))
        return QarnInvalidArgument;
    const std::uint8_t* in = input;
    std::uint8_t* out = output;
    const std::int32_t result =
        Run(*encoder, in, input + inputLength, out, output + outputCapacity, finish != 0);
    *inputUsed = std::size_t(in - input);
    *outputWritten = std::size_t(out - output);
    return result;
}

extern "C" QARN_STREAM_API void QarnEncoderDestroy(QarnEncoder* encoder) {
    if (encoder == nullptr) return;
    encoder->~QarnEncoder();
    ReleaseStorage(encoder);
}
