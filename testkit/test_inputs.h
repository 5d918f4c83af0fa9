// SPDX-License-Identifier: MIT
// The inputs the tests share: random bytes, text-like words and the worked
// example. Each generator gives the same bytes for the same arguments.
#pragma once

#include <cstddef>

#include "bytes.h"

namespace qarn::test {

// `count` bytes below `limit`, each drawn on its own: no string repeats more
// often than chance makes it.
Bytes RandomBytes(std::size_t count, unsigned seed, unsigned limit = 256);

// `count` bytes below `limit` made of words (1 to 9 bytes) from a vocabulary
// of 200: repeats at every length, as in text.
Bytes Words(std::size_t count, unsigned seed, unsigned limit = 256);

// The worked example of docs/stream-format.md: the 24 bytes of TOBEORNOTTOBEORTOBEORNOT and
// the 21-byte stream they compress to with codeSize 8.
const Bytes& WorkedText();
const Bytes& WorkedStream();

}  // namespace qarn::test
