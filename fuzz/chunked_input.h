// SPDX-License-Identifier: MIT
// A reader callback that hands out the input in chunks of chosen lengths, each
// in memory where a stray access is caught: most runs put each chunk in a heap
// block of exactly its length, which AddressSanitizer guards; one run in
// sixteen uses the test kit's guarded pages, which catch the faults in any
// build but cost system calls per chunk.
//
// A heap chunk is released when the reader is called again, so touching it
// afterwards is a use after free; it is checked unchanged before it goes, so a
// write into it fails a check. After the last chunk the reader answers
// `endStatus`; every call after that is counted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "qarn.h"
#include "testkit/guarded_memory.h"

namespace qarn::fuzz {

class ChunkedInput {
public:
    ChunkedInput(std::span<const std::uint8_t> input, std::vector<std::size_t> lengths,
                 std::int32_t endStatus, bool guardPages)
        : input_(input), lengths_(std::move(lengths)), endStatus_(endStatus) {
        if (!guardPages) return;
        // Every guarded chunk costs system calls: after the first 64 the rest comes in one.
        if (lengths_.size() > kGuardedChunks) {
            std::size_t rest = 0;
            for (std::size_t i = kGuardedChunks - 1; i < lengths_.size(); ++i) rest += lengths_[i];
            lengths_.resize(kGuardedChunks);
            lengths_.back() = rest;
        }
        guarded_.emplace(input, lengths_, endStatus);
    }
    ~ChunkedInput() { ReleaseChunk(); }
    ChunkedInput(const ChunkedInput&) = delete;
    ChunkedInput& operator=(const ChunkedInput&) = delete;

    QarnReadProc Proc() const { return guarded_ ? test::GuardedReader::Read : ReadHeap; }
    void* Context() { return guarded_ ? static_cast<void*>(&*guarded_) : this; }
    int CallsAfterEnd() const { return guarded_ ? guarded_->CallsAfterEnd() : callsAfterEnd_; }

private:
    static constexpr std::size_t kGuardedChunks = 64;

    static std::int32_t QARN_CALL ReadHeap(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                           void* context) {
        auto* self = static_cast<ChunkedInput*>(context);
        self->ReleaseChunk();
        if (self->nextChunk_ == self->lengths_.size()) {
            self->callsAfterEnd_ += self->ended_;
            self->ended_ = true;
            return self->endStatus_;
        }
        const std::size_t length = self->lengths_[self->nextChunk_++];
        // new[] of 0 bytes still gives a block of its own, any access to which is reported.
        self->chunk_.reset(new std::uint8_t[length]);
        std::copy_n(self->input_.data() + self->position_, length, self->chunk_.get());
        self->chunkLength_ = length;
        *chunkLength = std::int32_t(length);
        *chunkData = self->chunk_.get();
        return QarnReadChunk;
    }

    void ReleaseChunk() {
        if (!chunk_) return;
        FUZZ_CHECK(std::equal(chunk_.get(), chunk_.get() + chunkLength_, input_.data() + position_));
        position_ += chunkLength_;
        chunk_.reset();
    }

    std::span<const std::uint8_t> input_;
    std::vector<std::size_t> lengths_;
    std::int32_t endStatus_;
    std::optional<test::GuardedReader> guarded_;
    std::unique_ptr<std::uint8_t[]> chunk_;
    std::size_t chunkLength_ = 0;
    std::size_t position_ = 0;
    std::size_t nextChunk_ = 0;
    bool ended_ = false;
    int callsAfterEnd_ = 0;
};

}  // namespace qarn::fuzz
