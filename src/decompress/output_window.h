// SPDX-License-Identifier: MIT
// OutputWindow: where the decoder writes its output when the output goes
// somewhere else in blocks (the writer of QarnDecompressEx, the slices of a
// QarnDecoder, the destination of a small QarnDecompress).
//
// The window holds whole blocks. The decoder writes each string in place,
// copied from an earlier copy of it in the window, and stops as soon as a
// string completes a block, so that the block can be handed on. In front of
// the window lie the last 4 KiB of the window before (the history, so that
// strings there can still be copied) and a row of the 256 byte values (so
// that a root's string is copied like any other). Behind it lies room for
// the longest string and the bytes a 16-byte copy step may write past it: a
// string that starts in the window's last block is written whole, and when
// the window starts over, the history and those bytes move to its front in
// one copy.
//
//   [row of byte values][history][window: block | block | ... | block][spill]
//
// Starting over, every entry whose copy lies in the window's last 4 KiB (or
// in the spill) moves with it; the others lose their copies and keep their
// last byte, so that the decoder can walk them back to a prefix that has one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "../lzw/compiler.h"
#include "decoder_core.h"

namespace qarn::detail {

// CopyString writes up to this many bytes minus one past a string's end.
inline constexpr std::size_t kCopySpare = 16;

class OutputWindow {
public:
    using Entry = CodeTableEntry;
    static constexpr std::size_t kHistoryLength = 4096;
    static constexpr std::size_t kRootRowLength = 256;
    static constexpr std::size_t kSpillLength = kMaxStringLength + kCopySpare;
    static_assert(std::int32_t(kHistoryLength + kRootRowLength) == -kRootRowOffset);

    // Copies leave the window as it starts over; the decoder then walks.
    static constexpr bool kCopiesLeave = true;
    static constexpr bool kCopies = true;
    // The slow path's copies too may take 16-byte steps.
    static constexpr bool kExactSlowCopies = false;

    // The window for blocks of `blockSize` bytes: whole blocks, at least
    // `minimum` bytes, and never less than twice the history, which it hands
    // on when it starts over.
    static std::size_t WindowSize(std::size_t blockSize, std::size_t minimum) {
        if (minimum < 2 * kHistoryLength) minimum = 2 * kHistoryLength;
        if (blockSize >= minimum) return blockSize;
        return blockSize * ((minimum + blockSize - 1) / blockSize);
    }
    // Bytes of storage a window of `windowSize` bytes takes.
    static constexpr std::size_t StorageBytes(std::size_t windowSize) {
        return kRootRowLength + kHistoryLength + windowSize + kSpillLength;
    }

    // Over `storage` of StorageBytes(windowSize) bytes.
    OutputWindow(std::uint8_t* storage, std::size_t windowSize, std::size_t blockSize)
        : window_(storage + kRootRowLength + kHistoryLength), windowSize_(windowSize), blockSize_(blockSize) {
        std::memcpy(storage, kByteValues.data(), kByteValues.size());
    }

    std::uint8_t* Window() const { return window_; }
    std::size_t Size() const { return windowSize_; }
    std::size_t BlockSize() const { return blockSize_; }
    // Room for a string copied in 16-byte steps that does not complete the block.
    static std::size_t Room(std::size_t at, std::size_t blockEnd) { return blockEnd - at - 1; }
    // Room for a string written in place: the spill always has enough.
    static std::size_t Space(std::size_t) { return kSpillLength; }

    // The slow path's counts, of use to the measuring pass only.
    void CountGeneration(std::uint32_t) {}
    void CountCode() {}

    // Whether the block being filled is complete.
    static bool BlockComplete(const DecoderState& state) { return state.at >= state.blockEnd; }
    const std::uint8_t* Block(const DecoderState& state) const {
        return window_ + state.blockEnd - blockSize_;
    }

    // Goes on to the next block once the complete one is handed on: the
    // window starts over after its last block.
    void NextBlock(DecoderCore& core) {
        DecoderState& state = core.state;
        if (state.blockEnd != windowSize_) {
            state.blockEnd += blockSize_;
        } else {
            StartOver(core);
            state.at -= windowSize_;
            state.blockEnd = blockSize_;
        }
        // The fast path's room: none while the block is still complete (the
        // string spans it), nor for a full table.
        state.room = state.at < state.blockEnd && state.nextCode < kTableSize
                         ? std::min(Room(state.at, state.blockEnd), kMostRoom)
                         : 0;
    }

    // The bytes of the block being filled, handed on when the stream ends.
    std::size_t FilledPart(const DecoderState& state) const {
        return state.at - (state.blockEnd - blockSize_);
    }

private:
    static constexpr std::array<std::uint8_t, kRootRowLength> kByteValues = [] {
        std::array<std::uint8_t, kRootRowLength> values{};
        for (std::size_t value = 0; value < values.size(); ++value) values[value] = std::uint8_t(value);
        return values;
    }();

    // Where a copy stands once the window starts over: in the history, or nowhere.
    CodeTableEntry Relocated(CodeTableEntry entry) const {
        const std::int64_t origin = entry.Origin();
        if (origin >= std::int64_t(windowSize_ - kHistoryLength))
            return entry.CopiedAt(std::int32_t(origin - std::int64_t(windowSize_)));
        return entry.Uncopied(window_[origin + std::int32_t(entry.Length()) - 1]);
    }

    QARN_NO_INLINE void StartOver(DecoderCore& core) {
        CodeTableEntry* const entries = core.entries;
        const std::uint32_t nextCode = core.state.nextCode;
        for (std::uint32_t code = core.codes.first; code < nextCode; ++code)
            if (entries[code].HasCopy()) entries[code] = Relocated(entries[code]);
        if (core.state.pending.packed != 0) core.state.pending = Relocated(core.state.pending);
        // The history and what spilled past the window's end, to their places in front of it.
        std::memmove(window_ - kHistoryLength, window_ + windowSize_ - kHistoryLength,
                     kHistoryLength + (core.state.at - windowSize_));
    }

    std::uint8_t* const window_;
    const std::size_t windowSize_;
    const std::size_t blockSize_;
};

}  // namespace qarn::detail
