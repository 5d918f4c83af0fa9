// SPDX-License-Identifier: MIT
#include "file_callbacks.h"

#include <unistd.h>

#include <cerrno>

namespace qarn::tool {

QarnIo FileTransfer::Io(std::int32_t bufferSize) {
    QarnIo io{};
    io.size = sizeof(QarnIo);
    io.read = Read;
    io.write = Write;
    io.context = this;
    io.bufferSize = bufferSize;
    return io;
}

std::int32_t QARN_CALL FileTransfer::Read(std::int32_t* chunkLength, const std::uint8_t** chunkData, void* context) {
    auto* transfer = static_cast<FileTransfer*>(context);
    ssize_t got;
    do {
        got = read(transfer->input, transfer->chunk.data(), transfer->chunk.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        transfer->readError = errno;
        return QarnReadFailed;
    }
    if (got == 0) return QarnReadEnd;
    transfer->bytesRead += std::uint64_t(got);
    transfer->progress.Update(transfer->bytesRead, transfer->bytesWritten);
    *chunkLength = std::int32_t(got);
    *chunkData = transfer->chunk.data();
    return QarnReadChunk;
}

std::int32_t QARN_CALL FileTransfer::Write(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* transfer = static_cast<FileTransfer*>(context);
    std::size_t left = std::size_t(length);
    while (left > 0) {
        const ssize_t put = write(transfer->output, data, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            transfer->writeError = errno;
            return QarnWriteRefused;
        }
        data += put;
        left -= std::size_t(put);
    }
    transfer->bytesWritten += std::uint64_t(length);
    return QarnWriteAccepted;
}

}  // namespace qarn::tool
