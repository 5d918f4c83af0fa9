// SPDX-License-Identifier: MIT
#include "gif_framing.h"

#include <algorithm>
#include <cstring>

namespace qarn::tool {

// Puts GIF sub-block framing around a code stream and takes it off again, in memory. The writer
// needs Start, then Add for each piece, then Finish; it holds back a partial block between calls.
// The reader's Strip keeps its place between calls, so a sub-block may run across chunks.
void SubBlockWriter::Start(int codeSize, std::vector<std::uint8_t>& out) {
    out.push_back(std::uint8_t(codeSize));
    pendingLength_ = 0;
}

void SubBlockWriter::Add(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out) {
    while (length > 0) {
        const std::size_t take = std::min(kFull - pendingLength_, length);
        std::memcpy(pending_ + pendingLength_, data, take);
        pendingLength_ += take;
        data += take;
        length -= take;
        // A full block goes out at once, so pendingLength_ is below kFull at each pass and `take`
        // is at least 1.
        if (pendingLength_ == kFull) {
            out.push_back(std::uint8_t(kFull));
            out.insert(out.end(), pending_, pending_ + kFull);
            pendingLength_ = 0;
        }
    }
}

void SubBlockWriter::Finish(std::vector<std::uint8_t>& out) {
    if (pendingLength_ > 0) {
        out.push_back(std::uint8_t(pendingLength_));
        out.insert(out.end(), pending_, pending_ + pendingLength_);
        pendingLength_ = 0;
    }
    out.push_back(0);
}

// Works in place and returns the length of the data left at the front of `chunk`. From the bytes
// 8, 2, 16, 17, 0 it takes code size 8 and a sub-block of 2, moves 16 and 17 to the front, ends at
// the 0 and returns 2. Bytes after the terminator are ignored.
std::size_t SubBlockReader::Strip(std::uint8_t* chunk, std::size_t length) {
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < length && state_ != State::ended) {
        switch (state_) {
            case State::codeSize:
                codeSize_ = chunk[read++];
                state_ = State::length;
                break;
            case State::length:
                remaining_ = chunk[read++];
                state_ = remaining_ == 0 ? State::ended : State::data;
                break;
            case State::data: {
                const std::size_t take = std::min(remaining_, length - read);
                // The ranges may overlap, hence memmove; `written` never passes `read`, so no
                // unread byte is lost.
                std::memmove(chunk + written, chunk + read, take);
                written += take;
                read += take;
                remaining_ -= take;
                if (remaining_ == 0) state_ = State::length;
                break;
            }
            case State::ended:
                break;
        }
    }
    return written;
}

}  // namespace qarn::tool
