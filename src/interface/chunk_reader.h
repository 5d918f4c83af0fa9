// SPDX-License-Identifier: MIT
// Asking the reader callback for the next non-empty chunk.
#pragma once

#include <cstdint>

#include "qarn.h"

namespace qarn::detail {

// Status given in place of the reader's for a chunk it got wrong: status 1 with
// a negative length, or a null chunk with a positive length.
inline constexpr std::int32_t kMalformedChunk = -1;

// Calls the reader until it delivers at least one byte or ends the input, and
// returns its status. On QarnReadChunk, [begin, end) is the new chunk.
inline std::int32_t ReadNextChunk(const QarnIo& io, const std::uint8_t*& begin, const std::uint8_t*& end) {
    for (;;) {
        std::int32_t length = 0;
        const std::uint8_t* data = nullptr;
        const std::int32_t status = io.read(&length, &data, io.context);
        if (status != QarnReadChunk) return status;
        if (length < 0 || (length > 0 && data == nullptr)) return kMalformedChunk;
        if (length == 0) continue;
        begin = data;
        end = data + length;
        return QarnReadChunk;
    }
}

}  // namespace qarn::detail
