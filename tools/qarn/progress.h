// SPDX-License-Identifier: MIT
// The progress line the qarn tool keeps on standard error while a long run
// goes on, when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace qarn::tool {

class Progress {
public:
    // `inputSize` is the input's length when known (a regular file), else 0.
    Progress(const char* verb, std::uint64_t inputSize);

    // Cheap enough to call for every chunk: the line is drawn only after the
    // first second and then at most four times a second.
    void Update(std::uint64_t bytesRead, std::uint64_t bytesWritten);
    // Erases the line, if one was drawn.
    void Finish();

    double SecondsSinceStart() const;

private:
    using Clock = std::chrono::steady_clock;

    const char* verb_;
    std::uint64_t inputSize_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point nextDraw_;
};

}  // namespace qarn::tool
