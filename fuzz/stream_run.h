// SPDX-License-Identifier: MIT
// One streaming call as the fuzz targets make it: the input in checked chunks
// or in one plain chunk, the output collected by a writer that checks the block
// rules of the engine it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "chunked_input.h"
#include "fuzz_input.h"
#include "qarn.h"

namespace qarn::fuzz {

using StreamingCall = int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

class StreamRun {
public:
    // Chunks from a checked reader.
    StreamRun(StreamingCall call, ChunkedInput& chunks, std::int32_t bufferSize)
        : call_(call), chunks_(&chunks), bufferSize_(bufferSize) {}
    // All of `input` as one chunk of ordinary memory, then the end of input.
    StreamRun(StreamingCall call, std::span<const std::uint8_t> input, std::int32_t bufferSize)
        : call_(call), plain_(input), bufferSize_(bufferSize) {}

    // The writer refuses the block that would take the output past `bytes`.
    void RefuseBeyond(std::size_t bytes) { refuseBeyond_ = bytes; }

    std::int32_t Run(int codeSize) {
        const QarnIo io{sizeof(QarnIo), Read, Write, this, bufferSize_};
        const QarnParams params{0, codeSize};
        const std::int32_t result = call_(&io, &params);
        if (chunks_ != nullptr) FUZZ_CHECK(chunks_->CallsAfterEnd() == 0);
        return result;
    }

    const std::vector<std::uint8_t>& Output() const { return output_; }
    bool Refused() const { return refused_; }

private:
    static std::int32_t QARN_CALL Read(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                       void* context) {
        auto* run = static_cast<StreamRun*>(context);
        if (run->chunks_ != nullptr)
            return run->chunks_->Proc()(chunkLength, chunkData, run->chunks_->Context());
        FUZZ_CHECK(!run->plainEnded_);
        if (run->plainGiven_ || run->plain_.empty()) {
            run->plainEnded_ = true;
            return QarnReadEnd;
        }
        run->plainGiven_ = true;
        *chunkLength = std::int32_t(run->plain_.size());
        *chunkData = run->plain_.data();
        return QarnReadChunk;
    }

    // Every block but the last is full; the compressor's last one may be
    // empty, the decompressor's never is; nothing comes after a refusal.
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* run = static_cast<StreamRun*>(context);
        FUZZ_CHECK(!run->refused_ && !run->lastBlockSeen_);
        FUZZ_CHECK(length >= (run->call_ == QarnDecompressEx ? 1 : 0) && length <= run->bufferSize_);
        run->lastBlockSeen_ = length < run->bufferSize_;
        if (run->output_.size() + std::size_t(length) > run->refuseBeyond_) {
            run->refused_ = true;
            return QarnWriteRefused;
        }
        run->output_.insert(run->output_.end(), data, data + length);
        return QarnWriteAccepted;
    }

    StreamingCall call_;
    ChunkedInput* chunks_ = nullptr;
    std::span<const std::uint8_t> plain_;
    bool plainGiven_ = false;
    bool plainEnded_ = false;
    std::int32_t bufferSize_;
    std::size_t refuseBeyond_ = std::numeric_limits<std::size_t>::max();
    std::vector<std::uint8_t> output_;
    bool lastBlockSeen_ = false;
    bool refused_ = false;
};

}  // namespace qarn::fuzz
