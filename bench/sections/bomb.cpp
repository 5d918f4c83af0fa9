// SPDX-License-Identifier: MIT
// The decompression bomb's cost: a stream that makes every code the longest
// string its table holds, decoded with more and more repeats of that code. The
// time per output byte must stay flat (linear time) and the peak resident
// memory must not grow with the output (constant memory).
//
// The repeated code is 4095 at 12 bits, all one bits, so the stream with 2k
// more repeats is the one with 2 repeats plus 3k bytes of 0xff in its run of
// ones: the reader hands those out from a small buffer, and the program's own
// memory does not grow with the stream either.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "../resident_memory.h"
#include "qarn.h"
#include "sections.h"
#include "testkit/bomb_stream.h"

namespace qarn::bench {
namespace {

// Hands out the bomb's stream: its head, the run of ones, its tail.
class BombReader {
public:
    BombReader(int codeSize, std::uint64_t repeats) {
        const test::Bomb two = test::MakeBomb(codeSize, 1, 2);
        const test::Bomb four = test::MakeBomb(codeSize, 1, 4);
        // The first byte where the stream with two repeats has left its run of ones.
        const auto tail = std::mismatch(two.stream.begin(), two.stream.end(), four.stream.begin()).first;
        head_.assign(two.stream.begin(), tail);
        tail_.assign(tail, two.stream.end());
        ones_ = (repeats - 2) / 2 * 3;
        outputLength = two.outputLength + (four.outputLength - two.outputLength) / 2 * (repeats - 2);
    }

    std::int32_t Read(std::int32_t* length, const std::uint8_t** data) {
        static const std::vector<std::uint8_t> ones(1 << 16, 0xff);
        switch (part_) {
            case Part::kHead:
                part_ = Part::kOnes;
                return Hand(head_, length, data);
            case Part::kOnes:
                if (ones_ != 0) {
                    const std::uint64_t piece = std::min<std::uint64_t>(ones_, ones.size());
                    ones_ -= piece;
                    *length = std::int32_t(piece);
                    *data = ones.data();
                    return QarnReadChunk;
                }
                part_ = Part::kDone;
                return Hand(tail_, length, data);
            case Part::kDone:
                break;
        }
        return QarnReadEnd;
    }

    std::uint64_t outputLength;

private:
    enum class Part { kHead, kOnes, kDone };

    static std::int32_t Hand(const std::vector<std::uint8_t>& bytes, std::int32_t* length,
                             const std::uint8_t** data) {
        *length = std::int32_t(bytes.size());
        *data = bytes.data();
        return QarnReadChunk;
    }

    std::vector<std::uint8_t> head_, tail_;
    std::uint64_t ones_;
    Part part_ = Part::kHead;
};

struct Sink {
    BombReader reader;
    std::uint64_t bytes = 0;
    std::uint64_t checksum = 0;

    static std::int32_t QARN_CALL Read(std::int32_t* length, const std::uint8_t** data, void* context) {
        return static_cast<Sink*>(context)->reader.Read(length, data);
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* sink = static_cast<Sink*>(context);
        sink->bytes += std::uint64_t(length);
        sink->checksum += data[0] + data[length - 1];  // touches the block, so that writing it counts
        return QarnWriteAccepted;
    }
};

}  // namespace

bool DecodeBombs(std::uint64_t maxRepeats) {
    std::printf(
        "\nDecompression bombs: every code the longest string the table holds, then that code repeated\n"
        "with the table full; time per output byte and peak resident memory must stay flat\n");
    std::printf("%8s  %8s  %9s  %12s  %9s  %11s  %13s\n", "codeSize", "buffer", "repeats", "output MB",
                "seconds", "MB/s out", "peak RSS KiB");
    const long residentBefore = ResidentKibibytes();
    const bool peakReset = ResetPeakResident();
    bool ok = true;
    for (const int codeSize : {8, 2})
        for (const std::int32_t bufferSize : {1 << 16, 1000})
            for (std::uint64_t repeats = 1000; repeats <= maxRepeats; repeats *= 10) {
                Sink sink{BombReader(codeSize, repeats)};
                const QarnIo io{sizeof(QarnIo), Sink::Read, Sink::Write, &sink, bufferSize};
                const QarnParams params{0, codeSize};
                const auto start = std::chrono::steady_clock::now();
                const std::int32_t result = QarnDecompressEx(&io, &params);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ok = ok && result == QarnOk && sink.bytes == sink.reader.outputLength;
                std::printf("%8d  %8d  %9llu  %12.1f  %9.3f  %11.1f  %13ld\n", codeSize, bufferSize,
                            (unsigned long long)repeats, double(sink.bytes) / 1e6, seconds,
                            double(sink.bytes) / 1e6 / seconds, PeakResidentKibibytes());
                std::fflush(stdout);
            }
    std::printf("resident memory before the first bomb: %ld KiB%s\n", residentBefore,
                peakReset ? "" : " (the peak could not be reset: it includes what came before)");
    std::printf("%s\n", ok ? "ok: every bomb decoded in full" : "FAILED: a bomb did not decode in full");
    return ok;
}

}  // namespace qarn::bench
