// SPDX-License-Identifier: MIT
// The progress line the qarn tool keeps on standard error while a long run
// goes on, when standard error is a terminal (and -q was not given).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qarn::tool {

class Progress {
public:
    // `label` says what is going on ("compressing notes.txt"); `inputSize` is
    // the input's length when known (a regular file), else 0. Nothing is shown
    // unless `wanted`.
    Progress(std::string label, std::uint64_t inputSize, bool wanted);

    // Cheap enough to call for every chunk: the line is drawn only after the
    // first second and then at most four times a second.
    void Update(std::uint64_t bytesRead, std::uint64_t bytesWritten);
    // Erases the line, if one was drawn.
    void Finish();

    double SecondsSinceStart() const;

private:
    using Clock = std::chrono::steady_clock;

    std::string label_;
    std::uint64_t inputSize_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point nextDraw_;
};

}  // namespace qarn::tool
