// SPDX-License-Identifier: MIT
// What one call costs: 1 KiB streams, coded over and over, against the time
// the same KiB takes inside a large input. A call that costs much more than its
// share spends its time setting up, not coding.
#include <algorithm>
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

// Times compression and decompression of the first KiB of each input and sets the time per call
// against that KiB's proportional part of the large-input time. MeasureCallCost takes the
// large-input figures as given, so they must be measured first and stand in the same order as the
// inputs. For each input the compressors run before the decompressors, which read the streams the
// compressors left behind. The tables are printed once all inputs are timed and checked.
constexpr std::size_t kCallBytes = 1024;
constexpr double kCallCostTarget = 2.0;
constexpr double kBatchSeconds = 0.02;

// The zeros stand for "not measured": Ratio and CostVerdict turn them into "-".
struct CallFigures {
    double share = 0;                        // seconds the KiB takes at large-input streaming speed
    double stream = 0, memory = 0, gif = 0;  // seconds per call
};

std::string Nanoseconds(double seconds, bool measured = true) {
    if (!measured) return "-";
    // A negative time marks a failed run, so it must be caught before it is scaled and printed as
    // a number.
    if (seconds < 0) return "failed";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", seconds * 1e9);
    return text;
}

// The cost target is a ceiling, unlike the speed targets.
const char* CostVerdict(double call, double share) {
    // Keeps a failed or missing time from passing as cheap: a negative call time would otherwise
    // fall below the ceiling. With a share of 400 ns, a call of 700 ns gives 1.75 and is met,
    // while 900 ns gives 2.25 and is not.
    if (call <= 0 || share <= 0) return "-";
    return call / share <= kCallCostTarget ? "met" : "NOT MET";
}

// The two ratios against the share are costs, where lower is better. The last column divides
// giflib's time by the streaming time, so there a value above 1 means that giflib is slower.
void PrintCallRow(const std::string& name, const CallFigures& f) {
    std::printf("%-13s %8s %9s %7s %-7s %9s %7s %-7s %9s %9s\n", name.c_str(), Nanoseconds(f.share).c_str(),
                Nanoseconds(f.stream).c_str(), Ratio(f.stream, f.share).c_str(),
                CostVerdict(f.stream, f.share), Nanoseconds(f.memory).c_str(),
                Ratio(f.memory, f.share).c_str(), CostVerdict(f.memory, f.share),
                Nanoseconds(f.gif, GiflibAvailable()).c_str(), Ratio(f.gif, f.stream).c_str());
}

void PrintHeading(const char* what) {
    std::printf(
        "\n%s of 1 KiB streams, ns per call (median); ratio = call / the KiB's share of the\n"
        "large-input streaming time, target <= %gx\n",
        what, kCallCostTarget);
    // The widths must match those in PrintCallRow; the empty headings stand over the verdicts.
    std::printf("%-13s %8s %9s %7s %-7s %9s %7s %-7s %9s %9s\n", "input", "share", "stream", "ratio", "",
                "memory", "ratio", "", "giflib", "vs giflib");
}

}  // namespace

bool MeasureCallCost(const std::vector<Input>& inputs, const std::vector<LargeInputFigures>& large,
                     int repetitions) {
    const bool gif = GiflibAvailable();
    const StreamSettings settings;
    std::vector<CallFigures> compression(inputs.size()), decompression(inputs.size());
    bool verified = true;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // An input shorter than 1 KiB is used whole, and its share below is scaled to that length.
        const std::size_t n = std::min(kCallBytes, inputs[i].bytes.size());
        const std::uint8_t* bytes = inputs[i].bytes.data();
        // If 1,048,576 bytes took 0.01 s, the share of 1024 bytes is 0.01 / 1024 s, about 9766 ns.
        // The entries of large are matched to the inputs by index alone.
        compression[i].share = large[i].streamCompress * double(n) / double(large[i].size);
        decompression[i].share = large[i].streamDecompress * double(n) / double(large[i].size);

        OutputBuffer stream(CompressBound(n)), memoryStream(CompressBound(n)),
            file(CompressBound(n) * 2 + 4096);
        Bytes pixels(bytes, bytes + n);
        // The order fixes the indices of the results: 0 is streaming, 1 is memory, and 2 is
        // giflib, which exists only when giflib is available.
        std::vector<Run> compressors = {[&] { return StreamCompress(bytes, n, settings, stream) == QarnOk; },
                                        [&] { return MemoryCompress(bytes, n, memoryStream) == QarnOk; }};
        if (gif) compressors.push_back([&] { return GifEncode(pixels.data(), n, file); });
        const std::vector<double> compress =
            MedianSecondsPerCallInTurn(repetitions, kBatchSeconds, compressors);

        // The image is sized by GifPixelCount because a GIF may hold more pixels than the n bytes
        // put in.
        OutputBuffer streamDecoded(n), memoryDecoded(n), image(GifPixelCount(n));
        std::vector<Run> decompressors = {
            [&] {
                // Both QarnLib decoders read the output of the streaming compressor, so they are
                // timed on the same bytes.
                return StreamDecompress(stream.Data(), stream.Length(), settings, streamDecoded) == QarnOk;
            },
            [&] { return MemoryDecompress(stream.Data(), stream.Length(), n, memoryDecoded) == QarnOk; }};
        if (gif) decompressors.push_back([&] { return GifDecode(file.Data(), file.Length(), image); });
        const std::vector<double> decompress =
            MedianSecondsPerCallInTurn(repetitions, kBatchSeconds, decompressors);

        CallFigures& c = compression[i];
        CallFigures& d = decompression[i];
        c.stream = compress[0];
        c.memory = compress[1];
        d.stream = decompress[0];
        d.memory = decompress[1];
        if (gif) {
            c.gif = compress[2];
            d.gif = decompress[2];
            // Only the first n pixels are input; what follows them in the image is not compared.
            verified = verified && image.Length() >= n && std::memcmp(image.Data(), bytes, n) == 0;
        }
        // The checks come after the timing, so their cost is not in the figures. The memory call
        // has to give the same bytes as the streaming call.
        verified = verified && std::memcmp(memoryStream.Data(), stream.Data(), stream.Length()) == 0 &&
                   streamDecoded.Holds(bytes, n) && memoryDecoded.Holds(bytes, n);
    }
    PrintHeading("Compression");
    for (std::size_t i = 0; i < inputs.size(); ++i) PrintCallRow(inputs[i].name, compression[i]);
    PrintHeading("Decompression");
    for (std::size_t i = 0; i < inputs.size(); ++i) PrintCallRow(inputs[i].name, decompression[i]);
    if (!verified) std::printf("OUTPUT WRONG in a 1 KiB call\n");
    return verified;
}

}  // namespace qarn::bench
