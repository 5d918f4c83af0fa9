// SPDX-License-Identifier: MIT
#include "guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qarn::test {
namespace {

std::size_t Longest(const std::vector<std::size_t>& lengths) {
    return lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
}

}  // namespace

GuardedArea::GuardedArea(std::size_t capacity) : pageSize_(std::size_t(sysconf(_SC_PAGESIZE))) {
    room_ = (capacity + pageSize_ - 1) / pageSize_ * pageSize_;
    void* mapping = mmap(nullptr, room_ + pageSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        std::perror("mmap");
        std::abort();
    }
    base_ = static_cast<std::uint8_t*>(mapping);
    exposedFrom_ = base_ + room_;
}

GuardedArea::~GuardedArea() { munmap(base_, room_ + pageSize_); }

void GuardedArea::ProtectExposed(int protection) {
    const std::size_t bytes = std::size_t(base_ + room_ - exposedFrom_);
    if (bytes != 0 && mprotect(exposedFrom_, bytes, protection) != 0) {
        std::perror("mprotect");
        std::abort();
    }
}

std::uint8_t* GuardedArea::Expose(std::size_t length) {
    if (length > room_) std::abort();
    Hide();
    std::uint8_t* const bytes = base_ + room_ - length;
    exposedFrom_ = base_ + std::size_t(bytes - base_) / pageSize_ * pageSize_;
    ProtectExposed(PROT_READ | PROT_WRITE);
    return bytes;
}

void GuardedArea::Seal() { ProtectExposed(PROT_READ); }

void GuardedArea::Hide() {
    ProtectExposed(PROT_NONE);
    exposedFrom_ = base_ + room_;
}

GuardedReader::GuardedReader(std::span<const std::uint8_t> input, std::vector<std::size_t> lengths,
                             std::int32_t endStatus)
    : input_(input),
      lengths_(std::move(lengths)),
      endStatus_(endStatus),
      areas_{GuardedArea(Longest(lengths_)), GuardedArea(Longest(lengths_))} {}

std::int32_t QARN_CALL GuardedReader::Read(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                           void* context) {
    auto* reader = static_cast<GuardedReader*>(context);
    ++reader->calls_;
    reader->areas_[reader->current_].Hide();
    if (reader->nextChunk_ == reader->lengths_.size()) {
        reader->callsAfterEnd_ += reader->calls_ > int(reader->lengths_.size()) + 1;
        return reader->endStatus_;
    }
    const std::size_t length = reader->lengths_[reader->nextChunk_++];
    reader->current_ ^= 1;
    GuardedArea& area = reader->areas_[reader->current_];
    std::uint8_t* const chunk = area.Expose(length);
    if (length != 0) std::memcpy(chunk, reader->input_.data() + reader->position_, length);
    area.Seal();
    reader->position_ += length;
    *chunkLength = std::int32_t(length);
    *chunkData = chunk;
    return 1;
}

std::vector<std::size_t> EvenLengths(std::size_t total, std::size_t size) {
    if (total == 0) return {};
    if (size == 0) return {total};
    std::vector<std::size_t> lengths(total / size, size);
    if (total % size != 0) lengths.push_back(total % size);
    return lengths;
}

}  // namespace qarn::test
