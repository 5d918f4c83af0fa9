// SPDX-License-Identifier: MIT
// The qarn tool's reader and writer callbacks over files: one buffer of input,
// the engine's own block for output, so a run takes the same memory for any
// input size. GIF framing comes from qarn::gif: its sub-block reader takes the
// framing off the input, its sub-block writer puts it around the output.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/platform.h"
#include "gif_code_size.h"
#include "progress.h"
#include "qarn.h"
#include "qarn.hpp"

namespace qarn::tool {

// What is wrong with the framing of GIF image data, when something is.
enum class FramingFault { none, empty, codeSizeOutOfRange, codeSizeDiffers, cutShort, wholeGifFile };

class FileTransfer {
public:
    // With `discard`, the output is counted and dropped, not written to `output`.
    FileTransfer(platform::NativeFile input, platform::NativeFile output, bool discard, Progress& progress);

    // Compresses the input, as a bare code stream or as GIF image data, at
    // `level` (0 is QarnCompressEx's stream; higher levels take QarnStream's
    // encoder).
    std::int32_t Compress(int codeSize, bool gif, int level);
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
    int GifCodeSize() const { return gifCodeSize_; }

private:
    // What the sub-block reader reads from: the input file through a buffer of
    // its own, as the reader asks for a sub-block at a time.
    struct BufferedInput {
        FileTransfer* transfer;
        std::ptrdiff_t operator()(std::uint8_t* into, std::size_t capacity);
    };
    // What the sub-block writer writes to: the output file.
    struct Output {
        FileTransfer* transfer;
        bool operator()(const std::uint8_t* data, std::size_t length);
    };

    QarnIo Io(QarnReadProc read, QarnWriteProc write);
    // The input through a QarnEncoder at `level`, its output through `write`.
    std::int32_t CompressAtLevel(int codeSize, int level, bool gif);
    // Reads the next chunk of the file, up to `capacity` bytes; 0 at its end or on failure.
    std::size_t ReadChunk(std::uint8_t* into, std::size_t capacity);
    // The input begins with a GIF file's signature (the raw buffer holds its first bytes).
    bool StartsAsAGifFile();
    bool Put(const std::uint8_t* data, std::size_t length);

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
    // GIF image data: the raw input and how much of it the framing reader has taken.
    std::vector<std::uint8_t> raw_;
    std::size_t rawTaken_ = 0;
    std::size_t rawFilled_ = 0;
    std::optional<gif::sub_block_reader<BufferedInput>> framedIn_;
    std::optional<gif::sub_block_writer<Output>> framedOut_;
    int gifCodeSize_ = -1;
    FramingFault fault_ = FramingFault::none;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t bytesWritten_ = 0;
    int readError_ = 0;
    int writeError_ = 0;
};

}  // namespace qarn::tool
