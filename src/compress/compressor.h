// SPDX-License-Identifier: MIT
// The encoder's entry for QarnCompress, beside QarnCompressEx.
#pragma once

#include <cstdint>

#include "qarn.h"

namespace qarn::detail {

// QarnCompress once its arguments have been checked: the source (sourceLength
// bytes; none when 0 or negative) compressed straight into the destination.
// The results are those of QarnCompressEx with a reader that hands over the
// whole source at once and a writer that copies blocks of `capacity` bytes
// into the destination while it has room; the working storage does not
// depend on the capacity.
std::int32_t CompressToDestination(std::int32_t sourceLength, const std::uint8_t* source,
                                   const QarnParams* params, std::int32_t capacity,
                                   std::uint8_t* destination);

}  // namespace qarn::detail
