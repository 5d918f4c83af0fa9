// SPDX-License-Identifier: MIT
// A multi-GiB stream, for the memory a long stream needs and for faults that
// only show after hours of input: mixed data is compressed on one thread and
// decompressed on the other as it comes, through a pipe, so that neither the
// input nor the stream is ever held whole, and every decoded byte is checked.
// The peak resident memory must stay that of a short call however long it runs.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "../inputs/mixed_data.h"
#include "../report_format.h"
#include "../resident_memory.h"
#include "qarn.h"
#include "sections.h"

namespace qarn::bench {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::int32_t kBlockSize = 64 << 10;
constexpr std::uint64_t kSeed = 42;
// The reader's chunks cycle through these lengths, from 1 byte to 3 MiB.
constexpr std::size_t kChunkLengths[] = {65536, 1, 3 << 20, 777, 4096, 1000000, 13};

// The compressor's side: reads the data, writes the stream into the pipe. Its
// counts are read by the other thread for the progress lines.
struct CompressorSide {
    MixedData data{kSeed};
    std::uint64_t total;
    int pipe;
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(3 << 20);
    std::atomic<std::uint64_t> read = 0;
    std::atomic<std::uint64_t> streamBytes = 0;
};

// The decompressor's side: reads the pipe, checks the decoded bytes against
// the same data.
struct DecompressorSide {
    MixedData expected{kSeed};
    const CompressorSide& compressor;
    int pipe;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(std::size_t(kBlockSize));
    std::vector<std::uint8_t> expectedBytes = std::vector<std::uint8_t>(std::size_t(kBlockSize));
    std::uint64_t decoded = 0;
    std::uint64_t nextReport = 64 * kMiB;
    bool matches = true;
};

std::int32_t QARN_CALL ReadData(std::int32_t* length, const std::uint8_t** data, void* context) {
    auto* side = static_cast<CompressorSide*>(context);
    const std::uint64_t read = side->read;
    if (read == side->total) return QarnReadEnd;
    const std::size_t n =
        std::min<std::uint64_t>(kChunkLengths[read % std::size(kChunkLengths)], side->total - read);
    side->data.Fill(side->chunk.data(), n);
    side->read = read + n;
    *length = std::int32_t(n);
    *data = side->chunk.data();
    return QarnReadChunk;
}

std::int32_t QARN_CALL WriteToPipe(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* side = static_cast<CompressorSide*>(context);
    side->streamBytes += std::uint64_t(length);
    for (std::int32_t done = 0; done < length;) {
        const ssize_t n = write(side->pipe, data + done, std::size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return QarnWriteRefused;
        done += std::int32_t(n);
    }
    return QarnWriteAccepted;
}

std::int32_t QARN_CALL ReadFromPipe(std::int32_t* length, const std::uint8_t** data, void* context) {
    auto* side = static_cast<DecompressorSide*>(context);
    for (;;) {
        const ssize_t n = read(side->pipe, side->chunk.data(), side->chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return QarnReadEnd;
        *length = std::int32_t(n);
        *data = side->chunk.data();
        return QarnReadChunk;
    }
}

void PrintProgress(const DecompressorSide& side) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - side.start).count();
    const std::uint64_t read = side.compressor.read;
    std::printf("%10.2f  %12.1f  %10.3f  %8.1f  %14ld\n", double(side.decoded) / double(1 << 30), seconds,
                read != 0 ? double(side.compressor.streamBytes) / double(read) : 0.0,
                seconds > 0 ? double(side.decoded) / kMegabyte / seconds : 0.0, PeakResidentKibibytes());
    std::fflush(stdout);
}

std::int32_t QARN_CALL CheckDecoded(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* side = static_cast<DecompressorSide*>(context);
    const auto n = std::size_t(length);
    if (side->decoded + n > side->compressor.total) {
        side->matches = false;
        return QarnWriteRefused;
    }
    side->expected.Fill(side->expectedBytes.data(), n);
    if (std::memcmp(data, side->expectedBytes.data(), n) != 0) {
        side->matches = false;
        return QarnWriteRefused;
    }
    side->decoded += n;
    if (side->decoded >= side->nextReport) {
        PrintProgress(*side);
        side->nextReport = (side->decoded / (512 * kMiB) + 1) * 512 * kMiB;
    }
    return QarnWriteAccepted;
}

}  // namespace

bool RunLongStream(double gibibytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::printf("\nLong stream: no pipe\n");
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a decompressor that stops early must not kill the writer

    std::printf(
        "\nLong stream: %.2f GiB of mixed data (text, noise, runs, four symbols, counting integers; a new\n"
        "kind every MiB) compressed and decompressed at once, on two threads joined by a pipe: the reader's\n"
        "chunks from 1 byte to 3 MiB, bufferSize 64 KiB, every decoded byte checked\n",
        gibibytes);
    std::printf("%10s  %12s  %10s  %8s  %14s\n", "GiB out", "seconds", "ratio", "MB/s", "peak RSS KiB");
    std::fflush(stdout);

    const long residentBefore = ResidentKibibytes();
    const bool peakReset = ResetPeakResident();
    CompressorSide compressor;
    compressor.total = std::uint64_t(gibibytes * double(1ull << 30));
    compressor.pipe = pipeEnds[1];
    DecompressorSide decompressor{.compressor = compressor, .pipe = pipeEnds[0]};

    const QarnParams params{0, 8};
    std::int32_t compressResult = QarnOk;
    std::thread compressing([&] {
        const QarnIo io{sizeof(QarnIo), ReadData, WriteToPipe, &compressor, kBlockSize};
        compressResult = QarnCompressEx(&io, &params);
        close(pipeEnds[1]);
    });
    const QarnIo io{sizeof(QarnIo), ReadFromPipe, CheckDecoded, &decompressor, kBlockSize};
    const std::int32_t decompressResult = QarnDecompressEx(&io, &params);
    close(pipeEnds[0]);
    compressing.join();
    PrintProgress(decompressor);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - decompressor.start).count();
    const bool ok = compressResult == QarnOk && decompressResult == QarnOk && decompressor.matches &&
                    decompressor.decoded == compressor.total;
    std::printf(
        "  %s: %s bytes -> %s bytes of stream -> %s bytes in %.1f s (%.1f MB/s through both\n"
        "  engines); results %d and %d\n",
        ok ? "ok" : "FAILED", Grouped(std::size_t(compressor.read)).c_str(),
        Grouped(std::size_t(compressor.streamBytes)).c_str(),
        Grouped(std::size_t(decompressor.decoded)).c_str(), seconds,
        double(decompressor.decoded) / seconds / kMegabyte, compressResult, decompressResult);
    std::printf("  resident memory before the run: %.1f MiB\n", double(residentBefore) / 1024);
    std::printf("  peak resident memory (getrusage ru_maxrss): %.1f MiB%s\n",
                double(PeakResidentKibibytes()) / 1024,
                peakReset ? " during the run" : ", including the set-up (the peak could not be reset)");
    return ok;
}

}  // namespace qarn::bench
