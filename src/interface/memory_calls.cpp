// SPDX-License-Identifier: MIT
// The memory calls' shared argument checks. QarnCompress (compress_calls.cpp)
// and QarnDecompress (decompress_calls.cpp) drive their engines straight over
// the caller's two buffers.
#include <cstddef>
#include <cstdint>

#include "memory_arguments.h"
#include "qarn.h"

namespace qarn::detail {
namespace {

bool Overlap(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength) {
    const auto aStart = reinterpret_cast<std::uintptr_t>(a);
    const auto bStart = reinterpret_cast<std::uintptr_t>(b);
    return aLength != 0 && bLength != 0 && aStart < bStart + bLength && bStart < aStart + aLength;
}

}  // namespace

bool ReadMemoryArguments(std::int32_t sourceLength, const std::uint8_t* source, const QarnParams* params,
                         const std::int32_t* destinationCapacity, const std::uint8_t* destination,
                         MemoryArguments& arguments) {
    if (params == nullptr || destinationCapacity == nullptr) return false;
    const std::int32_t capacity = *destinationCapacity;  // read once, never written
    const std::int32_t sourceBytes = sourceLength > 0 ? sourceLength : 0;
    if (capacity <= 0 || destination == nullptr || (sourceBytes > 0 && source == nullptr) ||
        Overlap(source, std::size_t(sourceBytes), destination, std::size_t(capacity)))
        return false;
    arguments = {sourceBytes, capacity};
    return true;
}

}  // namespace qarn::detail
