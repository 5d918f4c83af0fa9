// SPDX-License-Identifier: MIT
// The sections of the benchmark program, each measuring and printing its own
// tables. Each checks every output it makes and says whether all were right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../inputs/inputs.h"

namespace qarn::bench {

// Seconds per run (negative: failed; 0: not measured) of each way of coding one input.
struct LargeInputFigures {
    std::string name;
    std::size_t size = 0;
    double streamCompress = 0, memoryCompress = 0, gifCompress = 0;
    double streamDecompress = 0, memoryDecompress = 0, gifDecompress = 0;
    std::size_t streamBytes = 0, gifBytes = 0;
    bool verified = false;  // every output checked equal to what it must be
};

// Large inputs: throughput of QarnLib (streaming and memory calls) and giflib on each input.
std::vector<LargeInputFigures> MeasureLargeInputs(const std::vector<Input>& inputs, int repetitions);
void PrintCompression(const std::vector<LargeInputFigures>& figures);
void PrintDecompression(const std::vector<LargeInputFigures>& figures);

// Call cost: a call on the first 1 KiB of each input, set against that KiB's
// share of the large-input streaming time.
bool MeasureCallCost(const std::vector<Input>& inputs, const std::vector<LargeInputFigures>& large,
                     int repetitions);

// Sweeps: streaming throughput over chunk sizes and bufferSizes from 1 byte to 1 MiB.
bool MeasureCallbackSweep(const Input& input, int repetitions);

// Long stream: `gibibytes` GiB of mixed data compressed and, at the same time
// on a second thread, decompressed, as one stream each, every byte checked;
// the peak resident memory as it goes.
bool RunLongStream(double gibibytes);

// Storage: the working storage each call acquires, counted, for several bufferSizes.
bool CountStorage();

// QarnStream's objects: each input through 64 KiB slices against the
// streaming call with 64 KiB chunks and blocks, and the cost of a reused
// object per 16-pixel frame.
bool MeasureStreamObjects(const std::vector<Input>& inputs, int repetitions);

// Bomb: decompression bombs of growing output, each repeating the longest
// string the table holds up to `maxRepeats` times: time per output byte and
// the peak resident memory.
bool DecodeBombs(std::uint64_t maxRepeats);

}  // namespace qarn::bench
