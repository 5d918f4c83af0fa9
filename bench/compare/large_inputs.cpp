// The main tables: throughput and compressed size of QarnLib and giflib on
// each large input, and QarnLib's speed as a ratio to giflib's.
#include <cstdio>
#include <cstring>
#include <string>

#include "../codecs/giflib_codec.h"
#include "../codecs/qarn_codec.h"
#include "../timing.h"
#include "compare_sections.h"
#include "qarn.h"
#include "report_format.h"

namespace qarn::bench {
namespace {

// The targets, as multiples of giflib's speed.
constexpr double kCompressionTarget = 2.5;

// The names must match those InputNames gives; any other name, "text" and "random" among them,
// falls through to the general target of 3.
double DecompressionTarget(const std::string& input) {
    if (input == "palettized") return 6;
    if (input == "long-run") return 100;
    return 3;
}

// Capacity enough for any GIF giflib writes of `length` pixels: 12-bit codes,
// a length byte per 255 bytes of data, a palette and the headers.
std::size_t GifBound(std::size_t length) {
    // The division rounds down and the fixed 4096 covers the remainder: 1000 bytes of data fill
    // three blocks of 255 and one of 235, so they need 4 length bytes where data / 255 gives 3.
    const std::size_t data = CompressBound(GifPixelCount(length));
    return data + data / 255 + 4096;
}

// The steps depend on their order. The stream compressor fills `stream`, which is then the input
// of both decompressors and the reference for the memory compressor's output. A time above 0 is
// taken as the sign that a timed call succeeded.
LargeInputFigures Measure(const Input& input, int repetitions) {
    const std::size_t n = input.bytes.size();
    const std::uint8_t* bytes = input.bytes.data();
    LargeInputFigures figures;
    figures.name = input.name;
    figures.size = n;

    const StreamSettings settings;
    // The buffers are made outside the timed lambdas, so their allocation is not part of any
    // figure, and each repetition writes into the same ones.
    OutputBuffer stream(CompressBound(n)), decoded(n), memoryStream(CompressBound(n));
    figures.streamCompress =
        MedianSeconds(repetitions, [&] { return StreamCompress(bytes, n, settings, stream) == QarnOk; });
    figures.streamBytes = stream.Length();
    figures.streamDecompress = MedianSeconds(repetitions, [&] {
        return StreamDecompress(stream.Data(), stream.Length(), settings, decoded) == QarnOk;
    });
    bool verified = figures.streamCompress > 0 && decoded.Holds(bytes, n);

    figures.memoryCompress =
        MedianSeconds(repetitions, [&] { return MemoryCompress(bytes, n, memoryStream) == QarnOk; });
    // Both calls must produce the same bytes for the same input. The time is tested first, so a
    // failed run is never compared.
    verified = verified && figures.memoryCompress > 0 &&
               std::memcmp(memoryStream.Data(), stream.Data(), stream.Length()) == 0;
    // The stream decoder has already left the right bytes here; without clearing them, the check
    // after the memory run could pass on that old output.
    decoded.Clear();
    figures.memoryDecompress = MedianSeconds(
        repetitions, [&] { return MemoryDecompress(stream.Data(), stream.Length(), n, decoded) == QarnOk; });
    verified = verified && decoded.Holds(bytes, n);

    // Without giflib its figures keep their initial values and `verified` rests on QarnLib's
    // results alone.
    if (GiflibAvailable()) {
        // giflib writes into the line it is given (masking it to the palette), so it gets a copy.
        Bytes pixels = input.bytes;
        // The image is sized in whole pixels by GifPixelCount, which need not equal n. The check
        // below therefore expects that full count but compares just the first n pixels with the
        // input.
        OutputBuffer gif(GifBound(n)), image(GifPixelCount(n));
        figures.gifCompress = MedianSeconds(repetitions, [&] { return GifEncode(pixels.data(), n, gif); });
        figures.gifBytes = gif.Length();
        figures.gifDecompress =
            MedianSeconds(repetitions, [&] { return GifDecode(gif.Data(), gif.Length(), image); });
        verified = verified && figures.gifCompress > 0 && figures.gifDecompress > 0 &&
                   image.Length() == GifPixelCount(n) && std::memcmp(image.Data(), bytes, n) == 0;
    }
    figures.verified = verified;
    return figures;
}

// One body serves both tables, so that their columns stay alike; `compression` picks the times,
// the target and whether the two size columns appear.
void PrintTable(const std::vector<LargeInputFigures>& all, bool compression) {
    const bool gif = GiflibAvailable();
    std::printf("\n%s, MB/s of uncompressed data (median; higher is better)\n",
                compression ? "Compression" : "Decompression");
    std::printf("%-13s %10s %10s %10s %9s %8s %-8s", "input", "stream", "memory", "giflib", "vs giflib",
                "target", "");
    if (compression) std::printf(" %22s %22s", "QarnLib stream bytes", "giflib GIF bytes");
    std::printf("\n");
    for (const LargeInputFigures& f : all) {
        const double qarn = compression ? f.streamCompress : f.streamDecompress;
        const double memory = compression ? f.memoryCompress : f.memoryDecompress;
        const double peer = compression ? f.gifCompress : f.gifDecompress;
        const double target = compression ? kCompressionTarget : DecompressionTarget(f.name);
        // The figures are seconds, so giflib's time goes on top: 0.9 s against 0.3 s is a ratio of
        // 3, past the compression target of 2.5. A time that is not positive gives 0 instead of a
        // division by zero. The stream call is the one judged; the memory call is only shown.
        const double ratio = qarn > 0 && peer > 0 ? peer / qarn : 0;
        char targetText[32];
        std::snprintf(targetText, sizeof targetText, ">= %gx", target);
        std::printf("%-13s %10s %10s %10s %9s %8s %-8s", f.name.c_str(),
                    MegabytesPerSecond(f.size, qarn).c_str(), MegabytesPerSecond(f.size, memory).c_str(),
                    MegabytesPerSecond(f.size, peer, gif).c_str(), Ratio(peer, qarn).c_str(), targetText,
                    Verdict(ratio, target).c_str());
        // These two columns must appear under the same condition as their headings above, or the
        // rows and the header drift apart.
        if (compression)
            std::printf(" %22s %22s", SizeWithShare(f.streamBytes, f.size).c_str(),
                        gif ? SizeWithShare(f.gifBytes, f.size).c_str() : "-");
        std::printf("%s\n", f.verified ? "" : "  OUTPUT WRONG");
    }
}

}  // namespace

// Each input is measured once, in the order given, and the result can feed both print functions
// below, so the two tables describe the same runs.
std::vector<LargeInputFigures> MeasureLargeInputs(const std::vector<Input>& inputs, int repetitions) {
    std::vector<LargeInputFigures> figures;
    for (const Input& input : inputs) figures.push_back(Measure(input, repetitions));
    return figures;
}

void PrintCompression(const std::vector<LargeInputFigures>& figures) { PrintTable(figures, true); }

void PrintDecompression(const std::vector<LargeInputFigures>& figures) { PrintTable(figures, false); }

}  // namespace qarn::bench
