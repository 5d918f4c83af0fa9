// Random code streams that are valid to the last code, with the bytes they
// stand for, from a plain model of the decoder's table: every kind of code at
// every width, strings being defined (KwKwK), full tables read on at 12 bits
// until a late clear code, and clear codes anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qarn::test {

struct CodedStream {
    std::vector<std::uint8_t> stream;  // ends with the end code
    std::vector<std::uint8_t> output;  // what it decodes to
};

// About `codes` random codes with codeSize 2 to 11.
CodedStream RandomValidCodes(int codeSize, std::size_t codes, unsigned seed);

}  // namespace qarn::test
