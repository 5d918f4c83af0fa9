// BitPacker: appends codes, least significant bit first, to the compressor's
// output block and hands the block to the writer the moment a code reaches its
// end.
//
// Every code is written with one unaligned 32-bit store of the partial byte
// plus the new code (at most 7 + 12 bits), so the bytes from `out` on always
// hold exactly the pending bits followed by zeros. The block therefore needs
// a few spare bytes past its end, which are never handed to the writer; the
// bits a code carries past the end (up to 11) are moved to the block's start
// once the writer has taken the full block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../lzw/byte_order.h"
#include "qarn.h"

namespace qarn::detail {

class BitPacker {
public:
    // Spare bytes the block needs past its bufferSize bytes of stream.
    static constexpr std::size_t kSpareBytes = 8;

    BitPacker(std::uint8_t* block, std::size_t blockSize, QarnWriteProc write, void* context)
        : block_(block),
          blockSize_(blockSize),
          write_(write),
          context_(context),
          out_(block),
          bitsLeft_(std::int64_t(blockSize) * 8) {}

    // Appends `code` as `width` bits. Returns false when the writer refused a
    // block; nothing may be emitted after that.
    [[gnu::always_inline]] bool Emit(std::uint32_t code, unsigned width) {
        pending_ |= code << pendingBits_;
        pendingBits_ += width;
        StoreLittleEndian32(out_, pending_);
        out_ += pendingBits_ >> 3;
        pending_ >>= pendingBits_ & ~7u;
        pendingBits_ &= 7;
        bitsLeft_ -= width;
        if (bitsLeft_ > 0) [[likely]]
            return true;
        return HandOverFullBlocks();
    }

    // Hands over the rest of the stream, completed with zero bits: 0 to
    // bufferSize bytes, an empty block included. Returns the writer's verdict.
    bool HandOverLastBlock() {
        const std::size_t length = std::size_t(out_ - block_) + (pendingBits_ != 0);
        return write_(std::int32_t(length), block_, context_) == 1;
    }

private:
    [[gnu::noinline]] bool HandOverFullBlocks() {
        const std::int64_t blockBits = std::int64_t(blockSize_) * 8;
        std::int64_t bits = blockBits - bitsLeft_;  // in the block, at least blockBits
        do {
            if (write_(std::int32_t(blockSize_), block_, context_) != 1) return false;
            bits -= blockBits;
            // The carried bits start on the byte boundary at the block's end and
            // take at most two bytes. With a one-byte block they may fill another.
            std::memmove(block_, block_ + blockSize_, 2);
        } while (bits >= blockBits);
        out_ = block_ + (bits >> 3);
        pendingBits_ = unsigned(bits & 7);
        pending_ = *out_ & ((1u << pendingBits_) - 1);
        bitsLeft_ = blockBits - bits;
        return true;
    }

    std::uint8_t* const block_;
    const std::size_t blockSize_;
    const QarnWriteProc write_;
    void* const context_;
    std::uint8_t* out_;          // the byte that holds the next free bit
    std::uint32_t pending_ = 0;  // the bits of *out_ already written, below pendingBits_
    unsigned pendingBits_ = 0;   // 0 .. 7
    std::int64_t bitsLeft_;      // free bits before the block's end; above 0 between codes
};

}  // namespace qarn::detail
