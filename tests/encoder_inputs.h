// SPDX-License-Identifier: MIT
// Inputs that reach every path of the encoder: empty and one-byte streams,
// long strings and short ones, tables filled many times, every code size, and
// bytes that are no root at the code sizes below 8.
#pragma once

#include <algorithm>
#include <vector>

#include "testkit/test_inputs.h"

namespace qarn::test {

struct EncoderInput {
    const char* name;
    int codeSize;
    Bytes input;
};

inline std::vector<EncoderInput> EncoderInputs() {
    std::vector<EncoderInput> inputs = {
        {"Empty", 8, {}},
        {"OneByte", 8, {0x41}},
        {"WorkedText", 8, WorkedText()},
        {"OneByteRepeated", 8, Bytes(30000, 0x5a)},
        {"WordsFillTheTableManyTimes", 8, Words(60000, 1)},
        {"RandomBytes", 8, RandomBytes(20000, 2)},
        {"FirstByteIsNoRoot", 2, {4, 0, 1}},
    };
    for (int codeSize = 2; codeSize <= 11; ++codeSize) {
        const unsigned roots = 1u << std::min(codeSize, 8);
        inputs.push_back({"RandomRoots", codeSize, RandomBytes(6000, unsigned(codeSize), roots)});
        inputs.push_back({"WordsOfRoots", codeSize, Words(12000, unsigned(codeSize), roots)});
    }
    for (int codeSize = 2; codeSize < 8; ++codeSize) {
        Bytes input = Words(5000, unsigned(codeSize) + 20, 1u << codeSize);
        input[700 + std::size_t(codeSize) * 500] =
            std::uint8_t(1u << codeSize);  // the first byte that is no root
        inputs.push_back({"ByteThatIsNoRoot", codeSize, input});
    }
    return inputs;
}

}  // namespace qarn::test
