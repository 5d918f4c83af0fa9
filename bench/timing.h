// SPDX-License-Identifier: MIT
// Wall-clock timing for the comparison. Every figure is the median of several
// runs after one warm-up. Figures that are compared with each other are taken
// in turn (a, b, c, a, b, c, ...): a slow spell of a shared machine then falls
// on all of them alike, and their ratios hold even when the speeds move.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace qarn::bench {

// One timed unit of work; false when it failed.
using Run = std::function<bool()>;

// Seconds per run of each of `runs`, taken in turn `repetitions` times after
// one warm-up each: the medians, in the order of `runs`. Negative for a run
// that failed (it is not run again).
inline std::vector<double> MedianSecondsInTurn(int repetitions, const std::vector<Run>& runs) {
    std::vector<std::vector<double>> seconds(runs.size());
    std::vector<bool> failed(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) failed[i] = !runs[i]();
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (failed[i]) continue;
            const auto start = std::chrono::steady_clock::now();
            failed[i] = !runs[i]();
            seconds[i].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::vector<double> medians(runs.size(), -1);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::vector<double>& s = seconds[i];
        if (failed[i] || s.empty()) continue;
        std::sort(s.begin(), s.end());
        const std::size_t middle = s.size() / 2;
        medians[i] = s.size() % 2 != 0 ? s[middle] : (s[middle - 1] + s[middle]) / 2;
    }
    return medians;
}

inline double MedianSeconds(int repetitions, const Run& run) {
    return MedianSecondsInTurn(repetitions, {run})[0];
}

// Seconds per call of each of `calls`, for calls too short to time one by one:
// each is timed in batches that last at least `batchSeconds`, the batches
// taken in turn.
inline std::vector<double> MedianSecondsPerCallInTurn(int repetitions, double batchSeconds,
                                                      const std::vector<Run>& calls) {
    std::vector<long> batchSizes;
    std::vector<Run> batches;
    for (const Run& call : calls) {
        long size = 1;
        for (bool ok = true; ok; size *= 2) {
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < size && ok; ++i) ok = call();
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
                batchSeconds)
                break;
        }
        batchSizes.push_back(size);
        batches.push_back([&call, size] {
            bool ok = true;
            for (long i = 0; i < size && ok; ++i) ok = call();
            return ok;
        });
    }
    std::vector<double> perCall = MedianSecondsInTurn(repetitions, batches);
    for (std::size_t i = 0; i < perCall.size(); ++i)
        if (perCall[i] > 0) perCall[i] /= double(batchSizes[i]);
    return perCall;
}

}  // namespace qarn::bench
