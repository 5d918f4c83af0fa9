// SPDX-License-Identifier: MIT
// The caller's slices, as the objects' calls take them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qarn::detail {

// A null pointer is an empty slice, not an error, when its length is 0.
inline bool AreUsableSlices(const std::uint8_t* input, std::size_t inputLength, const std::uint8_t* output,
                            std::size_t outputCapacity) {
    return (input != nullptr || inputLength == 0) && (output != nullptr || outputCapacity == 0);
}

// Room for output, filled from its start.
struct OutputSlice {
    std::uint8_t* data;
    std::size_t capacity;
    std::size_t written;

    // Copies as many of the `length` bytes as there is room for; returns how many.
    std::size_t Put(const std::uint8_t* bytes, std::size_t length) {
        const std::size_t n = std::min(length, capacity - written);
        if (n != 0) std::memcpy(data + written, bytes, n);
        written += n;
        return n;
    }
};

}  // namespace qarn::detail
