// SPDX-License-Identifier: MIT
// A decoding call's working storage: one block, not zero-filled, holding the
// table's entries and the output window, given back on every way out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../interface/storage.h"
#include "../lzw/code_table.h"
#include "decoder_core.h"
#include "output_window.h"

namespace qarn::detail {

class DecoderStorage {
public:
    static constexpr std::size_t kEntryBytes = kDecoderEntries * sizeof(CodeTableEntry);

    // With an output window of `windowSize` bytes, or none for 0.
    explicit DecoderStorage(std::size_t windowSize)
        : windowSize_(windowSize),
          block_(static_cast<std::uint8_t*>(AcquireUnfilledStorage(
              kEntryBytes + (windowSize != 0 ? OutputWindow::StorageBytes(windowSize) : 0)))) {
        core_.entries = reinterpret_cast<CodeTableEntry*>(block_);
    }
    ~DecoderStorage() { ReleaseStorage(block_); }
    DecoderStorage(const DecoderStorage&) = delete;
    DecoderStorage& operator=(const DecoderStorage&) = delete;

    bool Acquired() const { return block_ != nullptr; }
    DecoderCore& Core() { return core_; }
    OutputWindow Window(std::size_t blockSize) {
        return OutputWindow(block_ + kEntryBytes, windowSize_, blockSize);
    }

private:
    const std::size_t windowSize_;
    std::uint8_t* const block_;
    DecoderCore core_;
};

}  // namespace qarn::detail
