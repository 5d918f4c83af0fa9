// SPDX-License-Identifier: MIT
// A valid code stream whose every choice the fuzz input makes, with the bytes
// it decodes to: a plain model of the decoder's table picks each code with a
// number taken two bytes at a time from the input (then with numbers that
// follow from it): roots, strings of the generation, the string being defined
// (KwKwK), clear codes now and then, and full tables read on at 12 bits for a
// while before their clear code. Written for speed, as the fuzz targets run
// it for every input; the tests' own model is testkit/random_codes.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "testkit/random_codes.h"

namespace qarn::fuzz {

class PickedCodeStream {
public:
    explicit PickedCodeStream(int codeSize) : codeSize_(codeSize), clear_(1u << codeSize) {
        for (unsigned code = 0; code < clear_; ++code)
            entries_[code] = {0, std::uint8_t(code), std::uint8_t(code), 1};
        Reset();
    }

    test::CodedStream Make(std::span<const std::uint8_t> picks, std::size_t codes) {
        std::uint32_t state = 0x2545F491u;
        for (std::uint8_t byte : picks) state = (state ^ byte) * 0x01000193u;
        std::size_t at = 0;
        auto choose = [&]() -> std::uint32_t {
            if (at + 2 <= picks.size()) {
                at += 2;
                return std::uint32_t(picks[at - 2] << 8 | picks[at - 1]);
            }
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            return state & 0xFFFF;
        };
        coded_.stream.reserve(codes * 12 / 8 + 8);
        unsigned fullFor = choose() % 3000;  // codes read at a full table before its clear code
        if (choose() & 1) Put(clear_);
        // Strings picked from the end of a full table are long: the output is
        // cut at 64 KiB, so that no input takes long.
        for (std::size_t n = 0; n < codes && outputLength_ < kOutputLimit; ++n) {
            const std::uint32_t pick = choose();
            const bool full = nextCode_ == 4096;
            if ((full && fullFor-- == 0) || (pick & 0x3FFF) == 0x3FFF) {
                Put(clear_);
                Reset();
                fullFor = pick % 3000;
                continue;
            }
            const unsigned strings = nextCode_ - (clear_ + 2);
            const unsigned kind = pick & 7, value = pick >> 3;
            unsigned code;
            if (kind == 0 && previous_ != kNone && !full)
                code = nextCode_;  // the string being defined
            else if (kind <= 2 || strings == 0)
                code = value % clear_;
            else
                code = clear_ + 2 + value % strings;
            Put(code);
            Take(code);
        }
        Put(clear_ + 1);
        if (bits_ != 0) coded_.stream.push_back(std::uint8_t(pending_));
        coded_.output.assign(output_.get(), output_.get() + outputLength_);
        return std::move(coded_);
    }

private:
    static constexpr unsigned kNone = ~0u;
    static constexpr std::size_t kOutputLimit = 1 << 16;
    struct Entry {
        std::uint16_t prefix;
        std::uint8_t first;
        std::uint8_t last;
        std::uint16_t length;
    };

    void Reset() {
        nextCode_ = clear_ + 2;
        width_ = unsigned(codeSize_) + 1;
        previous_ = kNone;
    }

    void Put(unsigned code) {
        pending_ |= std::uint64_t(code) << bits_;
        for (bits_ += width_; bits_ >= 8; bits_ -= 8, pending_ >>= 8)
            coded_.stream.push_back(std::uint8_t(pending_));
    }

    // A data code at or below the next free code: the entry it defines, then its string.
    void Take(unsigned code) {
        if (previous_ != kNone && nextCode_ < 4096) {
            const Entry& previous = entries_[previous_];
            const std::uint8_t first = code == nextCode_ ? previous.first : entries_[code].first;
            entries_[nextCode_] = {std::uint16_t(previous_), previous.first, first,
                                   std::uint16_t(previous.length + 1)};
            if (++nextCode_ == 1u << width_ && width_ < 12) ++width_;
        }
        // Grown by doubling and never zero-filled: this runs for every byte of every picked stream.
        const std::size_t length = entries_[code].length;
        if (outputLength_ + length > outputCapacity_) {
            outputCapacity_ = std::max<std::size_t>(2 * outputCapacity_, outputLength_ + length + 4096);
            std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[outputCapacity_]);
            std::copy_n(output_.get(), outputLength_, larger.get());
            output_ = std::move(larger);
        }
        outputLength_ += length;
        std::uint8_t* end = output_.get() + outputLength_;
        for (unsigned at = code;; at = entries_[at].prefix) {
            *--end = entries_[at].last;
            if (at < clear_) break;
        }
        previous_ = code;
    }

    const int codeSize_;
    const unsigned clear_;
    Entry entries_[4096];
    unsigned nextCode_ = 0;
    unsigned width_ = 0;
    unsigned previous_ = kNone;
    std::uint64_t pending_ = 0;
    unsigned bits_ = 0;
    test::CodedStream coded_;
    std::unique_ptr<std::uint8_t[]> output_;
    std::size_t outputLength_ = 0;
    std::size_t outputCapacity_ = 0;
};

// How many codes an input of `size` bytes picks: 50 times the mode's bits 1
// to 7, but at most two per byte, so that the work grows with the input as the
// fuzzer expects it to (a full table takes about 2 KiB).
inline std::size_t PickedCount(std::uint8_t mode, std::size_t size) {
    return std::min(std::size_t(mode >> 1) * 50, size * 2);
}

inline test::CodedStream PickedCodes(std::span<const std::uint8_t> picks, int codeSize, std::size_t codes) {
    return PickedCodeStream(codeSize).Make(picks, codes);
}

}  // namespace qarn::fuzz
