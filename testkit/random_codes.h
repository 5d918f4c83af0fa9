// SPDX-License-Identifier: MIT
// Random code streams that are valid to the last code, with the bytes they
// stand for, from a plain model of the decoder's table: every kind of code at
// every width, strings being defined (KwKwK), full tables read on at 12 bits
// until a late clear code, and clear codes anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qarn::test {

struct CodedStream {
    std::vector<std::uint8_t> stream;  // ends with the end code
    std::vector<std::uint8_t> output;  // what it decodes to
};

// About `codes` codes with codeSize 2 to 11, each picked with a few numbers
// from `choose` (16 bits of them are enough).
CodedStream ValidCodes(int codeSize, std::size_t codes, const std::function<std::uint32_t()>& choose);

// The same, picked at random.
CodedStream RandomValidCodes(int codeSize, std::size_t codes, unsigned seed);

}  // namespace qarn::test
