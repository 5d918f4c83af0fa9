// SPDX-License-Identifier: MIT
// Driving a QarnEncoder as its users do: slices of input cut anywhere, rooms
// for output of any size, every call's counts checked against its result.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "qarn_stream.h"
#include "testkit/bytes.h"

namespace qarn::test {

struct Encoder {
    explicit Encoder(int codeSize) { EXPECT_EQ(QarnEncoderCreate(codeSize, &object), QarnOk); }
    ~Encoder() { QarnEncoderDestroy(object); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    QarnEncoder* object = nullptr;
};

// How a run cuts the input into slices and gives room for output.
struct Split {
    std::vector<std::size_t> slices;  // lengths, summing to the input's; 0 is an empty slice
    unsigned seed;                    // for the output capacities
    bool finishApart;                 // finish on an empty call after the last slice, not with it
};

inline Split RandomSplit(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    Split split{{}, seed, random() % 2 == 0};
    const std::size_t longest = std::size_t(1) << (random() % 14);
    for (std::size_t left = length; left > 0;) {
        const std::size_t slice = std::min<std::size_t>(left, random() % 8 == 0 ? 0 : 1 + random() % longest);
        split.slices.push_back(slice);
        left -= slice;
    }
    return split;
}

// Capacities from 0 up: mostly small, some large; never 0 twice in a row, so
// that every second call can make progress.
struct Capacities {
    explicit Capacities(unsigned seed) : random(seed), largest(std::size_t(1) << (seed % 17)) {}
    std::size_t Next() {
        std::size_t capacity = random() % 4 == 0 ? 0 : random() % 3 == 0 ? 1 : random() % (largest + 1);
        if (capacity == 0 && lastWasZero) capacity = 1;
        lastWasZero = capacity == 0;
        return capacity;
    }
    std::mt19937 random;
    std::size_t largest;
    bool lastWasZero = false;
};

struct ObjectRun {
    std::int32_t result = -1;
    Bytes stream;
    std::size_t inputUsed = 0;
    // The stream's length each time a call had used every byte of a non-empty slice.
    std::vector<std::size_t> lengthAfterSlice;
};

// Runs one stream through `encoder`, checking each call's counts against its result.
inline ObjectRun RunObject(QarnEncoder* encoder, const Bytes& input, const Split& split) {
    ObjectRun run;
    Capacities capacities(split.seed);
    std::size_t slice = 0, usedOfSlice = 0;
    for (int calls = 0; calls < 1000000; ++calls) {
        // The slices in turn, then an empty one to finish with, unless the last one finishes.
        const bool slicesLeft = slice < split.slices.size();
        const std::size_t length = slicesLeft ? split.slices[slice] - usedOfSlice : 0;
        const bool finish = !slicesLeft || (slice + 1 == split.slices.size() && !split.finishApart);
        const std::size_t capacity = capacities.Next();
        Bytes output(capacity + 1, 0xee);
        std::size_t used = 99, written = 99;
        const std::int32_t result = QarnEncode(encoder, input.data() + run.inputUsed, length, &used,
                                               output.data(), capacity, &written, finish ? 1 : 0);
        EXPECT_LE(used, length);
        EXPECT_LE(written, capacity);
        EXPECT_EQ(output[capacity], 0xee) << "written past the capacity";
        run.stream.insert(run.stream.end(), output.begin(), output.begin() + std::ptrdiff_t(written));
        run.inputUsed += used;
        usedOfSlice += used;
        if (result == QarnNeedOutput) {
            EXPECT_EQ(written, capacity) << "more output waits, yet room was left";
        } else if (result == QarnNeedInput) {
            EXPECT_FALSE(finish);
            EXPECT_EQ(used, length);
            if (split.slices[slice] != 0) run.lengthAfterSlice.push_back(run.stream.size());
            ++slice;
            usedOfSlice = 0;
        } else {
            run.result = result;
            return run;
        }
    }
    ADD_FAILURE() << "the encoder made no progress";
    return run;
}

}  // namespace qarn::test
