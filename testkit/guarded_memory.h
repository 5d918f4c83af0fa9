// SPDX-License-Identifier: MIT
// Memory that makes stray accesses fault: bytes that end where an
// inaccessible page begins, and a reader callback whose chunks lie in such
// memory, read-only.
//
// Reading one byte past a chunk or a buffer, writing into a chunk, or touching
// a chunk again after the reader has been called for the next one is then a
// segmentation fault at the faulty instruction, in any build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chunking.h"
#include "guarded_pages.h"
#include "qarn.h"

namespace qarn::test {

// A mapping with room for `capacity` bytes right before a guard page. Only the
// pages of the bytes last exposed are accessible.
class GuardedArea {
public:
    explicit GuardedArea(std::size_t capacity);
    ~GuardedArea();
    GuardedArea(const GuardedArea&) = delete;
    GuardedArea& operator=(const GuardedArea&) = delete;

    // The last `length` bytes before the guard page, readable and writable.
    // What was exposed before becomes inaccessible.
    std::uint8_t* Expose(std::size_t length);
    // The exposed bytes become read-only.
    void Seal();
    // The exposed bytes become inaccessible.
    void Hide();

private:
    void ProtectExposed(pages::Access access);

    std::size_t pageSize_;
    std::size_t room_;  // bytes before the guard page, whole pages
    std::uint8_t* base_;
    std::uint8_t* exposedFrom_;  // first accessible page; the guard page when none is
};

// Hands out `input` cut at `lengths` (chunking.h), each chunk copied into
// read-only guarded memory, then answers `endStatus`. A call after that is
// counted.
class GuardedReader {
public:
    GuardedReader(std::span<const std::uint8_t> input, ChunkLengths lengths,
                  std::int32_t endStatus = QarnReadEnd);

    static std::int32_t QARN_CALL Read(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                       void* context);

    int Calls() const { return calls_; }
    int CallsAfterEnd() const { return callsAfterEnd_; }

private:
    std::span<const std::uint8_t> input_;
    ChunkLengths lengths_;
    std::int32_t endStatus_;
    // Chunks alternate between the two, so the previous one is out of reach.
    GuardedArea areas_[2];
    int current_ = 0;
    std::size_t position_ = 0;
    std::size_t nextChunk_ = 0;
    int calls_ = 0;
    int callsAfterEnd_ = 0;
};

}  // namespace qarn::test
