// SPDX-License-Identifier: MIT
// A multi-GiB streaming run, for the memory a long stream needs: text is
// compressed on one thread and decompressed on the other as it comes, through
// a pipe, so neither the input nor the stream is ever held whole. The peak
// resident memory must stay that of a short call.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "compare_sections.h"
#include "qarn.h"
#include "report_format.h"

namespace qarn::bench {
namespace {

constexpr std::size_t kTextBytes = 8 << 20;
constexpr std::int32_t kPieceBytes = 64 << 10;

// The input: the text over and over, `remaining` bytes in all.
struct RepeatedText {
    const Bytes& text;
    std::uint64_t remaining;
    std::size_t position = 0;
};

// The compressor's side: reads the repeated text, writes the stream into the pipe.
struct CompressorSide {
    RepeatedText input;
    int pipe;
    std::uint64_t streamBytes = 0;
};

// The decompressor's side: reads the pipe, checks the decoded bytes against the text.
struct DecompressorSide {
    RepeatedText expected;
    int pipe;
    std::uint8_t chunk[kPieceBytes];
    bool matches = true;
};

std::int32_t QARN_CALL ReadText(std::int32_t* length, const std::uint8_t** data, void* context) {
    RepeatedText& input = static_cast<CompressorSide*>(context)->input;
    if (input.remaining == 0) return 2;
    const std::size_t n = std::min<std::uint64_t>(
        {std::uint64_t(kPieceBytes), input.remaining, std::uint64_t(input.text.size() - input.position)});
    *length = std::int32_t(n);
    *data = input.text.data() + input.position;
    input.position = (input.position + n) % input.text.size();
    input.remaining -= n;
    return 1;
}

std::int32_t QARN_CALL WriteToPipe(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* side = static_cast<CompressorSide*>(context);
    side->streamBytes += std::uint64_t(length);
    for (std::int32_t done = 0; done < length;) {
        const ssize_t n = write(side->pipe, data + done, std::size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += std::int32_t(n);
    }
    return 1;
}

std::int32_t QARN_CALL ReadFromPipe(std::int32_t* length, const std::uint8_t** data, void* context) {
    auto* side = static_cast<DecompressorSide*>(context);
    for (;;) {
        const ssize_t n = read(side->pipe, side->chunk, sizeof side->chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 2;
        *length = std::int32_t(n);
        *data = side->chunk;
        return 1;
    }
}

std::int32_t QARN_CALL CheckDecoded(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* side = static_cast<DecompressorSide*>(context);
    RepeatedText& expected = side->expected;
    std::size_t left = std::size_t(length);
    while (left != 0) {
        const std::size_t n =
            std::min<std::uint64_t>({std::uint64_t(left), expected.remaining,
                                     std::uint64_t(expected.text.size() - expected.position)});
        if (n == 0 || std::memcmp(data, expected.text.data() + expected.position, n) != 0) {
            side->matches = false;
            return 0;
        }
        data += n;
        left -= n;
        expected.position = (expected.position + n) % expected.text.size();
        expected.remaining -= n;
    }
    return 1;
}

// A "Vm...:" figure of /proc/self/status in KiB, or -1.
long StatusKibibytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Sets the peak resident memory back to the current one (Linux 4.0 on).
bool ResetPeakResidentMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

long PeakResidentKibibytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

bool RunLongStream(double gibibytes) {
    const Bytes text = EnglishText(kTextBytes);
    const auto total = std::uint64_t(gibibytes * double(1ull << 30));
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::printf("\nLong stream: no pipe\n");
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a decompressor that stops early must not kill the writer

    const long residentBefore = StatusKibibytes("VmRSS:");
    const bool peakReset = ResetPeakResidentMemory();
    const auto start = std::chrono::steady_clock::now();

    CompressorSide compressor{{text, total}, pipeEnds[1]};
    std::int32_t compressResult = QarnOk;
    std::thread compressing([&] {
        const QarnIo io{sizeof(QarnIo), ReadText, WriteToPipe, &compressor, kPieceBytes};
        const QarnParams params{0, 8};
        compressResult = QarnCompressEx(&io, &params);
        close(pipeEnds[1]);
    });
    DecompressorSide decompressor{{text, total}, pipeEnds[0], {}};
    const QarnIo io{sizeof(QarnIo), ReadFromPipe, CheckDecoded, &decompressor, kPieceBytes};
    const QarnParams params{0, 8};
    const std::int32_t decompressResult = QarnDecompressEx(&io, &params);
    close(pipeEnds[0]);
    compressing.join();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakResidentKibibytes();
    const bool ok = compressResult == QarnOk && decompressResult == QarnOk && decompressor.matches &&
                    decompressor.expected.remaining == 0;

    std::printf(
        "\nLong stream: %.2f GiB of text (8 MiB repeated) compressed and decompressed at once, on two\n"
        "threads joined by a pipe, 64 KiB chunks and blocks, every decoded byte checked: %s\n",
        gibibytes, ok ? "ok" : "FAILED");
    std::printf("  %s bytes -> %s bytes of stream in %.1f s (%.1f MB/s through both engines)\n",
                Grouped(std::size_t(total)).c_str(), Grouped(std::size_t(compressor.streamBytes)).c_str(),
                seconds, double(total) / seconds / kMegabyte);
    std::printf("  resident memory before the run: %.1f MiB (the 8 MiB text included)\n",
                double(residentBefore) / 1024);
    std::printf("  peak resident memory (getrusage ru_maxrss): %.1f MiB%s\n", double(peak) / 1024,
                peakReset ? " during the run" : ", including the set-up (the peak could not be reset)");
    return ok;
}

}  // namespace qarn::bench
