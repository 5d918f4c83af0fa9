// SPDX-License-Identifier: MIT
// The two extremes: bytes no coder can shrink, and one byte value throughout.
#include "inputs.h"
#include "pseudo_random.h"

namespace qarn::bench {

Bytes RandomBytes(std::size_t size) {
    PseudoRandom random(0xa11ce);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word = random.Next();
        for (std::size_t k = i; k < i + 8 && k < size; ++k, word >>= 8) bytes[k] = std::uint8_t(word);
    }
    return bytes;
}

Bytes LongRun(std::size_t size) { return Bytes(size, 'a'); }

}  // namespace qarn::bench
