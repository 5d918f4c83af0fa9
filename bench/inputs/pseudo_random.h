// SPDX-License-Identifier: MIT
// SplitMix64: a tiny, fast generator with a fixed seed, so that every run of
// the benchmarks sees exactly the same inputs.
#pragma once

#include <cstdint>

namespace qarn::bench {

class PseudoRandom {
public:
    explicit PseudoRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * 0x1.0p-53; }

    // Uniform in [0, bound).
    std::uint32_t Below(std::uint32_t bound) { return std::uint32_t((Next() >> 32) * bound >> 32); }

private:
    std::uint64_t state_;
};

}  // namespace qarn::bench
