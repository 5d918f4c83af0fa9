// SPDX-License-Identifier: MIT
// The qarn tool's reader and writer callbacks over files: one buffer of input,
// the engine's own block for output, so a run takes the same memory for any
// input size. With GIF framing the reader takes the framing off each chunk in
// place and the writer puts it around each block.
#pragma once

#include <cstdint>
#include <vector>

#include "gif_framing.h"
#include "platform.h"
#include "progress.h"
#include "qarn.h"

namespace qarn::tool {

// What is wrong with the framing of GIF image data, when something is.
enum class FramingFault { none, empty, codeSizeOutOfRange, codeSizeDiffers, cutShort };

class FileTransfer {
public:
    // With `discard`, the output is counted and dropped, not written to `output`.
    FileTransfer(platform::NativeFile input, platform::NativeFile output, bool discard, Progress& progress);

    // Compresses the input, as a bare code stream or as GIF image data.
    std::int32_t Compress(int codeSize, bool gif);
    // Decompresses a bare code stream of `codeSize`.
    std::int32_t Decompress(int codeSize);
    // Decompresses GIF image data, whose code size is its first byte;
    // `requiredCodeSize` 0 takes any, another value must match it.
    std::int32_t DecompressGif(int requiredCodeSize);

    std::uint64_t BytesRead() const { return bytesRead_; }
    std::uint64_t BytesWritten() const { return bytesWritten_; }
    // The system's error number of the first failed read or write, 0 if none:
    // the decompressor takes a failed read for the end of its input, so only
    // this tells them apart.
    int ReadError() const { return readError_; }
    int WriteError() const { return writeError_; }
    FramingFault Fault() const { return fault_; }
    int GifCodeSize() const { return framingIn_.CodeSize(); }

private:
    QarnIo Io(QarnReadProc read, QarnWriteProc write);
    // Reads the next chunk of the file; 0 at its end or on failure.
    std::size_t ReadChunk();
    bool Put(const std::uint8_t* data, std::size_t length);
    // The next bytes of code stream from GIF image data; 0 at its end.
    std::size_t NextFramedChunk();

    static std::int32_t QARN_CALL ReadPlain(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                            void* context);
    static std::int32_t QARN_CALL ReadFramed(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                             void* context);
    static std::int32_t QARN_CALL WritePlain(std::int32_t length, const std::uint8_t* data, void* context);
    static std::int32_t QARN_CALL WriteFramed(std::int32_t length, const std::uint8_t* data, void* context);

    platform::NativeFile input_;
    platform::NativeFile output_;
    bool discard_;
    Progress& progress_;
    std::vector<std::uint8_t> chunk_;
    std::size_t pending_ = 0;  // code stream bytes at the start of chunk_ not handed over yet
    std::vector<std::uint8_t> framed_;
    SubBlockWriter framingOut_;
    SubBlockReader framingIn_;
    FramingFault fault_ = FramingFault::none;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t bytesWritten_ = 0;
    int readError_ = 0;
    int writeError_ = 0;
};

}  // namespace qarn::tool
