// SPDX-License-Identifier: MIT
#include "mixed_data.h"

#include <algorithm>
#include <cstring>

namespace qarn::bench {
namespace {
// Produces a repeatable pseudo-random byte stream in blocks of 1 MiB. The constructor draws a
// vocabulary of words, Fill copies from the current block and calls Refill whenever that is used
// up, and Refill picks one of five kinds of content for the next block. They share one generator
// state, so adding, dropping or reordering a draw changes the bytes that follow.
constexpr std::size_t kMiB = std::size_t(1) << 20;
}  // namespace

MixedData::MixedData(std::uint64_t seed) : state_(seed) {
    for (auto& word : vocabulary_) {
        // The length is 2 to 11 with the closing space included, so a word has 1 to 10 letters.
        word.resize(2 + Next() % 10);
        for (auto& byte : word) byte = std::uint8_t('a' + Next() % 26);
        word.back() = ' ';
    }
}

void MixedData::Fill(std::uint8_t* out, std::size_t length) {
    while (length != 0) {
        // buffer_ starts empty with at_ at 0, so the first call refills too.
        if (at_ == buffer_.size()) Refill();
        const std::size_t piece = std::min(length, buffer_.size() - at_);
        std::memcpy(out, buffer_.data() + at_, piece);
        out += piece, at_ += piece, length -= piece;
    }
}

// xorshift64.
std::uint64_t MixedData::Next() {
    // Zero maps to zero here and the state would never leave it, so the seed must be nonzero.
    state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17;
    return state_;
}

void MixedData::Refill() {
    buffer_.resize(kMiB);
    at_ = 0;
    std::uint8_t* out = buffer_.data();
    std::uint8_t* const end = out + buffer_.size();
    switch (Next() % 5) {
        case 0:  // text
            while (out != end) {
                const auto& word = vocabulary_[Next() % vocabulary_.size()];
                const std::size_t length = std::min(word.size(), std::size_t(end - out));
                out = std::copy_n(word.begin(), length, out);
            }
            break;
        case 1:  // noise
            // The block size is a multiple of 8, so whole words fill it with no tail left over.
            for (; end - out >= 8; out += 8) {
                const std::uint64_t value = Next();
                std::memcpy(out, &value, 8);
            }
            break;
        case 2:  // runs of up to 64 KiB
            while (out != end) {
                // A length of 0 writes nothing but still uses up two draws.
                const std::size_t length = std::min(std::size_t(Next() % 65536), std::size_t(end - out));
                out = std::fill_n(out, length, std::uint8_t(Next()));
            }
            break;
        case 3:  // four symbols
            while (out != end) {
                // One draw gives 32 symbols, two bits each from the low end: bits 10 pick index 2,
                // 'G'.
                std::uint64_t bits = Next();
                for (int i = 0; i < 32 && out != end; ++i, bits >>= 2)
                    *out++ = std::uint8_t("ACGT"[bits & 3]);
            }
            break;
        default:  // counting 32-bit integers
            for (std::uint32_t counter = std::uint32_t(Next()); end - out >= 4; out += 4, ++counter)
                std::memcpy(out, &counter, 4);
    }
}

}  // namespace qarn::bench
