// SPDX-License-Identifier: MIT
// StringStack: where the decoder puts a string that does not fit in the room
// left in its output block, so that it can be handed over in pieces.
//
// A table walk yields a string last byte first, so the stack fills from the
// end of its storage downwards: the pending bytes are storage[top] up to
// storage[capacity - 1], in output order, and draining moves top up again.
// It is empty (top == capacity) between codes.
#pragma once

#include <cstdint>

#include "../lzw/code_stream.h"

namespace qarn::detail {

struct StringStack {
    std::uint16_t capacity;
    std::uint16_t top;

    std::uint8_t* Storage() { return reinterpret_cast<std::uint8_t*>(this + 1); }
};

// Room for the longest string any table can hold, rounded up.
inline constexpr std::uint16_t kStringStackCapacity = 4096;
static_assert(kStringStackCapacity >= kMaxStringLength);
// Spare bytes past the storage, so that strings may be copied in 16-byte steps.
inline constexpr unsigned kStringStackSpare = 16;

bool CreateStringStack(StringStack** stack, std::uint16_t capacity) noexcept;
void ReleaseStringStack(StringStack* stack) noexcept;

}  // namespace qarn::detail
