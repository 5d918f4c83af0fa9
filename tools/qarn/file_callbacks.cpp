// SPDX-License-Identifier: MIT
#include "file_callbacks.h"

namespace qarn::tool {
namespace {

// Input chunks and output blocks: large enough for full speed, small enough
// that memory never depends on the input.
constexpr std::size_t kChunkSize = 128 * 1024;
constexpr std::int32_t kBlockSize = 128 * 1024;

FileTransfer& Of(void* context) { return *static_cast<FileTransfer*>(context); }

}  // namespace

FileTransfer::FileTransfer(platform::NativeFile input, platform::NativeFile output, bool discard,
                           Progress& progress)
    : input_(input), output_(output), discard_(discard), progress_(progress), chunk_(kChunkSize) {}

QarnIo FileTransfer::Io(QarnReadProc read, QarnWriteProc write) {
    QarnIo io{};
    io.size = sizeof(QarnIo);
    io.read = read;
    io.write = write;
    io.context = this;
    io.bufferSize = kBlockSize;
    return io;
}

std::size_t FileTransfer::ReadChunk() {
    if (readError_ != 0) return 0;
    const std::int64_t got = platform::Read(input_, chunk_.data(), chunk_.size(), readError_);
    if (got <= 0) return 0;
    bytesRead_ += std::uint64_t(got);
    progress_.Update(bytesRead_, bytesWritten_);
    return std::size_t(got);
}

bool FileTransfer::Put(const std::uint8_t* data, std::size_t length) {
    if (!discard_) {
        writeError_ = platform::WriteAll(output_, data, length);
        if (writeError_ != 0) return false;
    }
    bytesWritten_ += length;
    return true;
}

std::size_t FileTransfer::NextFramedChunk() {
    while (!framingIn_.Ended()) {
        const std::size_t got = ReadChunk();
        if (got == 0) {
            if (readError_ == 0)
                fault_ = framingIn_.CodeSize() < 0 ? FramingFault::empty : FramingFault::cutShort;
            return 0;
        }
        if (const std::size_t data = framingIn_.Strip(chunk_.data(), got)) return data;
    }
    return 0;
}

std::int32_t FileTransfer::Compress(int codeSize, bool gif) {
    const QarnParams params{0, codeSize};
    if (!gif) {
        const QarnIo io = Io(ReadPlain, WritePlain);
        return QarnCompressEx(&io, &params);
    }
    framed_.reserve(std::size_t(kBlockSize) + std::size_t(kBlockSize) / 255 + 2);
    framingOut_.Start(codeSize, framed_);
    const QarnIo io = Io(ReadPlain, WriteFramed);
    const std::int32_t result = QarnCompressEx(&io, &params);
    if (result != QarnOk) return result;
    framingOut_.Finish(framed_);
    return Put(framed_.data(), framed_.size()) ? QarnOk : QarnCodecError;
}

std::int32_t FileTransfer::Decompress(int codeSize) {
    const QarnParams params{0, codeSize};
    const QarnIo io = Io(ReadPlain, WritePlain);
    return QarnDecompressEx(&io, &params);
}

std::int32_t FileTransfer::DecompressGif(int requiredCodeSize) {
    // The code-size byte comes first; the stream after it may already be in the same chunk.
    pending_ = NextFramedChunk();
    const int codeSize = framingIn_.CodeSize();
    if (fault_ != FramingFault::none || readError_ != 0) return QarnOk;
    if (codeSize < kGifSmallestCodeSize || codeSize > kGifLargestCodeSize) {
        fault_ = FramingFault::codeSizeOutOfRange;
        return QarnOk;
    }
    if (requiredCodeSize != 0 && codeSize != requiredCodeSize) {
        fault_ = FramingFault::codeSizeDiffers;
        return QarnOk;
    }
    const QarnParams params{0, codeSize};
    const QarnIo io = Io(ReadFramed, WritePlain);
    const std::int32_t result = QarnDecompressEx(&io, &params);
    if (result != QarnOk || readError_ != 0) return result;
    // The end code may come before the last sub-block: the data still ends at the terminator.
    while (NextFramedChunk() != 0) {
    }
    return QarnOk;
}

std::int32_t QARN_CALL FileTransfer::ReadPlain(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                               void* context) {
    FileTransfer& transfer = Of(context);
    const std::size_t got = transfer.ReadChunk();
    if (got == 0) return transfer.readError_ != 0 ? QarnReadFailed : QarnReadEnd;
    *chunkLength = std::int32_t(got);
    *chunkData = transfer.chunk_.data();
    return QarnReadChunk;
}

std::int32_t QARN_CALL FileTransfer::ReadFramed(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                                void* context) {
    FileTransfer& transfer = Of(context);
    std::size_t got = transfer.pending_;
    transfer.pending_ = 0;
    if (got == 0) got = transfer.NextFramedChunk();
    if (got == 0) return transfer.readError_ != 0 ? QarnReadFailed : QarnReadEnd;
    *chunkLength = std::int32_t(got);
    *chunkData = transfer.chunk_.data();
    return QarnReadChunk;
}

std::int32_t QARN_CALL FileTransfer::WritePlain(std::int32_t length, const std::uint8_t* data,
                                                void* context) {
    return Of(context).Put(data, std::size_t(length)) ? QarnWriteAccepted : QarnWriteRefused;
}

std::int32_t QARN_CALL FileTransfer::WriteFramed(std::int32_t length, const std::uint8_t* data,
                                                 void* context) {
    FileTransfer& transfer = Of(context);
    transfer.framingOut_.Add(data, std::size_t(length), transfer.framed_);
    const bool written = transfer.Put(transfer.framed_.data(), transfer.framed_.size());
    transfer.framed_.clear();
    return written ? QarnWriteAccepted : QarnWriteRefused;
}

}  // namespace qarn::tool
