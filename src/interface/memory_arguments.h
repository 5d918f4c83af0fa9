// SPDX-License-Identifier: MIT
// The checks both memory calls make before they take any storage or touch
// the destination.
#pragma once

#include <cstdint>

#include "qarn.h"

namespace qarn::detail {

struct MemoryArguments {
    std::int32_t sourceLength;  // 0 for an empty source, whatever the caller passed
    std::int32_t capacity;      // read once from the caller's pointer
};

// Whether QarnCompress or QarnDecompress may run with these arguments (see
// QarnInvalidArgument in qarn.h); when they may, what the call runs with.
// codeSize is each engine's to check.
bool ReadMemoryArguments(std::int32_t sourceLength, const std::uint8_t* source, const QarnParams* params,
                         const std::int32_t* destinationCapacity, const std::uint8_t* destination,
                         MemoryArguments& arguments);

}  // namespace qarn::detail
