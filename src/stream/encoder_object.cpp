// SPDX-License-Identifier: MIT
// QarnEncoder: the encoder's step between the caller's slices.
//
// The object packs codes into a block of its own and hands the block's
// final bytes to the caller's output slice at once, as far as there is
// room; what does not fit waits in the block for the next call, and no more
// input is taken while the block is full. Its one block of storage holds the
// state, the blocks and the two string tables of the levels (LevelEncoder),
// which stay clean between streams: a Reset clears only the slots the last
// stream took.
#include <cstddef>
#include <cstdint>
#include <new>

#include "../compress/level_encoder.h"
#include "../interface/storage.h"
#include "qarn_stream.h"
#include "slices.h"

namespace {

using qarn::detail::BitPacker;
using qarn::detail::LevelEncoder;

// Bytes of output the object packs before it hands them over.
constexpr std::size_t kBlockSize = 4096;

}  // namespace

struct QarnEncoder {
    LevelEncoder encoder;
    std::size_t handedOver = 0;  // bytes at the block's start already in the caller's output
    std::int32_t level = 0;
    bool failed = false;   // a byte that is no root came: the stream takes no more
    bool closed = false;   // all input given with finish is used: the stream takes no more
    bool started = false;  // the stream has taken input or been finished
    std::uint8_t
        block[kBlockSize + LevelEncoder::kOpeningBytes + LevelEncoder::kTrialBytes + BitPacker::kSpareBytes];
    std::uint8_t trialBlock[LevelEncoder::kTrialBytes + BitPacker::kSpareBytes];
    std::uint8_t window[LevelEncoder::kWindowBytes];
    qarn::detail::FrozenParseScratch scratch;
    qarn::detail::StringSlots tables[3];
    std::uint8_t opening[LevelEncoder::kOpeningInput];
};

namespace {

using namespace qarn::detail;

void StartNewStream(QarnEncoder& object, int codeSize) {
    object.encoder.Start(codeSize, object.level);
    object.handedOver = 0;
    object.failed = false;
    object.closed = false;
    object.started = false;
}

// Copies what the block has for the caller into the output slice, as far as
// it reaches. Returns whether everything went.
bool HandOver(QarnEncoder& object, OutputSlice& output) {
    const std::size_t waiting = object.encoder.FinalBytes() - object.handedOver;
    object.handedOver += output.Put(object.encoder.Data() + object.handedOver, waiting);
    return object.handedOver == object.encoder.FinalBytes();
}

std::int32_t Run(QarnEncoder& object, const std::uint8_t*& input, const std::uint8_t* inputEnd,
                 OutputSlice& output, bool finish) {
    LevelEncoder& encoder = object.encoder;
    if (object.closed) inputEnd = input;
    for (;;) {
        const bool allHandedOver = HandOver(object, output);
        if (finish && input == inputEnd && !object.failed) object.closed = object.started = true;
        if (!allHandedOver) return QarnNeedOutput;
        if (encoder.Ended()) return QarnOk;
        if (object.failed) return QarnCodecError;
        if (encoder.Full()) {
            encoder.Drop(object.handedOver);
            object.handedOver = 0;
        }
        if (input != inputEnd) {
            const std::uint8_t* const before = input;
            object.failed = encoder.Encode(input, inputEnd) == Step::kInvalid;
            object.started = object.started || input != before;
        } else if (object.closed) {
            // The end codes go into the block once it has room.
            encoder.Finish();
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
    // Default-initialised: the blocks and the tables are built, not cleared.
    auto* created = new (storage) QarnEncoder;
    created->encoder.Create({created->tables, created->block, kBlockSize, created->trialBlock,
                             created->window, &created->scratch, created->opening},
                            codeSize);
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
    encoder->level = level;
    encoder->encoder.SetLevel(level);
    return QarnOk;
}

extern "C" QARN_STREAM_API int32_t QarnEncode(QarnEncoder* encoder, const uint8_t* input, size_t inputLength,
                                              size_t* inputUsed, uint8_t* output, size_t outputCapacity,
                                              size_t* outputWritten, int32_t finish) {
    if (inputUsed != nullptr) *inputUsed = 0;
    if (outputWritten != nullptr) *outputWritten = 0;
    if (encoder == nullptr || inputUsed == nullptr || outputWritten == nullptr ||
        !AreUsableSlices(input, inputLength, output, outputCapacity))
        return QarnInvalidArgument;
    const std::uint8_t* in = input;
    OutputSlice out{output, outputCapacity, 0};
    const std::int32_t result = Run(*encoder, in, input + inputLength, out, finish != 0);
    *inputUsed = std::size_t(in - input);
    *outputWritten = out.written;
    return result;
}

extern "C" QARN_STREAM_API void QarnEncoderDestroy(QarnEncoder* encoder) {
    if (encoder == nullptr) return;
    encoder->~QarnEncoder();
    ReleaseStorage(encoder);
}
