// SPDX-License-Identifier: MIT
// The code stream's values and width rules, shared by both directions.
//
// With codeSize bits per root symbol the codes are: roots 0 .. 2^codeSize - 1,
// the clear code 2^codeSize, the end code 2^codeSize + 1, and string codes from
// 2^codeSize + 2 up to 4095. Codes are codeSize + 1 bits wide after every clear
// code and grow one bit at a time up to 12, packed least-significant bit first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qarn::detail {

inline constexpr int kMinCodeSize = 2;
inline constexpr int kMaxCodeSize = 11;
inline constexpr int kMaxCodeWidth = 12;
inline constexpr unsigned kTableSize = 1u << kMaxCodeWidth;  // codes 0 .. 4095
inline constexpr std::uint16_t NoCode = 0xFFFF;

// The longest string a table can define: every string code adds one byte to a
// shorter string, so with the first string code at 2^codeSize + 2 the last one,
// 4095, stands for at most 4095 - 2^codeSize bytes (4091 for codeSize 2).
inline constexpr unsigned kMaxStringLength = kTableSize - 1 - (1u << kMinCodeSize);

constexpr bool IsValidCodeSize(int codeSize) { return codeSize >= kMinCodeSize && codeSize <= kMaxCodeSize; }
constexpr std::uint16_t ClearCode(int codeSize) { return std::uint16_t(1u << codeSize); }
constexpr std::uint16_t EndCode(int codeSize) { return std::uint16_t(ClearCode(codeSize) + 1); }
constexpr std::uint16_t FirstStringCode(int codeSize) { return std::uint16_t(ClearCode(codeSize) + 2); }
constexpr int InitialCodeWidth(int codeSize) { return codeSize + 1; }

// Entry n is 2^n - 1: the mask that takes a code of n bits.
inline constexpr std::array<std::uint16_t, kMaxCodeWidth + 1> CodeMaskTable = [] {
    std::array<std::uint16_t, kMaxCodeWidth + 1> masks{};
    for (std::size_t n = 0; n < masks.size(); ++n) masks[n] = std::uint16_t((1u << n) - 1);
    return masks;
}();

}  // namespace qarn::detail
