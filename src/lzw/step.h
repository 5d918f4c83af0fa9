// SPDX-License-Identifier: MIT
// What a resumable step of either engine stopped for.
//
// Both engines run as steps over a slice of input: a step codes until it
// needs more input, until its output space is full, or until the stream ends
// or turns out invalid, and leaves its state where the next step takes it up.
// The drivers decide what each stop means for their callers: the streaming
// calls call the reader or the writer, the memory calls and the objects look
// at their buffers. These are progress, never results of a call: the public
// results stay at the boundary.
#pragma once

#include <cstdint>

namespace qarn::detail {

enum class Step : std::uint8_t {
    kNeedInput,   // every byte of the input slice is used and the stream goes on
    kOutputFull,  // the output space is full: hand it over, then step again
    kEnd,         // the stream is complete
    kInvalid,     // an invalid code (decoder) or input byte (encoder)
};

}  // namespace qarn::detail
