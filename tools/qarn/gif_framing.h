// SPDX-License-Identifier: MIT
// GIF image data around a code stream: the code-size byte, the stream in
// sub-blocks of up to 255 bytes, each after its length byte, and the
// zero-length sub-block that ends the data. Both classes work on bytes in
// memory, chunk by chunk, so the tool's memory stays the same for any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qarn::tool {

// GIF's colour tables have 2 to 256 entries, so its code size byte is 2 to 8.
inline constexpr int kGifSmallestCodeSize = 2;
inline constexpr int kGifLargestCodeSize = 8;

// Frames a code stream: Start, Add as often as needed, Finish. Every sub-block
// but the last is 255 bytes long, as GIF encoders write them.
class SubBlockWriter {
public:
    // Appends the code-size byte.
    void Start(int codeSize, std::vector<std::uint8_t>& out);
    // Appends every full sub-block the stream now fills; keeps the rest for later.
    void Add(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);
    // Appends the last, shorter sub-block (if any bytes are left) and the terminator.
    void Finish(std::vector<std::uint8_t>& out);

private:
    static constexpr std::size_t kFull = 255;
    std::uint8_t pending_[kFull];
    std::size_t pendingLength_ = 0;
};

// Takes the framing off: the code-size byte and the length bytes go, the data
// of the sub-blocks stays, and the zero-length sub-block ends the data.
class SubBlockReader {
public:
    // Strips the framing from `length` bytes at `chunk`, in place, and returns
    // how many bytes of code stream are now at its start. Nothing after the
    // terminator is taken.
    std::size_t Strip(std::uint8_t* chunk, std::size_t length);

    // The code-size byte, or -1 until it was read.
    int CodeSize() const { return codeSize_; }
    // True once the terminator was read.
    bool Ended() const { return state_ == State::ended; }

private:
    enum class State { codeSize, length, data, ended };
    State state_ = State::codeSize;
    int codeSize_ = -1;
    std::size_t remaining_ = 0;  // bytes of the current sub-block still to come
};

}  // namespace qarn::tool
