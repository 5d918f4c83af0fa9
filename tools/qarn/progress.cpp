// SPDX-License-Identifier: MIT
#include "progress.h"

#include <cstdio>
#include <utility>

#include "common/platform.h"

namespace qarn::tool {

namespace {
constexpr std::chrono::milliseconds kQuietStart{1000};
constexpr std::chrono::milliseconds kRedrawEvery{250};
// Decimal megabytes, as the throughput and the -v summary have them.
constexpr double kMB = 1e6;
}  // namespace

// PrepareProgressLine() runs only when `wanted` is true. `start_` must stay declared before
// `nextDraw_`, which is computed from it.
Progress::Progress(std::string label, std::uint64_t inputSize, bool wanted)
    : label_(std::move(label)),
      inputSize_(inputSize),
      enabled_(wanted && platform::PrepareProgressLine()),
      start_(Clock::now()),
      nextDraw_(start_ + kQuietStart) {}

void Progress::Update(std::uint64_t bytesRead, std::uint64_t bytesWritten) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now < nextDraw_) return;
    // Counted from now, not from the missed deadline, so a stall isn't followed by a burst of
    // redraws.
    nextDraw_ = now + kRedrawEvery;
    // At least 1 here, since nothing passes the check above before kQuietStart is over; the
    // division below relies on that.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    char share[16] = "";
    // An unknown size (0) leaves `share` empty and avoids dividing by zero; 50 of 200 MB gives "
    // (25%)".
    if (inputSize_ > 0)
        std::snprintf(share, sizeof share, " (%.0f%%)", 100.0 * double(bytesRead) / double(inputSize_));
    char figures[128];
    // The closing escape clears what remains of a longer earlier line.
    std::snprintf(figures, sizeof figures, " %.1f MB%s -> %.1f MB, %.1f MB/s\x1b[K", double(bytesRead) / kMB,
                  share, double(bytesWritten) / kMB, double(bytesRead) / seconds / kMB);
    platform::WriteError("\rqarn: " + label_ + figures);
    shown_ = true;
}

// Clearing `shown_` makes a repeated call do nothing.
void Progress::Finish() {
    if (!shown_) return;
    platform::WriteError("\r\x1b[K");
    shown_ = false;
}

double Progress::SecondsSinceStart() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

}  // namespace qarn::tool
