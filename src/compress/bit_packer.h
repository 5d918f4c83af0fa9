// SPDX-License-Identifier: MIT
// BitPacker: appends codes, least significant bit first, to the compressor's
// output block and hands the block to the writer the moment a code reaches its
// end.
//
// Every code is written with one unaligned 32-bit store of the partial byte
// plus the new code (at most 7 + 12 bits), so the bytes from `out_` on always
// hold exactly the pending bits followed by zeros. The block therefore needs a
// few spare bytes past its end, which are never handed to the writer; the bits
// a code carries past the end (up to 11) are moved to the block's start once
// the writer has taken the full block.
//
// A packer is meant to live in a local variable of the coding loop: its state
// then stays in registers, and only the block and the writer, which the rare
// hand-over needs, sit behind a pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../lzw/byte_order.h"
#include "../lzw/compiler.h"
#include "qarn.h"

namespace qarn::detail {

struct OutputBlock {
    std::uint8_t* data;
    std::size_t size;  // bytes handed over per full block
    QarnWriteProc write;
    void* context;
};

class BitPacker {
public:
    // Spare bytes the block needs past its size.
    static constexpr std::size_t kSpareBytes = 8;

    explicit BitPacker(const OutputBlock& block)
        : block_(&block), out_(block.data), end_(block.data + block.size) {}

    // Appends `code` as `width` bits. Returns false when the writer refused a
    // block; nothing may be emitted after that.
    QARN_FORCE_INLINE bool Emit(std::uint32_t code, unsigned width) {
        pending_ |= code << pendingBits_;
        pendingBits_ += width;
        StoreLittleEndian32(out_, pending_);
        out_ += pendingBits_ >> 3;
        pending_ >>= pendingBits_ & ~7u;
        pendingBits_ &= 7;
        if (out_ < end_) [[likely]]
            return true;
        return StartOver(HandOverFullBlocks(*block_, std::int64_t(out_ - block_->data) * 8 + pendingBits_));
    }

    // Hands over the rest of the stream, completed with zero bits: 0 to
    // the block's size, an empty block included. Returns the writer's verdict.
    bool Finish() const {
        const std::size_t length = std::size_t(out_ - block_->data) + (pendingBits_ != 0);
        return block_->write(std::int32_t(length), block_->data, block_->context) == QarnWriteAccepted;
    }

private:
    // Hands over every full block among the first `bits` bits of the block and
    // moves the rest to its start. Returns how many bits remain, or -1 when the
    // writer refused a block.
    QARN_NO_INLINE static std::int64_t HandOverFullBlocks(const OutputBlock& block, std::int64_t bits) {
        const std::int64_t blockBits = std::int64_t(block.size) * 8;
        do {
            if (block.write(std::int32_t(block.size), block.data, block.context) != QarnWriteAccepted)
                return -1;
            bits -= blockBits;
            // The carried bits start on the byte boundary at the block's end and
            // take at most two bytes. With a one-byte block they may fill another.
            std::memmove(block.data, block.data + block.size, 2);
        } while (bits >= blockBits);
        return bits;
    }

    bool StartOver(std::int64_t bits) {
        if (bits < 0) return false;
        out_ = block_->data + (bits >> 3);
        pendingBits_ = unsigned(bits & 7);
        pending_ = *out_ & ((1u << pendingBits_) - 1);
        return true;
    }

    const OutputBlock* block_;
    std::uint8_t* out_;          // the byte that holds the next free bit
    std::uint32_t pending_ = 0;  // the bits of *out_ already written, below pendingBits_
    unsigned pendingBits_ = 0;   // 0 .. 7
    std::uint8_t* end_;          // the block's end, which out_ stays before between codes
};

}  // namespace qarn::detail
