// SPDX-License-Identifier: MIT
// BitReader: takes codes, least significant bit first, from the reader's
// chunks in place.
//
// While at least 8 bytes of the chunk lie at and after the next code's first
// byte, a code is one unaligned 64-bit load at that byte, a shift and a mask;
// the only state carried from code to code is the bit position. Near the
// chunk's end the bytes are taken one at a time, never from past the end.
// A new chunk is asked for exactly when the bits left in the chunk are fewer
// than the next code needs, unless those bits already make the end code; a
// code may be spread over any number of chunks, and a chunk is not touched
// once the reader has been called again.
//
// A reader is meant to live in a local variable of the decoding loop, so that
// its state stays in registers; the slow path works on a copy.
#pragma once

#include <cstdint>

#include "../interface/chunk_reader.h"
#include "../lzw/byte_order.h"
#include "../lzw/compiler.h"
#include "qarn.h"

namespace qarn::detail {

class BitReader {
public:
    explicit BitReader(const QarnIo& io) : io_(&io) {}
    // Over one chunk that is all the input there is.
    BitReader(const std::uint8_t* chunk, std::size_t length) : io_(nullptr) { state_.Start(chunk, length); }

    // Takes the next code of `width` bits (mask = 2^width - 1) into `code`.
    // Returns false when the reader ended the input first; the bits of the
    // incomplete code are dropped and the reader must not be called again.
    //
    // Right after the width has grown (nextCode is 2^(width - 1)), an encoder
    // that makes no width test after its last code writes the end code one bit
    // narrower. Then the code's low width - 1 bits are the end code whatever
    // its top bit is (both values end the stream), so when the input at hand
    // holds only those bits, the code is taken as the end code without asking
    // the reader for the one bit more: the stream may be followed by nothing.
    QARN_FORCE_INLINE bool ReadCode(unsigned width, std::uint32_t mask, std::uint32_t& code,
                                    std::uint32_t nextCode, std::uint32_t endCode) {
        if (state_.position <= state_.lastFastPosition) [[likely]] {
            code = std::uint32_t(LoadLittleEndian64(state_.chunk + (state_.position >> 3)) >>
                                 (state_.position & 7)) &
                   mask;
            state_.position += width;
            return true;
        }
        const SlowRead read = ReadCodeSlowly(io_, state_, width, nextCode, endCode);
        state_ = read.state;
        code = read.code;
        return read.complete;
    }

private:
    struct State {
        const std::uint8_t* chunk = nullptr;
        std::int64_t position = 0;           // bit index of the next code in the chunk
        std::int64_t chunkBits = 0;          // 8 times the chunk's length
        std::int64_t lastFastPosition = -1;  // the last position with 8 bytes from its byte on

        void Start(const std::uint8_t* begin, std::size_t length) {
            chunk = begin;
            chunkBits = std::int64_t(length) * 8;
            position = 0;
            lastFastPosition = chunkBits - 64 + 7;
        }
    };

    struct SlowRead {
        State state;
        std::uint32_t code;
        bool complete;
    };

    // Takes the state by value and hands back the new one, so that the caller's
    // copy never has its address taken and can stay in registers.
    QARN_NO_INLINE static SlowRead ReadCodeSlowly(const QarnIo* io, State state, unsigned width,
                                                  std::uint32_t nextCode, std::uint32_t endCode) {
        std::uint32_t bits = 0;
        unsigned have = 0;
        for (;;) {
            while (have < width && state.position < state.chunkBits) {
                const unsigned offset = unsigned(state.position & 7);
                bits |= std::uint32_t(state.chunk[state.position >> 3] >> offset) << have;
                have += 8 - offset;
                state.position += 8 - offset;
            }
            if (have >= width) {
                // Bits taken past the code belong to the next one, in this chunk.
                state.position -= have - width;
                return {state, bits & ((1u << width) - 1), true};
            }
            if (have + 1 == width && nextCode == 1u << (width - 1) && bits == endCode)
                return {state, endCode, true};
            const std::uint8_t* begin = nullptr;
            const std::uint8_t* end = nullptr;
            if (io == nullptr || ReadNextChunk(*io, begin, end) != QarnReadChunk) return {state, 0, false};
            state.Start(begin, std::size_t(end - begin));
        }
    }

    const QarnIo* io_;
    State state_;
};

}  // namespace qarn::detail
