// SPDX-License-Identifier: MIT
// How a code stream ends, found from its codes and the width rules alone. No
// strings are kept: this is a second, much smaller model of the decoder than
// its table, good for saying where and why a decoding stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qarn::fuzz {

struct CodeWalk {
    enum class End {
        kEndCode,        // the end code, at the width it is read with
        kNarrowEndCode,  // right after a widening, the end code in the narrower width, the extra bit 1
        kInputEnded,     // no end code: the stream stops within or after a code
        kInvalidCode,    // a code above the next free code, or equal to it with no code before it
    };
    End end = End::kInputEnded;
    bool aboveNextCode = false;  // kInvalidCode: above the next free code (else: equal, no previous code)
    // kEndCode and kNarrowEndCode: the bits up to the end code's last one. Right
    // after a widening that is its last bit in the narrower width, whatever the
    // bit after it holds: both values it can give are taken as the end code.
    std::size_t endBits = 0;
};

inline CodeWalk WalkCodes(std::span<const std::uint8_t> stream, int codeSize) {
    const unsigned clear = 1u << codeSize;
    const unsigned end = clear + 1;
    unsigned width = unsigned(codeSize) + 1;
    unsigned nextCode = clear + 2;
    bool previous = false;
    bool justWidened = false;
    const std::size_t bits = stream.size() * 8;
    // `count` bits (at most 12) from bit `at` on, all within the stream.
    auto bitsAt = [&](std::size_t at, unsigned count) {
        unsigned word = 0;
        for (std::size_t byte = at / 8, i = 0; i < 3 && byte + i < stream.size(); ++i)
            word |= unsigned(stream[byte + i]) << (8 * i);
        return word >> (at % 8) & ((1u << count) - 1);
    };
    for (std::size_t at = 0;;) {
        const bool narrowEnd = justWidened && bits - at >= width - 1 && bitsAt(at, width - 1) == end;
        if (narrowEnd && (bits - at < width || bitsAt(at, width) == end))
            return {CodeWalk::End::kEndCode, false, at + width - 1};
        if (narrowEnd) return {CodeWalk::End::kNarrowEndCode, false, at + width - 1};
        // The stream's end within a code, or at its end.
        if (bits - at < width) return {CodeWalk::End::kInputEnded};
        const unsigned code = bitsAt(at, width);
        if (code == end) return {CodeWalk::End::kEndCode, false, at + width};
        at += width;
        justWidened = false;
        if (code == clear) {
            width = unsigned(codeSize) + 1;
            nextCode = clear + 2;
            previous = false;
            continue;
        }
        if (code > nextCode || (code == nextCode && !previous))
            return {CodeWalk::End::kInvalidCode, code > nextCode};
        if (previous && nextCode < 4096 && ++nextCode == 1u << width && width < 12) {
            ++width;
            justWidened = true;
        }
        previous = true;
    }
}

}  // namespace qarn::fuzz
