// SPDX-License-Identifier: MIT
#include "guarded_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "guarded_pages.h"

namespace qarn::test {
namespace {

// Places bytes directly before an inaccessible page and serves reader chunks from such memory.
// Each GuardedArea opens only the pages under the bytes it exposes. GuardedReader sizes both of
// its areas for the longest chunk and, on every call, hides the last chunk before it exposes,
// fills and seals the next.
std::size_t Longest(const ChunkLengths& lengths) {
    return lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
}

}  // namespace

GuardedArea::GuardedArea(std::size_t capacity) : pageSize_(pages::Size()) {
    // Rounded up to whole pages: with 4096-byte pages, 5000 gives 8192, and 0 leaves just the
    // guard page.
    room_ = (capacity + pageSize_ - 1) / pageSize_ * pageSize_;
    base_ = static_cast<std::uint8_t*>(pages::Reserve(room_ + pageSize_));
    exposedFrom_ = base_ + room_;
}

GuardedArea::~GuardedArea() { pages::Release(base_, room_ + pageSize_); }

void GuardedArea::ProtectExposed(pages::Access access) {
    const std::size_t bytes = std::size_t(base_ + room_ - exposedFrom_);
    if (bytes != 0) pages::Protect(exposedFrom_, bytes, access);
}

std::uint8_t* GuardedArea::Expose(std::size_t length) {
    if (length > room_) std::abort();
    Hide();
    std::uint8_t* const bytes = base_ + room_ - length;
    // Rounds down to a page start, since access changes by whole pages. With one 4096-byte page
    // and length 100, the bytes start at offset 3996 but the page opens from 0. Length 0 opens
    // nothing and returns the guard page's address.
    exposedFrom_ = base_ + std::size_t(bytes - base_) / pageSize_ * pageSize_;
    ProtectExposed(pages::Access::readWrite);
    return bytes;
}

void GuardedArea::Seal() { ProtectExposed(pages::Access::read); }

void GuardedArea::Hide() {
    ProtectExposed(pages::Access::none);
    exposedFrom_ = base_ + room_;
}

GuardedReader::GuardedReader(std::span<const std::uint8_t> input, ChunkLengths lengths,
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
        // With three chunks, call 4 gets the first end answer and call 5 is the first one counted.
        reader->callsAfterEnd_ += reader->calls_ > int(reader->lengths_.size()) + 1;
        return reader->endStatus_;
    }
    const std::size_t length = reader->lengths_[reader->nextChunk_++];
    // Switching areas keeps the previous chunk's address inaccessible; reusing the same area would
    // open it again.
    reader->current_ ^= 1;
    GuardedArea& area = reader->areas_[reader->current_];
    std::uint8_t* const chunk = area.Expose(length);
    if (length != 0) std::memcpy(chunk, reader->input_.data() + reader->position_, length);
    area.Seal();
    reader->position_ += length;
    *chunkLength = std::int32_t(length);
    *chunkData = chunk;
    return QarnReadChunk;
}

}  // namespace qarn::test
