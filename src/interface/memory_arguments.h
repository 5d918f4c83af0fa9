// SPDX-License-Identifier: MIT
// The checks both memory calls make before they take any storage or touch
// the destination.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qarn.h"

namespace qarn::detail {

struct MemoryArguments {
    bool usable;
    std::size_t sourceLength;  // 0 for a length of 0 or below
    std::int32_t capacity;     // read once, never written
};

inline bool Overlap(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength) {
    const auto aStart = reinterpret_cast<std::uintptr_t>(a);
    const auto bStart = reinterpret_cast<std::uintptr_t>(b);
    return aLength != 0 && bLength != 0 && aStart < bStart + bLength && bStart < aStart + aLength;
}

inline MemoryArguments CheckMemoryArguments(std::int32_t sourceLength, const std::uint8_t* source,
                                            const QarnParams* params, const std::int32_t* destinationCapacity,
                                            const std::uint8_t* destination) {
    if (params == nullptr || destinationCapacity == nullptr) return {false, 0, 0};
    const std::int32_t capacity = *destinationCapacity;
    const std::size_t sourceBytes = sourceLength > 0 ? std::size_t(sourceLength) : 0;
    const bool usable = capacity > 0 && destination != nullptr && (sourceBytes == 0 || source != nullptr) &&
                        !Overlap(source, sourceBytes, destination, std::size_t(capacity));
    return {usable, sourceBytes, capacity};
}

}  // namespace qarn::detail
