// Wall-clock timing for the comparison: one warm-up run, then the median of
// several, so that a single disturbed run moves nothing.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace qarn::bench {

// Seconds per run of `run` (which returns false on failure): the median of
// `repetitions` runs after one warm-up. Negative if any run failed.
template <typename Run>
double MedianSeconds(int repetitions, Run&& run) {
    if (!run()) return -1;
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = run();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) return -1;
    }
    std::sort(seconds.begin(), seconds.end());
    const std::size_t middle = seconds.size() / 2;
    return seconds.size() % 2 != 0 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
}

// Seconds per call of `call`, for calls too short to time one by one: each
// repetition times a batch that lasts at least `batchSeconds`.
template <typename Call>
double MedianSecondsPerCall(int repetitions, double batchSeconds, Call&& call) {
    if (!call()) return -1;
    long calls = 1;
    for (;;) {  // size the batch
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i)
            if (!call()) return -1;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= batchSeconds)
            break;
        calls *= 2;
    }
    const double perBatch = MedianSeconds(repetitions, [&] {
        bool ok = true;
        for (long i = 0; i < calls; ++i) ok &= call();
        return ok;
    });
    return perBatch < 0 ? -1 : perBatch / double(calls);
}

}  // namespace qarn::bench
