// SPDX-License-Identifier: MIT
#include "chunking.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace qarn::test {

ChunkLengths EvenLengths(std::size_t total, std::size_t size) {
    if (total == 0) return {};
    if (size == 0) return {total};
    // 10 bytes by 4 give two lengths of 4 here and a last one of 2 below.
    ChunkLengths lengths(total / size, size);
    if (total % size != 0) lengths.push_back(total % size);
    return lengths;
}

ChunkLengths RandomLengths(std::size_t total, std::size_t longest, unsigned seed) {
    if (longest == 0) std::abort();  // the lengths would never add up
    std::mt19937 random(seed);
    ChunkLengths lengths;
    for (std::size_t left = total; left != 0;) {
        // The modulus is `longest` + 1 so that `longest` itself can be drawn, and the minimum
        // makes the last length fit exactly. A plain modulus of mt19937 gives the same lengths for
        // a seed with any standard library, which a distribution would not.
        const std::size_t length = std::min(left, std::size_t(random() % (longest + 1)));
        lengths.push_back(length);
        left -= length;
    }
    return lengths;
}

std::vector<Bytes> Cut(const Bytes& bytes, const ChunkLengths& lengths) {
    std::vector<Bytes> chunks;
    std::size_t at = 0;
    for (std::size_t length : lengths) {
        // `at` never passes the end, so the subtraction cannot wrap, whereas `at + length` could.
        if (length > bytes.size() - at) std::abort();  // lengths for another input
        chunks.emplace_back(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    if (at != bytes.size()) std::abort();
    return chunks;
}

}  // namespace qarn::test
