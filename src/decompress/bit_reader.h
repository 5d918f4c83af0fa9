// BitReader: takes codes, least significant bit first, from the reader's
// chunks in place.
//
// Bits wait in a 64-bit buffer. While 8 bytes of the chunk remain, a refill is
// one unaligned load that tops the buffer up to 56..63 bits, enough for four
// codes; near the chunk's end bytes come one at a time, and never from past it.
// A new chunk is asked for exactly when the bits left in the buffer and the
// chunk together are fewer than the next code needs; the buffer keeps the old
// chunk's last bits, so a code may be spread over any number of chunks, and
// the old chunk is not touched once the reader has been called again.
#pragma once

#include <cstdint>

#include "../interface/chunk_reader.h"
#include "../lzw/byte_order.h"
#include "../lzw/code_stream.h"
#include "qarn.h"

namespace qarn::detail {

class BitReader {
public:
    explicit BitReader(const QarnIo& io) : io_(io) {}

    // Takes the next code of `width` bits into `code`. Returns false when the
    // reader ended the input first; the bits of the incomplete code are dropped
    // and the reader must not be called again.
    [[gnu::always_inline]] bool ReadCode(unsigned width, std::uint32_t& code) {
        if (buffered_ < width) [[unlikely]] {
            if (chunkEnd_ - next_ >= 8) [[likely]] {
                bits_ |= LoadLittleEndian64(next_) << buffered_;
                next_ += (63 - buffered_) >> 3;
                buffered_ |= 56;
            } else if (!RefillSlowly(width)) {
                return false;
            }
        }
        code = std::uint32_t(bits_) & CodeMaskTable[width];
        bits_ >>= width;
        buffered_ -= width;
        return true;
    }

private:
    [[gnu::noinline]] bool RefillSlowly(unsigned width) {
        for (;;) {
            while (buffered_ <= 56 && next_ != chunkEnd_) {
                bits_ |= std::uint64_t(*next_++) << buffered_;
                buffered_ += 8;
            }
            if (buffered_ >= width) return true;
            // Above the buffered bits lie only zeros or copies of the chunk's
            // unread bytes, and none are left: clear them before new bytes come.
            bits_ &= (std::uint64_t(1) << buffered_) - 1;
            if (ReadNextChunk(io_, next_, chunkEnd_) != kChunkDelivered) return false;
        }
    }

    const QarnIo& io_;
    const std::uint8_t* next_ = nullptr;      // first byte of the chunk not yet in bits_
    const std::uint8_t* chunkEnd_ = nullptr;
    std::uint64_t bits_ = 0;                  // unread bits, the next one lowest
    unsigned buffered_ = 0;                   // how many of bits_ are unread
};

}  // namespace qarn::detail
