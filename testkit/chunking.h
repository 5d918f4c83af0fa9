// SPDX-License-Identifier: MIT
// How a test cuts an input into the chunks a reader hands over: a list of
// chunk lengths that add up to the input's length, 0 standing for an empty
// chunk. The scripted reader and the guarded reader both take it.
#pragma once

#include <cstddef>
#include <vector>

#include "bytes.h"

namespace qarn::test {

using ChunkLengths = std::vector<std::size_t>;

// All `total` bytes at once for a size of 0, else pieces of `size` with a
// shorter last one; no chunk at all for 0 bytes.
ChunkLengths EvenLengths(std::size_t total, std::size_t size);

// Lengths drawn from 0 to `longest` (at least 1), empty chunks among them.
ChunkLengths RandomLengths(std::size_t total, std::size_t longest, unsigned seed);

// `bytes` cut at `lengths`.
std::vector<Bytes> Cut(const Bytes& bytes, const ChunkLengths& lengths);

}  // namespace qarn::test
