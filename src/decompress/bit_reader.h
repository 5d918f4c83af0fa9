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
//
// A reader is meant to live in a local variable of the decoding loop, so that
// its state stays in registers; the rare slow refill works on a copy.
#pragma once

#include <cstdint>

#include "../interface/chunk_reader.h"
#include "../lzw/byte_order.h"
#include "../lzw/code_stream.h"
#include "qarn.h"

namespace qarn::detail {

class BitReader {
public:
    explicit BitReader(const QarnIo& io) : io_(&io) {}

    // Takes the next code of `width` bits into `code`. Returns false when the
    // reader ended the input first; the bits of the incomplete code are dropped
    // and the reader must not be called again.
    [[gnu::always_inline]] bool ReadCode(unsigned width, std::uint32_t& code) {
        if (state_.buffered < width) [[unlikely]] {
            if (state_.chunkEnd - state_.next >= 8) [[likely]] {
                state_.bits |= LoadLittleEndian64(state_.next) << state_.buffered;
                state_.next += (63 - state_.buffered) >> 3;
                state_.buffered |= 56;
            } else {
                state_ = RefillSlowly(*io_, state_, width);
                if (state_.buffered < width) return false;
            }
        }
        code = std::uint32_t(state_.bits) & CodeMaskTable[width];
        state_.bits >>= width;
        state_.buffered -= width;
        return true;
    }

private:
    struct State {
        const std::uint8_t* next = nullptr;  // first byte of the chunk not yet in bits
        const std::uint8_t* chunkEnd = nullptr;
        std::uint64_t bits = 0;  // unread bits, the next one lowest
        unsigned buffered = 0;   // how many of bits are unread
    };

    // Byte by byte to the chunk's end, then from new chunks, until `width` bits
    // are buffered or the input ends (fewer come back).
    [[gnu::noinline]] static State RefillSlowly(const QarnIo& io, State state, unsigned width) {
        for (;;) {
            while (state.buffered <= 56 && state.next != state.chunkEnd) {
                state.bits |= std::uint64_t(*state.next++) << state.buffered;
                state.buffered += 8;
            }
            if (state.buffered >= width) return state;
            // Above the buffered bits lie only zeros or copies of the chunk's
            // unread bytes, and none are left: clear them before new bytes come.
            state.bits &= (std::uint64_t(1) << state.buffered) - 1;
            if (ReadNextChunk(io, state.next, state.chunkEnd) != kChunkDelivered) return state;
        }
    }

    const QarnIo* io_;
    State state_;
};

}  // namespace qarn::detail
