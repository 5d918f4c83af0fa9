// SPDX-License-Identifier: MIT
// BitReader: takes codes, least significant bit first, from a slice of input
// in place.
//
// The bits not yet taken wait in a word-sized buffer, the next one in its
// lowest bit. When it holds fewer bits than the next code needs and a whole
// word of the slice is left, Fill tops it up with one unaligned load, enough
// for several codes of any width (4, or 2 on 32-bit targets), and each code
// then costs a mask and a shift: the loop looks at the slice's bounds once
// per fill, not once per code. Near the slice's end the bytes are taken one
// at a time, never from past the end. When the bits left (in the buffer and
// the slice) are fewer than the next code needs, the reader says so, unless
// those bits already make the end code; the buffer keeps them for the next
// slice, so a code may be spread over any number of slices, and a slice is
// never touched once the next one has come.
//
// A reader lives in a local variable of the decoding loop, so that its state
// stays in registers; the buffer outlives it in a BitBuffer between slices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "../lzw/byte_order.h"
#include "../lzw/code_stream.h"
#include "../lzw/compiler.h"

namespace qarn::detail {

// The buffer is a register wide, so that 32-bit targets shift one register.
using BitWord = std::conditional_t<sizeof(void*) >= 8, std::uint64_t, std::uint32_t>;

// The bits a reader has taken from earlier slices and not yet given out.
struct BitBuffer {
    BitWord bits = 0;    // the next one lowest; 0 above them
    unsigned count = 0;  // how many
};

// What a slow fill found.
enum class Supply {
    kCode,      // the buffer holds the next code
    kEndCode,   // the bits left make the end code, one bit narrower than read
    kNeedInput  // the slice is used up before the next code; the bits wait in the buffer
};

class BitReader {
public:
    static constexpr unsigned kWordBits = 8 * sizeof(BitWord);

    BitReader(BitBuffer buffer, const std::uint8_t* slice, std::size_t length)
        : bits_(buffer.bits), count_(buffer.count), next_(slice), end_(slice + length) {
        fastLimit_ =
            length >= sizeof(BitWord) ? reinterpret_cast<std::uintptr_t>(end_) - (sizeof(BitWord) - 1) : 0;
    }

    BitBuffer Buffer() const { return {bits_, count_}; }
    // The first byte of the slice whose bits are not in the buffer yet.
    const std::uint8_t* Next() const { return next_; }
    // How many bits of the slice's start have been taken: those loaded less those waiting.
    std::size_t BitsTaken(const std::uint8_t* slice) const { return std::size_t(next_ - slice) * 8 - count_; }

    // Whether the buffer holds a code of `width` bits.
    QARN_FORCE_INLINE bool Holds(unsigned width) const { return count_ >= width; }

    // Tops the buffer up to at least kWordBits - 8 bits; false, touching
    // nothing, when less than a word of the slice is left (then FillSlowly).
    QARN_FORCE_INLINE bool Fill() {
        if (reinterpret_cast<std::uintptr_t>(next_) >= fastLimit_) [[unlikely]]
            return false;
        // The bits loaded past the last whole byte are loaded again, at the
        // same places, by the next fill; or-ing them twice changes nothing.
        bits_ |= Load(next_) << count_;
        next_ += (kWordBits - 1 - count_) >> 3;
        count_ |= kWordBits - 8;
        return true;
    }

    // Takes a code of `width` bits (mask = 2^width - 1) that the buffer holds.
    QARN_FORCE_INLINE std::size_t Take(unsigned width, std::size_t mask) {
        const std::size_t code = std::size_t(bits_) & mask;
        bits_ >>= width;
        count_ -= width;
        return code;
    }

    // Makes the buffer hold a code of `width` bits, taking the slice's last
    // bytes one at a time. Right after the width has grown (nextCode is
    // 2^(width - 1)), an encoder that makes no width test after its last code
    // writes the end code one bit narrower; then the code's low width - 1
    // bits are the end code whatever its top bit is (both values end the
    // stream), so when the input at hand holds only those bits, they are taken
    // as the end code without waiting for the bit more: the stream may be
    // followed by nothing.
    QARN_FORCE_INLINE Supply FillSlowly(unsigned width, std::uint32_t nextCode, std::uint32_t endCode) {
        while (count_ <= kWordBits - 8 && next_ != end_) {
            bits_ |= BitWord(*next_++) << count_;
            count_ += 8;
        }
        if (count_ >= width) return Supply::kCode;
        if (IsNarrowEndCode(std::uint32_t(bits_) & ((1u << count_) - 1), count_, width, nextCode, endCode))
            return Supply::kEndCode;
        return Supply::kNeedInput;
    }

    // Whether the `bits` lowest bits of `code`, read where a code of `width`
    // bits was due, are the end code written one bit narrower.
    static constexpr bool IsNarrowEndCode(std::uint32_t code, unsigned bits, unsigned width,
                                          std::uint32_t nextCode, std::uint32_t endCode) {
        return bits + 1 == width && nextCode == 1u << bits && code == endCode;
    }

private:
    static BitWord Load(const std::uint8_t* bytes) {
        if constexpr (sizeof(BitWord) == 8)
            return LoadLittleEndian64(bytes);
        else
            return LoadLittleEndian32(bytes);
    }

    BitWord bits_;
    unsigned count_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uintptr_t fastLimit_;  // Fill may load a word from below this address
};

}  // namespace qarn::detail
