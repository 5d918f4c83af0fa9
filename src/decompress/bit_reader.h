// SPDX-License-Identifier: MIT
// BitReader: takes codes, least significant bit first, from the reader's
// chunks in place.
//
// The bits not yet taken wait in a word-sized buffer, the next one in its
// lowest bit. When it holds fewer bits than the next code needs and a whole
// word of the chunk is left, Fill tops it up with one unaligned load, enough
// for several codes of any width (4, or 2 on 32-bit targets), and each code
// then costs a mask and a shift: the loop looks at the chunk's bounds once
// per fill, not once per code. Near the chunk's end the bytes are
// taken one at a time, never from past the end. A new chunk is asked for
// exactly when the bits left (in the buffer and the chunk) are fewer than the
// next code needs, unless those bits already make the end code; a code may be
// spread over any number of chunks, and a chunk is not touched once the
// reader has been called again: its last bits wait in the buffer.
//
// A reader is meant to live in a local variable of the decoding loop, so that
// its state stays in registers; the slow path works on a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "../interface/chunk_reader.h"
#include "../lzw/byte_order.h"
#include "../lzw/code_stream.h"
#include "../lzw/compiler.h"
#include "qarn.h"

namespace qarn::detail {

class BitReader {
public:
    // The buffer is a register wide, so that 32-bit targets shift one register.
    using Word = std::conditional_t<sizeof(void*) >= 8, std::uint64_t, std::uint32_t>;
    static constexpr unsigned kWordBits = 8 * sizeof(Word);

    explicit BitReader(const QarnIo& io) : io_(&io) {}
    // Over one chunk that is all the input there is.
    BitReader(const std::uint8_t* chunk, std::size_t length) : io_(nullptr) { state_.Start(chunk, length); }

    // Whether the buffer holds a code of `width` bits.
    QARN_FORCE_INLINE bool Holds(unsigned width) const { return state_.count >= width; }

    // Tops the buffer up to at least kWordBits - 8 bits; false, touching
    // nothing, when less than a word of the chunk is left (then FillSlowly).
    QARN_FORCE_INLINE bool Fill() {
        if (reinterpret_cast<std::uintptr_t>(state_.next) >= state_.fastLimit) [[unlikely]]
            return false;
        // The bits loaded past the last whole byte are loaded again, at the
        // same places, by the next fill; or-ing them twice changes nothing.
        state_.bits |= Load(state_.next) << state_.count;
        state_.next += (kWordBits - 1 - state_.count) >> 3;
        state_.count |= kWordBits - 8;
        return true;
    }

    // Takes a code of `width` bits (mask = 2^width - 1) that the buffer holds.
    QARN_FORCE_INLINE std::uint32_t Take(unsigned width, std::uint32_t mask) {
        const std::uint32_t code = std::uint32_t(state_.bits) & mask;
        state_.bits >>= width;
        state_.count -= width;
        return code;
    }

    // What FillSlowly found.
    enum class Supply {
        kCode,       // the buffer holds the next code
        kEndCode,    // the bits left make the end code, one bit narrower than read
        kInputEnded  // the reader ended the input first; the bits of the incomplete code are dropped
    };

    // Makes the buffer hold a code of `width` bits, taking the chunk's last
    // bytes one at a time and asking the reader for more when they are not
    // enough. Right after the width has grown (nextCode is 2^(width - 1)), an
    // encoder that makes no width test after its last code writes the end code
    // one bit narrower; then the code's low width - 1 bits are the end code
    // whatever its top bit is (both values end the stream), so when the input
    // at hand holds only those bits, the code is taken as the end code without
    // asking the reader for the one bit more: the stream may be followed by
    // nothing. After kInputEnded the reader must not be called again.
    QARN_FORCE_INLINE Supply FillSlowly(unsigned width, std::uint32_t nextCode, std::uint32_t endCode) {
        const SlowFill fill = FillFromEdge(io_, state_, width, nextCode, endCode);
        state_ = fill.state;
        return fill.supply;
    }

private:
    static Word Load(const std::uint8_t* bytes) {
        if constexpr (sizeof(Word) == 8)
            return LoadLittleEndian64(bytes);
        else
            return LoadLittleEndian32(bytes);
    }

    struct State {
        Word bits = 0;                       // the bits not yet taken, the next one lowest; 0 above them
        unsigned count = 0;                  // how many bits of `bits` are not yet taken
        const std::uint8_t* next = nullptr;  // the chunk's first byte not in `bits`
        const std::uint8_t* end = nullptr;   // the chunk's end
        std::uintptr_t fastLimit = 0;        // Fill may load a word from below this address

        void Start(const std::uint8_t* begin, std::size_t length) {
            next = begin;
            end = begin + length;
            fastLimit =
                length >= sizeof(Word) ? reinterpret_cast<std::uintptr_t>(end) - (sizeof(Word) - 1) : 0;
        }
    };

    struct SlowFill {
        State state;
        Supply supply;
    };

    // Takes the state by value and hands back the new one, so that the caller's
    // copy never has its address taken and can stay in registers.
    QARN_NO_INLINE static SlowFill FillFromEdge(const QarnIo* io, State state, unsigned width,
                                                std::uint32_t nextCode, std::uint32_t endCode) {
        for (;;) {
            while (state.count <= kWordBits - 8 && state.next != state.end) {
                state.bits |= Word(*state.next++) << state.count;
                state.count += 8;
            }
            if (state.count >= width) return {state, Supply::kCode};
            if (state.count + 1 == width && nextCode == 1u << (width - 1) &&
                (std::uint32_t(state.bits) & ((1u << state.count) - 1)) == endCode)
                return {state, Supply::kEndCode};
            const std::uint8_t* begin = nullptr;
            const std::uint8_t* end = nullptr;
            if (io == nullptr || ReadNextChunk(*io, begin, end) != QarnReadChunk)
                return {state, Supply::kInputEnded};
            state.Start(begin, std::size_t(end - begin));
        }
    }

    const QarnIo* io_;
    State state_;
};

}  // namespace qarn::detail
