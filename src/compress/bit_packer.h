// SPDX-License-Identifier: MIT
// BitPacker: appends codes, least significant bit first, to a block of the
// encoder's own, which the driver empties whenever the encoder reports it
// full: to the writer of QarnCompressEx in blocks of exactly the block's
// size, or to the caller's output slices of QarnEncode.
//
// Every code is written with one unaligned 32-bit store of the partial byte
// plus the new code (at most 7 + 12 bits), so the byte at `out_` always holds
// exactly the pending bits. The block is full once a code reaches its end;
// the encoder looks at that only between two input bytes, after all the codes
// one byte can write (a code and a clear code, or the last code and the end
// code: 24 bits), so the block needs spare bytes for those past its end,
// which are never handed over as part of a full block.
//
// A packer is meant to be copied into a local variable of the coding loop:
// its state then stays in registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../lzw/byte_order.h"
#include "../lzw/compiler.h"

namespace qarn::detail {

class BitPacker {
public:
    // Spare bytes the block needs past its size: the 24 bits of two codes
    // after a byte that was not full, and the 4-byte store of the last.
    static constexpr std::size_t kSpareBytes = 8;

    BitPacker() = default;
    BitPacker(std::uint8_t* block, std::size_t size) : data_(block), out_(block), end_(block + size) {}

    // Appends `code` as `width` bits. Returns !Full().
    QARN_FORCE_INLINE bool Emit(std::uint32_t code, unsigned width) {
        pending_ |= code << pendingBits_;
        pendingBits_ += width;
        StoreLittleEndian32(out_, pending_);
        out_ += pendingBits_ >> 3;
        pending_ >>= pendingBits_ & ~7u;
        pendingBits_ &= 7;
        return out_ < end_;
    }

    // Whether a code has reached the block's end.
    bool Full() const { return out_ >= end_; }

    // Makes the packer full from now on without a code more: the encoder
    // stops after the miss it is in. Resume gives the
    // block an end again, `size` bytes from its start.
    void Pause() { end_ = out_; }
    void Resume(std::size_t size) { end_ = data_ + size; }

    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return std::size_t(end_ - data_); }
    // The bytes every bit of which is written.
    std::size_t CompleteBytes() const { return std::size_t(out_ - data_); }
    // Every byte that holds a bit of the stream: the last completed with zero bits.
    std::size_t WrittenBytes() const { return CompleteBytes() + (pendingBits_ != 0); }

    // Every bit written, from the block's start.
    std::size_t BitsWritten() const { return CompleteBytes() * 8 + pendingBits_; }

    // Starts this packer's block with the bits `other` has pending, so that
    // its codes follow those of `other`.
    void ContinueFrom(const BitPacker& other) {
        pending_ = other.pending_;
        pendingBits_ = other.pendingBits_;
    }

    // Puts the bits of `other`, which continued this packer's stream from its
    // complete byte `at` (ContinueFrom), in place of what followed there.
    void Adopt(const BitPacker& other, std::size_t at) {
        std::memcpy(data_ + at, other.data_, other.CompleteBytes() + 1);
        out_ = data_ + at + other.CompleteBytes();
        pending_ = other.pending_;
        pendingBits_ = other.pendingBits_;
    }

    // Drops the first `bytes` complete bytes, which have been handed over:
    // the rest moves to the block's start.
    void Drop(std::size_t bytes) {
        const std::size_t rest = CompleteBytes() - bytes + 1;  // and the partial byte
        std::memmove(data_, data_ + bytes, rest);
        out_ -= bytes;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::uint8_t* out_ = nullptr;  // the byte that holds the next free bit
    std::uint32_t pending_ = 0;    // the bits of *out_ already written, below pendingBits_
    unsigned pendingBits_ = 0;     // 0 .. 7
    std::uint8_t* end_ = nullptr;  // the block's end
};

}  // namespace qarn::detail
