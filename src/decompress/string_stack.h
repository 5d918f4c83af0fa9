// SPDX-License-Identifier: MIT
// StringStack: where the decoder builds a string that runs past the end of
// its output window (or of the caller's buffer), so that it can be placed in
// pieces: from the start of the storage, copied front to back or walked back
// to front (a table walk yields a string last byte first). The stack holds
// no string between codes; top stays at capacity.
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
