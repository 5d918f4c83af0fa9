// SPDX-License-Identifier: MIT
// Callback overhead: streaming throughput as the reader's chunks and the
// writer's blocks shrink from 1 MiB to a single byte, against the 64 KiB
// setting of the main tables.
#include <algorithm>
#include <cstdio>
#include <string>

#include "../codecs/qarn_codec.h"
#include "../report_format.h"
#include "../timing.h"
#include "qarn.h"
#include "sections.h"

namespace qarn::bench {
namespace {

// Times streaming in both directions at each of these sizes, varying either the chunk size or
// bufferSize and leaving the other at its default. MeasureCallbackSweep first makes a reference
// stream with the standard settings; the decompressors read it and the compressors' output is
// compared with it. Each cell times its setting in turn with the standard one, so a drift in
// machine speed affects both sides of the share alike.
constexpr std::size_t kSizes[] = {1,       4,        16,       64,        256,    1 << 10,
                                  4 << 10, 16 << 10, 64 << 10, 256 << 10, 1 << 20};

// The shifts round down, so names are exact only for whole units such as those in kSizes: 4096
// gives "4 KiB", but 1536 would give "1 KiB".
std::string SizeName(std::size_t bytes) {
    if (bytes >= (1 << 20)) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1 << 10)) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " B";
}

// The sweep's share of each input: callback costs are per call, not per input size.
constexpr std::size_t kSweepBytes = 4 << 20;

// "123.4 (0.97)": MB/s and the share of the standard setting's speed, timed in turn with it.
struct Cell {
    // Negative means failed, which is what Show tests for.
    double seconds = -1;
    double share = 0;
};

std::string Show(std::size_t bytes, const Cell& cell) {
    if (cell.seconds < 0) return "failed";
    char text[48];
    std::snprintf(text, sizeof text, "%.1f (%.2f)", double(bytes) / cell.seconds / kMegabyte, cell.share);
    return text;
}

}  // namespace

bool MeasureCallbackSweep(const Input& input, int repetitions) {
    const std::size_t n = std::min(input.bytes.size(), kSweepBytes);
    const std::uint8_t* bytes = input.bytes.data();
    const StreamSettings standard;
    OutputBuffer reference(CompressBound(n)), stream(CompressBound(n)), decoded(n);
    // Must come before any measurement, since both directions depend on this stream. It also fixes
    // the rule checked below: chunk and buffer sizes must not change the compressed bytes.
    bool verified = StreamCompress(bytes, n, standard, reference) == QarnOk;

    auto compressWith = [&](const StreamSettings& settings) -> Run {
        // The settings are copied into the closure, so the Run does not depend on the caller's
        // object; the buffers are captured by reference and must outlive it.
        return [&, settings] { return StreamCompress(bytes, n, settings, stream) == QarnOk; };
    };
    auto decompressWith = [&](const StreamSettings& settings) -> Run {
        return [&, settings] {
            return StreamDecompress(reference.Data(), reference.Length(), settings, decoded) == QarnOk;
        };
    };
    // Times `run` in turn with the standard setting of the same direction.
    auto measure = [&](const Run& run, const Run& standardRun, bool compressing) {
        const std::vector<double> seconds = MedianSecondsInTurn(repetitions, {standardRun, run});
        // Both runs of a direction write into the same buffer, so this checks what is left there
        // once the timing is over.
        verified = verified && (compressing ? stream.Holds(reference.Data(), reference.Length())
                                            : decoded.Holds(bytes, n));
        Cell cell;
        // A failed standard run fails the cell too, as there is then nothing to compare with.
        cell.seconds = seconds[0] > 0 ? seconds[1] : -1;
        // Standard time over varied time: 0.100 s against 0.125 s gives 0.80, a fifth slower. For
        // 4 MiB the cell then reads "33.6 (0.80)".
        cell.share = seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
        return cell;
    };

    std::printf(
        "\nCallback overhead on %s bytes of %s: MB/s of uncompressed data, and in brackets\n"
        "the speed as a share of that with 64 KiB chunks and bufferSize 64 KiB, timed in turn with it.\n"
        "One of chunk size and bufferSize varies, the other is 64 KiB.\n",
        Grouped(n).c_str(), input.name.c_str());
    std::printf("%-9s %18s %18s %18s %18s\n", "size", "compress chunk", "compress buffer", "decompress chunk",
                "decompress buffer");
    // The 64 KiB row sets the standard setting against itself, so its distance from 1.00 shows the
    // noise of the timing.
    for (const std::size_t size : kSizes) {
        StreamSettings chunked, buffered;
        chunked.chunkSize = size;
        buffered.bufferSize = std::int32_t(size);
        // A braced list is evaluated left to right, so the measurements run in the order of the
        // columns.
        const Cell cells[] = {measure(compressWith(chunked), compressWith(standard), true),
                              measure(compressWith(buffered), compressWith(standard), true),
                              measure(decompressWith(chunked), decompressWith(standard), false),
                              measure(decompressWith(buffered), decompressWith(standard), false)};
        std::printf("%-9s %18s %18s %18s %18s\n", SizeName(size).c_str(), Show(n, cells[0]).c_str(),
                    Show(n, cells[1]).c_str(), Show(n, cells[2]).c_str(), Show(n, cells[3]).c_str());
        // Shows each row as soon as it is done, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    if (!verified) std::printf("OUTPUT WRONG in the sweep\n");
    return verified;
}

}  // namespace qarn::bench
