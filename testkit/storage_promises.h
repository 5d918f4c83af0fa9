// SPDX-License-Identifier: MIT
// How many blocks of working storage each call takes, as qarn.h promises.
#pragma once

#include "qarn.h"

namespace qarn::test {

// QarnCompressEx and QarnCompress: one block for the table and the output
// block (or the destination's spare bytes).
inline constexpr int kCompressorAcquires = 1;
// QarnDecompressEx and QarnDecompress: one block for the table's entries and
// the output window.
inline constexpr int kDecompressorAcquires = 1;

using StreamingCall = int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

inline int AcquiresOf(StreamingCall call) {
    return call == QarnCompressEx ? kCompressorAcquires : kDecompressorAcquires;
}

}  // namespace qarn::test
