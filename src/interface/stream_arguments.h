// SPDX-License-Identifier: MIT
// The checks both streaming calls make before they take any storage or call
// any callback.
#pragma once

#include "qarn.h"

namespace qarn::detail {

inline bool AreUsableStreamArguments(const QarnIo* io, const QarnParams* params) {
    return io != nullptr && params != nullptr && io->read != nullptr && io->write != nullptr &&
           io->bufferSize > 0;
}

}  // namespace qarn::detail
