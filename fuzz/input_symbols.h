// SPDX-License-Identifier: MIT
// The data a fuzz input stands for: below codeSize 8 its bits taken codeSize
// at a time, least significant first, so that a few KiB of input fill the
// table even with 2-bit symbols; or its bytes as they are, roots or not.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qarn::fuzz {

// The symbols the input's data stands for, below 2^codeSize unless bytes are kept as they are.
inline std::vector<std::uint8_t> Symbols(std::span<const std::uint8_t> rest, bool asBytes, int codeSize) {
    if (asBytes || codeSize >= 8) return {rest.begin(), rest.end()};
    std::vector<std::uint8_t> symbols(rest.size() * 8 / std::size_t(codeSize));
    const unsigned mask = (1u << codeSize) - 1;
    std::size_t at = 0;
    unsigned pending = 0, bits = 0;
    for (std::uint8_t& symbol : symbols) {
        if (bits < unsigned(codeSize)) pending |= unsigned(rest[at++]) << bits, bits += 8;
        symbol = std::uint8_t(pending & mask);
        pending >>= codeSize, bits -= unsigned(codeSize);
    }
    return symbols;
}

// The symbols, then each further round of them shifted one symbol on.
inline std::vector<std::uint8_t> Data(std::span<const std::uint8_t> rest, std::uint8_t flags, int codeSize) {
    const std::vector<std::uint8_t> symbols = Symbols(rest, (flags & 1) != 0, codeSize);
    const std::size_t rounds = 1 + (flags >> 1 & 3);
    const std::size_t length = std::min<std::size_t>(symbols.size() * rounds, 24 << 10);
    std::vector<std::uint8_t> data;
    data.reserve(length);
    for (std::size_t round = 0; data.size() < length; ++round) {
        const std::size_t shift = round % symbols.size();
        const auto take = [&](std::size_t from, std::size_t to) {
            to = std::min(to, from + (length - data.size()));
            data.insert(data.end(), symbols.begin() + std::ptrdiff_t(from),
                        symbols.begin() + std::ptrdiff_t(to));
        };
        take(shift, symbols.size());
        take(0, shift);
    }
    return data;
}

}  // namespace qarn::fuzz
