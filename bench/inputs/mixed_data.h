// SPDX-License-Identifier: MIT
// An endless input for the long stream: bytes that change character every MiB
// (words, noise, runs of up to 64 KiB, four symbols, counting 32-bit
// integers). Only the seed decides them, never how they are asked for, so two
// generators of the same seed give the same bytes to the compressor and to the
// check of the decompressor's output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qarn::bench {

class MixedData {
public:
    explicit MixedData(std::uint64_t seed);

    // The next `length` bytes.
    void Fill(std::uint8_t* out, std::size_t length);

private:
    std::uint64_t Next();
    void Refill();

    std::uint64_t state_;
    std::array<std::vector<std::uint8_t>, 300> vocabulary_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
};

}  // namespace qarn::bench
