// SPDX-License-Identifier: MIT
#include "file_callbacks.h"

#include "qarn_stream.hpp"

#include <algorithm>
#include <cstring>

namespace qarn::tool {
namespace {

// Input chunks and output blocks: large enough for full speed, small enough
// that memory never depends on the input.
constexpr std::size_t kChunkSize = 128 * 1024;
constexpr std::int32_t kBlockSize = 128 * 1024;

// Undoes what Io stores in the context, so that the static callbacks get back to their object.
FileTransfer& Of(void* context) { return *static_cast<FileTransfer*>(context); }

}  // namespace

FileTransfer::FileTransfer(platform::NativeFile input, platform::NativeFile output, bool discard,
                           Progress& progress)
    : input_(input), output_(output), discard_(discard), progress_(progress), chunk_(kChunkSize) {}

// The result carries a pointer to this object, so it may be used only while the FileTransfer lives
// and stays where it is.
QarnIo FileTransfer::Io(QarnReadProc read, QarnWriteProc write) {
    QarnIo io{};
    io.size = sizeof(QarnIo);
    io.read = read;
    io.write = write;
    io.context = this;
    io.bufferSize = kBlockSize;
    return io;
}

// A read error sticks: once readError_ is set, later calls return 0 without touching the file.
// Since 0 also means the end of the input, a caller that must tell the two apart has to look at
// readError_.
std::size_t FileTransfer::ReadChunk(std::uint8_t* into, std::size_t capacity) {
    if (readError_ != 0) return 0;
    const std::int64_t got = platform::Read(input_, into, capacity, readError_);
    if (got <= 0) return 0;
    bytesRead_ += std::uint64_t(got);
    progress_.Update(bytesRead_, bytesWritten_);
    return std::size_t(got);
}

// Bytes are counted once they are written in full, or at once when discarding, so a test run still
// reports how much output it would have made.
bool FileTransfer::Put(const std::uint8_t* data, std::size_t length) {
    if (!discard_) {
        writeError_ = platform::WriteAll(output_, data, length);
        if (writeError_ != 0) return false;
    }
    bytesWritten_ += length;
    return true;
}

// Refills only when the buffer is used up, so it may return less than was asked for: with 5 bytes
// left and a capacity of 255 it returns 5, and the next call goes to the file. A failure gives -1,
// the end of the input 0.
std::ptrdiff_t FileTransfer::BufferedInput::operator()(std::uint8_t* into, std::size_t capacity) {
    FileTransfer& self = *transfer;
    if (self.rawTaken_ == self.rawFilled_) {
        self.rawTaken_ = 0;
        self.rawFilled_ = self.ReadChunk(self.raw_.data(), self.raw_.size());
        if (self.rawFilled_ == 0) return self.readError_ != 0 ? -1 : 0;
    }
    const std::size_t n = std::min(capacity, self.rawFilled_ - self.rawTaken_);
    std::memcpy(into, self.raw_.data() + self.rawTaken_, n);
    self.rawTaken_ += n;
    return std::ptrdiff_t(n);
}

bool FileTransfer::Output::operator()(const std::uint8_t* data, std::size_t length) {
    return transfer->Put(data, length);
}

// The outer loop reads a chunk and the inner loop calls the encoder until that chunk needs no more
// output room, writing out each step's bytes before `out` is used again. With `gif`, framedOut_
// must already be set, and ending its framing is left to Compress.
std::int32_t FileTransfer::CompressAtLevel(int codeSize, int level, bool gif) {
    encoder coder(std::nothrow, code_size{codeSize});
    if (!coder.valid()) return coder.creation_result();
    if (coder.set_level(std::nothrow, level) != QarnOk) return QarnInvalidArgument;
    auto write = [&](const std::uint8_t* data, std::size_t length) {
        // A step may produce no bytes; that counts as a success and does not reach the writer.
        return length == 0 || (gif ? (*framedOut_)(data, length) : Put(data, length));
    };
    std::vector<std::uint8_t> out(kChunkSize);
    for (;;) {
        const std::size_t length = ReadChunk(chunk_.data(), chunk_.size());
        // Must come before the empty chunk is read as the end: otherwise a failed read would
        // finish the stream as if the input were complete.
        if (readError_ != 0) return QarnInputFailed;
        const input_end end = length == 0 ? finish : more_input;
        std::size_t at = 0;
        progress step;
        do {
            step = coder.encode(std::nothrow, chunk_.data() + at, length - at, out.data(), out.size(), end);
            at += step.used;
            // The same result as a coding error; a failed write to the file is told apart by
            // WriteError(), which ResultToOutcome looks at first.
            if (!write(out.data(), step.written)) return QarnCodecError;
        } while (step.needs_output());
        if (!step) return step.result;
        if (step.done()) return QarnOk;
    }
}

// Level 0 runs QarnCompressEx over the callbacks, other levels run CompressAtLevel. With `gif`,
// either way needs framedOut_ set before the first output byte, and finish() called only after
// success; finish() can itself fail, which turns the result into QarnCodecError.
std::int32_t FileTransfer::Compress(int codeSize, bool gif, int level) {
    const QarnParams params{0, codeSize};
    if (level != 0) {
        if (gif) framedOut_.emplace(Output{this}, code_size{codeSize});
        const std::int32_t result = CompressAtLevel(codeSize, level, gif);
        if (!gif) return result;
        if (result == QarnOk) return framedOut_->finish() ? QarnOk : QarnCodecError;
        framedOut_->abandon();
        return result;
    }
    if (!gif) {
        const QarnIo io = Io(ReadPlain, WritePlain);
        return QarnCompressEx(&io, &params);
    }
    framedOut_.emplace(Output{this}, code_size{codeSize});
    const QarnIo io = Io(ReadPlain, WriteFramed);
    const std::int32_t result = QarnCompressEx(&io, &params);
    if (result == QarnOk) return framedOut_->finish() ? QarnOk : QarnCodecError;
    framedOut_->abandon();  // a failed run ends its data without the terminator
    return result;
}

std::int32_t FileTransfer::Decompress(int codeSize) {
    const QarnParams params{0, codeSize};
    const QarnIo io = Io(ReadPlain, WritePlain);
    return QarnDecompressEx(&io, &params);
}

// Faults in the framing are left in fault_ while the result is still QarnOk, so a caller has to
// check Fault() and ReadError() before it believes the result.
std::int32_t FileTransfer::DecompressGif(int requiredCodeSize) {
    // Sized here and not in the constructor, so that runs without GIF input do not pay for a
    // second buffer.
    raw_.resize(kChunkSize);
    framedIn_.emplace(BufferedInput{this});
    gifCodeSize_ = framedIn_->code_size_byte();
    // A failed read yields no code-size byte either, so it is ruled out before the input is called
    // empty.
    if (readError_ != 0) return QarnOk;
    if (gifCodeSize_ < 0) {
        fault_ = FramingFault::empty;
        return QarnOk;
    }
    if (gifCodeSize_ < kGifSmallestCodeSize || gifCodeSize_ > kGifLargestCodeSize) {
        // A whole GIF file begins with 'G', which is 71 and so lands in this branch; the signature
        // test only picks the more helpful fault.
        fault_ = StartsAsAGifFile() ? FramingFault::wholeGifFile : FramingFault::codeSizeOutOfRange;
        return QarnOk;
    }
    if (requiredCodeSize != 0 && gifCodeSize_ != requiredCodeSize) {
        fault_ = FramingFault::codeSizeDiffers;
        return QarnOk;
    }
    const QarnParams params{0, gifCodeSize_};
    const QarnIo io = Io(ReadFramed, WritePlain);
    const std::int32_t result = QarnDecompressEx(&io, &params);
    if (result != QarnOk || readError_ != 0) return result;
    // The end code may come before the last sub-block: the data still ends at the terminator.
    if (!framedIn_->skip_to_end() && readError_ == 0) fault_ = FramingFault::cutShort;
    return QarnOk;
}

bool FileTransfer::StartsAsAGifFile() {
    static constexpr char kSignature[] = "GIF8?a";  // GIF87a or GIF89a
    constexpr std::size_t length = sizeof kSignature - 1;
    // Only the code-size byte has been taken, from the first chunk; a pipe may have given fewer bytes.
    while (rawTaken_ == 1 && rawFilled_ < length) {
        // Appends behind the bytes already held. rawTaken_ is still 1, so raw_[0] remains the
        // input's first byte.
        const std::size_t got = ReadChunk(raw_.data() + rawFilled_, raw_.size() - rawFilled_);
        if (got == 0) break;
        rawFilled_ += got;
    }
    if (rawTaken_ != 1 || rawFilled_ < length) return false;
    // The loop skips the '?' at index 4, which the last line then holds to '7' or '9': "GIF89a"
    // passes, "GIF88a" does not.
    for (std::size_t n = 0; n < length; ++n)
        if (kSignature[n] != '?' && raw_[n] != std::uint8_t(kSignature[n])) return false;
    return raw_[4] == '7' || raw_[4] == '9';
}

// The engine gets a pointer into chunk_, not a copy, and the next read overwrites those bytes.
std::int32_t QARN_CALL FileTransfer::ReadPlain(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                               void* context) {
    FileTransfer& transfer = Of(context);
    const std::size_t got = transfer.ReadChunk(transfer.chunk_.data(), transfer.chunk_.size());
    if (got == 0) return transfer.readError_ != 0 ? QarnReadFailed : QarnReadEnd;
    *chunkLength = std::int32_t(got);
    *chunkData = transfer.chunk_.data();
    return QarnReadChunk;
}

std::int32_t QARN_CALL FileTransfer::ReadFramed(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                                void* context) {
    FileTransfer& transfer = Of(context);
    const std::ptrdiff_t got = (*transfer.framedIn_)(transfer.chunk_.data(), transfer.chunk_.size());
    if (got < 0) return QarnReadFailed;
    if (got == 0) {
        // The engine sees a plain end of input here; that the terminator was missing is remembered
        // only in fault_.
        if (transfer.framedIn_->truncated()) transfer.fault_ = FramingFault::cutShort;
        return QarnReadEnd;
    }
    *chunkLength = std::int32_t(got);
    *chunkData = transfer.chunk_.data();
    return QarnReadChunk;
}

std::int32_t QARN_CALL FileTransfer::WritePlain(std::int32_t length, const std::uint8_t* data,
                                                void* context) {
    return Of(context).Put(data, std::size_t(length)) ? QarnWriteAccepted : QarnWriteRefused;
}

// Needs framedOut_, which Compress sets before it starts the engine.
std::int32_t QARN_CALL FileTransfer::WriteFramed(std::int32_t length, const std::uint8_t* data,
                                                 void* context) {
    return (*Of(context).framedOut_)(data, std::size_t(length)) ? QarnWriteAccepted : QarnWriteRefused;
}

}  // namespace qarn::tool
