// SPDX-License-Identifier: MIT
// The sections of the comparison program, each measuring and printing one table.
#pragma once

#include <cstddef>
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

// Throughput of QarnLib (streaming and memory calls) and giflib on each input.
std::vector<LargeInputFigures> MeasureLargeInputs(const std::vector<Input>& inputs, int repetitions);
void PrintCompression(const std::vector<LargeInputFigures>& figures);
void PrintDecompression(const std::vector<LargeInputFigures>& figures);

// The cost of a call on the first 1 KiB of each input, set against that
// KiB's share of the large-input streaming time. False if an output was wrong.
bool MeasureCallCost(const std::vector<Input>& inputs, const std::vector<LargeInputFigures>& large,
                     int repetitions);

// Streaming throughput over chunk sizes and bufferSizes from 1 byte to 1 MiB.
bool MeasureCallbackSweep(const Input& input, int repetitions);

// Compresses `gibibytes` GiB of text and decompresses it again concurrently
// through a pipe, checking every byte; prints the peak resident memory.
bool RunLongStream(double gibibytes);

}  // namespace qarn::bench
