// SPDX-License-Identifier: MIT
// The qarn tool's reader and writer callbacks over file descriptors: one
// buffer of input, the engine's own block for output, so a run takes the same
// memory for any input size.
#pragma once

#include <cstdint>
#include <vector>

#include "progress.h"
#include "qarn.h"

namespace qarn::tool {

struct FileTransfer {
    FileTransfer(int input, int output, std::size_t chunkSize, Progress& progress)
        : input(input), output(output), chunk(chunkSize), progress(progress) {}

    int input;
    int output;
    std::vector<std::uint8_t> chunk;
    Progress& progress;
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
    // errno of the first failed read or write, 0 if none: the decompressor
    // takes a failed read for the end of its input, so only this tells them apart.
    int readError = 0;
    int writeError = 0;

    // A QarnIo whose callbacks move data between the two descriptors.
    QarnIo Io(std::int32_t bufferSize);

    static std::int32_t QARN_CALL Read(std::int32_t* chunkLength, const std::uint8_t** chunkData, void* context);
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context);
};

}  // namespace qarn::tool
