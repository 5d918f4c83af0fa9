// SPDX-License-Identifier: MIT
// The parameters a fuzz target takes from the front of its input, and the
// data after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

// A property the target checks; a failure is a crash that libFuzzer keeps.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace qarn::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next byte, 0 once the input is used up.
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t Word() { return std::uint16_t(Byte() << 8 | Byte()); }

    // 2 to 11.
    int CodeSize() { return 2 + Byte() % 10; }

    // A block size from two bytes: mostly small ones (1 included), some up to
    // 16 KiB, some 64 KiB.
    std::int32_t BufferSize() {
        const std::uint16_t word = Word();
        switch (word >> 14) {
            case 0:
                return 1 + (word & 15);
            case 1:
                return 1 + (word & 1023);
            case 2:
                return 1 + (word & 0x3FFF);
            default:
                return 1 << 16;
        }
    }

    // Whether the run's memory lies at guard pages (one value in 32:
    // they cost system calls) or in heap blocks that AddressSanitizer checks.
    bool GuardPages() { return Byte() % 32 == 0; }

    // How the data is cut into chunks, from two bytes.
    struct Chunking {
        std::uint8_t mode;
        std::uint8_t size;

        // `total` bytes all at once; in pieces of 1 to 256 bytes; in one-byte
        // pieces for the first 256 bytes; or in random lengths from 0 (an empty
        // chunk) up. The last of at most 1024 chunks takes all that is left,
        // since every chunk costs the guarded reader a few system calls.
        std::vector<std::size_t> Lengths(std::size_t total) const {
            std::vector<std::size_t> lengths;
            std::uint32_t state = 0x9E3779B9u ^ (std::uint32_t(mode) << 8 | size);
            for (std::size_t left = total; left != 0; left -= lengths.back()) {
                const std::size_t length = lengths.size() < 1023 ? Next(state, total - left) : left;
                lengths.push_back(length < left ? length : left);
            }
            return lengths;
        }

    private:
        std::size_t Next(std::uint32_t& state, std::size_t done) const {
            switch (mode % 4) {
                case 1:
                    return std::size_t(size) + 1;
                case 2:
                    return done < 256 ? 1 : SIZE_MAX;
                case 3:
                    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                    return state % (2 * (std::size_t(size) + 1));
                default:
                    return SIZE_MAX;
            }
        }
    };
    Chunking ChunkingOf() { return {Byte(), Byte()}; }

    std::span<const std::uint8_t> Rest() const {
        return at_ < size_ ? std::span(data_ + at_, size_ - at_) : std::span<const std::uint8_t>();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace qarn::fuzz
