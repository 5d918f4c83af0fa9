// SPDX-License-Identifier: MIT
// A reader callback that hands out the input in chunks of chosen lengths, each
// in memory where a stray access is caught. Most runs lay the chunks out in one
// heap block, each at its own 16-byte boundary with a gap behind it, and let
// AddressSanitizer see only the current chunk, to its last byte: a read or
// write outside it, the previous chunk included, is reported. One run in
// thirty-two uses the test kit's guarded pages instead, which catch the same
// faults in any build but cost system calls per chunk.
//
// Each heap chunk is checked unchanged when the reader is called again, so a
// write into it fails a check in a build without AddressSanitizer too. After
// the last chunk the reader answers `endStatus`; every call after that is
// counted.
#pragma once

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
        if (guardPages) {
            // Every guarded chunk costs system calls: after the first 32 the rest comes in one.
            if (lengths_.size() > kGuardedChunks) {
                std::size_t rest = 0;
                for (std::size_t i = kGuardedChunks - 1; i < lengths_.size(); ++i) rest += lengths_[i];
                lengths_.resize(kGuardedChunks);
                lengths_.back() = rest;
            }
            guarded_.emplace(input, lengths_, endStatus);
            return;
        }
        std::size_t size = kGap;
        for (std::size_t length : lengths_) size += Padded(length);
        block_.resize(size);
        ASAN_POISON_MEMORY_REGION(block_.data(), block_.size());
    }
    ~ChunkedInput() {
        ReleaseChunk();
        ASAN_UNPOISON_MEMORY_REGION(block_.data(), block_.size());
    }
    ChunkedInput(const ChunkedInput&) = delete;
    ChunkedInput& operator=(const ChunkedInput&) = delete;

    QarnReadProc Proc() const { return guarded_ ? test::GuardedReader::Read : ReadHeap; }
    void* Context() { return guarded_ ? static_cast<void*>(&*guarded_) : this; }
    int CallsAfterEnd() const { return guarded_ ? guarded_->CallsAfterEnd() : callsAfterEnd_; }
    int Calls() const { return guarded_ ? guarded_->Calls() : calls_; }
    // The chunks handed out: their lengths add up to the input's.
    const std::vector<std::size_t>& Lengths() const { return lengths_; }

private:
    static constexpr std::size_t kGuardedChunks = 32;
    // Chunks start 16-byte aligned, so that AddressSanitizer sees each one end
    // at its last byte, and at least 16 bytes apart.
    static constexpr std::size_t kGap = 16;
    static std::size_t Padded(std::size_t length) { return (length + kGap - 1) / kGap * kGap + kGap; }

    static std::int32_t QARN_CALL ReadHeap(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                           void* context) {
        auto* self = static_cast<ChunkedInput*>(context);
        ++self->calls_;
        self->ReleaseChunk();
        if (self->nextChunk_ == self->lengths_.size()) {
            self->callsAfterEnd_ += self->ended_;
            self->ended_ = true;
            return self->endStatus_;
        }
        const std::size_t length = self->lengths_[self->nextChunk_++];
        std::uint8_t* const chunk = self->block_.data() + self->chunkAt_;
        ASAN_UNPOISON_MEMORY_REGION(chunk, length);
        std::copy_n(self->input_.data() + self->position_, length, chunk);
        self->chunk_ = chunk;
        self->chunkLength_ = length;
        *chunkLength = std::int32_t(length);
        *chunkData = chunk;
        return QarnReadChunk;
    }

    void ReleaseChunk() {
        if (chunk_ == nullptr) return;
        FUZZ_CHECK(std::equal(chunk_, chunk_ + chunkLength_, input_.data() + position_));
        ASAN_POISON_MEMORY_REGION(chunk_, chunkLength_);
        position_ += chunkLength_;
        chunkAt_ += Padded(chunkLength_);
        chunk_ = nullptr;
    }

    std::span<const std::uint8_t> input_;
    std::vector<std::size_t> lengths_;
    std::int32_t endStatus_;
    std::optional<test::GuardedReader> guarded_;
    // The chunks one after another from kGap bytes on; the block itself is at
    // least 8-byte aligned, AddressSanitizer's granule.
    std::vector<std::uint8_t> block_;
    std::size_t chunkAt_ = kGap;
    std::uint8_t* chunk_ = nullptr;
    std::size_t chunkLength_ = 0;
    std::size_t position_ = 0;
    std::size_t nextChunk_ = 0;
    bool ended_ = false;
    int calls_ = 0;
    int callsAfterEnd_ = 0;
};

}  // namespace qarn::fuzz
