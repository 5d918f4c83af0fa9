// Callback overhead: streaming throughput as the reader's chunks and the
// writer's blocks shrink from 1 MiB to a single byte, against the 64 KiB
// setting of the main tables.
#include <cstdio>
#include <iterator>
#include <string>

#include "../codecs/qarn_codec.h"
#include "../timing.h"
#include "compare_sections.h"
#include "qarn.h"
#include "report_format.h"

namespace qarn::bench {
namespace {

// Each size serves once as the chunk size and once as the bufferSize. The default 64 KiB has to
// stay in the list, because its row supplies the baseline; without it standardRow would remain 0,
// the 1-byte row.
constexpr std::size_t kSizes[] = {1,       4,        16,       64,        256,    1 << 10,
                                  4 << 10, 16 << 10, 64 << 10, 256 << 10, 1 << 20};

// The shifts drop any remainder, so names are exact only for whole units such as those in kSizes.
std::string SizeName(std::size_t bytes) {
    if (bytes >= (1 << 20)) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1 << 10)) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " B";
}

// "123.4 (0.97)": MB/s and the share of the standard setting's speed (the
// 64 KiB row, where both columns of a direction run the same setting).
std::string Cell(std::size_t bytes, double seconds, double baseline) {
    // A negative time marks a failed measurement and must not reach the divisions below.
    if (seconds < 0) return "failed";
    char text[48];
    // Both times cover the same number of bytes, so baseline / seconds is the ratio of speeds: a
    // baseline of 0.10 s against 0.20 s prints 0.50.
    std::snprintf(text, sizeof text, "%.1f (%.2f)", double(bytes) / seconds / kMegabyte, baseline / seconds);
    return text;
}

}  // namespace

// Compresses once with the default settings, then times each size in both directions and checks
// all results against that one stream and the input. The table is printed even if a check fails;
// the return value carries the failure.
bool MeasureCallbackSweep(const Input& input, int repetitions) {
    const std::size_t n = input.bytes.size();
    const std::uint8_t* bytes = input.bytes.data();
    // `decoded` is exactly as long as the input, so a decoder that produced too much would have
    // its block refused.
    OutputBuffer reference(CompressBound(n)), stream(CompressBound(n)), decoded(n);
    // The streams compressed below must equal this one byte for byte: how the input is cut into
    // chunks or the output into blocks may not change the result.
    bool verified = StreamCompress(bytes, n, StreamSettings{}, reference) == QarnOk;

    // Seconds per run with chunk size and bufferSize of each row, in the order of the columns.
    constexpr std::size_t kRows = std::size(kSizes);
    double seconds[kRows][4] = {};
    std::size_t standardRow = 0;
    for (std::size_t row = 0; row < kRows; ++row) {
        const std::size_t size = kSizes[row];
        if (size == StreamSettings{}.chunkSize) standardRow = row;
        // Both start from the defaults and change one value each, so the other stays at 64 KiB.
        StreamSettings chunked, buffered;
        chunked.chunkSize = size;
        buffered.bufferSize = std::int32_t(size);
        auto compressWith = [&](const StreamSettings& settings) {
            const double s = MedianSeconds(
                repetitions, [&] { return StreamCompress(bytes, n, settings, stream) == QarnOk; });
            // Compares what the last run left, since every run clears the buffer first. It happens
            // after the timing, so the comparison is not part of the figures.
            verified = verified && stream.Holds(reference.Data(), reference.Length());
            return s;
        };
        auto decompressWith = [&](const StreamSettings& settings) {
            const double s = MedianSeconds(repetitions, [&] {
                // Decodes the reference and not the stream just compressed, so each row
                // decompresses the same bytes and a bad compression cannot affect these columns.
                return StreamDecompress(reference.Data(), reference.Length(), settings, decoded) == QarnOk;
            });
            verified = verified && decoded.Holds(bytes, n);
            return s;
        };
        seconds[row][0] = compressWith(chunked);
        seconds[row][1] = compressWith(buffered);
        seconds[row][2] = decompressWith(chunked);
        seconds[row][3] = decompressWith(buffered);
    }

    std::printf(
        "\nCallback overhead on %s: MB/s of uncompressed data (and the share of the speed with\n"
        "64 KiB chunks and bufferSize 64 KiB); one of chunk size and bufferSize varies, the other is 64 "
        "KiB\n",
        input.name.c_str());
    std::printf("%-9s %18s %18s %18s %18s\n", "size", "compress chunk", "compress buffer", "decompress chunk",
                "decompress buffer");
    // In the 64 KiB row both columns ran identical settings, so their mean is the baseline. The
    // row's own shares may therefore differ from 1.00: 0.10 s and 0.12 s average 0.11 s and print
    // as 1.10 and 0.92.
    const double compressStandard = (seconds[standardRow][0] + seconds[standardRow][1]) / 2;
    const double decompressStandard = (seconds[standardRow][2] + seconds[standardRow][3]) / 2;
    for (std::size_t row = 0; row < kRows; ++row) {
        std::printf("%-9s %18s %18s %18s %18s\n", SizeName(kSizes[row]).c_str(),
                    Cell(n, seconds[row][0], compressStandard).c_str(),
                    Cell(n, seconds[row][1], compressStandard).c_str(),
                    Cell(n, seconds[row][2], decompressStandard).c_str(),
                    Cell(n, seconds[row][3], decompressStandard).c_str());
    }
    if (!verified) std::printf("OUTPUT WRONG in the sweep\n");
    return verified;
}

}  // namespace qarn::bench
