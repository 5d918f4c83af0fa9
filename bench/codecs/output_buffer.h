// SPDX-License-Identifier: MIT
// Where a benchmarked call puts its output: memory allocated and touched once,
// before any timing, so that no run pays for page faults the next one skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qarn::bench {

class OutputBuffer {
public:
    explicit OutputBuffer(std::size_t capacity) : bytes_(capacity, 0) {}

    // Appends; false, appending nothing, when the bytes do not fit.
    bool Append(const std::uint8_t* data, std::size_t length) {
        if (length > bytes_.size() - length_) return false;
        if (length != 0) std::memcpy(bytes_.data() + length_, data, length);
        length_ += length;
        return true;
    }

    void Clear() { length_ = 0; }
    void SetLength(std::size_t length) { length_ = length; }

    std::uint8_t* Data() { return bytes_.data(); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Length() const { return length_; }
    std::size_t Capacity() const { return bytes_.size(); }

    bool Holds(const std::uint8_t* expected, std::size_t length) const {
        return length_ == length && (length == 0 || std::memcmp(bytes_.data(), expected, length) == 0);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t length_ = 0;
};

}  // namespace qarn::bench
