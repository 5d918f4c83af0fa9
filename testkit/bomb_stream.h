// SPDX-License-Identifier: MIT
// A decompression bomb: the stream that makes every code the longest string a
// table can hold.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "code_packing.h"

namespace qarn::test {

struct Bomb {
    std::vector<std::uint8_t> stream;
    std::uint64_t outputLength = 0;  // bytes it decodes to, every one `root`
};

// After a clear code, one root and then every string code in turn, each the
// string being defined, so that code 4095 stands for 4095 - 2^codeSize copies
// of the root; then code 4095 at 12 bits `repeats` times with the table full
// and no clear code, then the end code.
inline Bomb MakeBomb(int codeSize, unsigned root, std::uint64_t repeats) {
    const unsigned clear = 1u << codeSize, first = clear + 2;
    unsigned width = unsigned(codeSize) + 1;
    std::vector<std::pair<unsigned, unsigned>> codes{{clear, width}, {root, width}};
    Bomb bomb;
    bomb.outputLength = 1;
    for (unsigned code = first; code < 4096; ++code) {
        codes.push_back({code, width});
        bomb.outputLength += code - first + 2;
        if (code + 1 == 1u << width && width < 12) ++width;
    }
    codes.insert(codes.end(), repeats, {4095, 12});
    bomb.outputLength += repeats * (4095 - clear);
    codes.push_back({clear + 1, 12});
    bomb.stream = PackCodes(codes);
    return bomb;
}

}  // namespace qarn::test
