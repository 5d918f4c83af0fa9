// SPDX-License-Identifier: MIT
// Writing code streams by hand, code by code, for the decoder's tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qarn::test {

// Packs (code, width) pairs least significant bit first, as any encoder would.
inline std::vector<std::uint8_t> PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codes) {
    std::vector<std::uint8_t> bytes;
    std::size_t bit = 0;
    for (auto [code, width] : codes)
        for (unsigned i = 0; i < width; ++i, ++bit) {
            if (bit % 8 == 0) bytes.push_back(0);
            bytes.back() |= std::uint8_t((code >> i & 1) << (bit % 8));
        }
    return bytes;
}

}  // namespace qarn::test
