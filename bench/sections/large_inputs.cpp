// SPDX-License-Identifier: MIT
// The main tables: throughput and compressed size of QarnLib and giflib on
// each large input, and QarnLib's speed as a ratio to giflib's.
#include <cstdio>
#include <cstring>
#include <string>

#include "../codecs/giflib_codec.h"
#include "../codecs/qarn_codec.h"
#include "../report_format.h"
#include "../timing.h"
#include "qarn.h"
#include "sections.h"

namespace qarn::bench {
namespace {

// The targets, as multiples of giflib's speed.
constexpr double kCompressionTarget = 2.5;

// The names are matched exactly, so an input that is renamed falls back to the general target of 3
// without any notice.
double DecompressionTarget(const std::string& input) {
    if (input == "palettized") return 6;
    if (input == "long-run") return 100;
    return 3;
}

// Capacity enough for any GIF giflib writes of `length` pixels: 12-bit codes,
// a length byte per 255 bytes of data, a palette and the headers.
std::size_t GifBound(std::size_t length) {
    // CompressBound is applied to the pixel count, which may exceed length. For 1,000,000 bytes of
    // data the result is 1,000,000 + 3921 + 4096 = 1,008,017; the fixed part also covers the
    // length byte lost to rounding down.
    const std::size_t data = CompressBound(GifPixelCount(length));
    return data + data / 255 + 4096;
}

// Compresses, then decompresses what that left in the buffers, and checks the results outside the
// timed runs. A failure does not stop the measurement: it clears verified, and the table marks the
// row.
LargeInputFigures Measure(const Input& input, int repetitions) {
    const std::size_t n = input.bytes.size();
    const std::uint8_t* bytes = input.bytes.data();
    const bool gif = GiflibAvailable();
    LargeInputFigures figures;
    figures.name = input.name;
    figures.size = n;

    // The three coders of a direction run in turn, each into its own output.
    const StreamSettings settings;
    OutputBuffer stream(CompressBound(n)), memoryStream(CompressBound(n)), gifFile(GifBound(n));
    // giflib writes into the line it is given (masking it to the palette), so it gets a copy.
    Bytes pixels = input.bytes;
    // Results come back by position: 0 streaming, 1 memory, 2 giflib. Index 2 may be read only
    // when gif is true.
    std::vector<Run> compressors = {[&] { return StreamCompress(bytes, n, settings, stream) == QarnOk; },
                                    [&] { return MemoryCompress(bytes, n, memoryStream) == QarnOk; }};
    if (gif) compressors.push_back([&] { return GifEncode(pixels.data(), n, gifFile); });
    const std::vector<double> compression = MedianSecondsInTurn(repetitions, compressors);
    figures.streamCompress = compression[0];
    figures.memoryCompress = compression[1];
    figures.streamBytes = stream.Length();
    figures.gifBytes = gifFile.Length();
    // The times are tested first, so the buffers are compared only when both compressors
    // succeeded. The two calls must give identical bytes.
    bool verified = compression[0] > 0 && compression[1] > 0 &&
                    std::memcmp(memoryStream.Data(), stream.Data(), stream.Length()) == 0;

    OutputBuffer streamDecoded(n), memoryDecoded(n), image(GifPixelCount(n));
    std::vector<Run> decompressors = {
        [&] { return StreamDecompress(stream.Data(), stream.Length(), settings, streamDecoded) == QarnOk; },
        [&] { return MemoryDecompress(stream.Data(), stream.Length(), n, memoryDecoded) == QarnOk; }};
    if (gif) decompressors.push_back([&] { return GifDecode(gifFile.Data(), gifFile.Length(), image); });
    const std::vector<double> decompression = MedianSecondsInTurn(repetitions, decompressors);
    figures.streamDecompress = decompression[0];
    figures.memoryDecompress = decompression[1];
    verified = verified && streamDecoded.Holds(bytes, n) && memoryDecoded.Holds(bytes, n);

    if (gif) {
        figures.gifCompress = compression[2];
        figures.gifDecompress = decompression[2];
        // The image must have exactly the padded pixel count, but only its first n bytes are
        // compared, as the rest is not input.
        verified = verified && compression[2] > 0 && decompression[2] > 0 &&
                   image.Length() == GifPixelCount(n) && std::memcmp(image.Data(), bytes, n) == 0;
    }
    figures.verified = verified;
    return figures;
}

// One layout serves both directions: the flag picks the fields, the target and, for compression
// only, the two size columns.
void PrintTable(const std::vector<LargeInputFigures>& all, bool compression) {
    const bool gif = GiflibAvailable();
    std::printf("\n%s, MB/s of uncompressed data (median; higher is better)\n",
                compression ? "Compression" : "Decompression");
    std::string heading = Format("%-13s %10s %10s %10s %9s %8s %-8s", "input", "stream", "memory", "giflib",
                                 "vs giflib", "target", "");
    if (compression) heading += Format(" %22s %22s", "QarnLib stream bytes", "giflib GIF bytes");
    PrintRow(heading);
    for (const LargeInputFigures& f : all) {
        const double qarn = compression ? f.streamCompress : f.streamDecompress;
        const double memory = compression ? f.memoryCompress : f.memoryDecompress;
        const double peer = compression ? f.gifCompress : f.gifDecompress;
        const double target = compression ? kCompressionTarget : DecompressionTarget(f.name);
        // Times are inverse to speeds, so giflib's goes on top: 0.5 s against 0.2 s gives 2.5,
        // which just meets the compression target. A failed or missing time gives 0, which Verdict
        // shows as "-". The memory call has no part in the ratio.
        const double ratio = qarn > 0 && peer > 0 ? peer / qarn : 0;
        char targetText[32];
        std::snprintf(targetText, sizeof targetText, ">= %gx", target);
        // The widths repeat those of the heading and have to be changed together with them. The
        // gif flag separates "not measured" from "failed" in giflib's column.
        std::string row = Format(
            "%-13s %10s %10s %10s %9s %8s %-8s", f.name.c_str(), MegabytesPerSecond(f.size, qarn).c_str(),
            MegabytesPerSecond(f.size, memory).c_str(), MegabytesPerSecond(f.size, peer, gif).c_str(),
            Ratio(peer, qarn).c_str(), targetText, Verdict(ratio, target).c_str());
        // Without giflib the GIF size has no meaning, so the column shows "-" instead of a share.
        if (compression)
            row += Format(" %22s %22s", SizeWithShare(f.streamBytes, f.size).c_str(),
                          gif ? SizeWithShare(f.gifBytes, f.size).c_str() : "-");
        // The marker is joined on before PrintRow trims the row, so the padding goes only when
        // nothing follows it.
        PrintRow(row + (f.verified ? "" : "  OUTPUT WRONG"));
    }
}

}  // namespace

// Keeps the order of the inputs, which MeasureCallCost relies on when it pairs figures with inputs
// by index.
std::vector<LargeInputFigures> MeasureLargeInputs(const std::vector<Input>& inputs, int repetitions) {
    std::vector<LargeInputFigures> figures;
    for (const Input& input : inputs) figures.push_back(Measure(input, repetitions));
    return figures;
}

void PrintCompression(const std::vector<LargeInputFigures>& figures) { PrintTable(figures, true); }

void PrintDecompression(const std::vector<LargeInputFigures>& figures) { PrintTable(figures, false); }

}  // namespace qarn::bench
