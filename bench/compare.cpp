// SPDX-License-Identifier: MIT
// qarn_compare: QarnLib against giflib on the same inputs, in one run, on one
// thread. Prints throughput, compressed sizes and QarnLib's speed as a ratio
// to giflib's, the cost of small calls, the callback overhead over chunk and
// block sizes, and (with --stream-gib) the memory of a multi-GiB stream.
// Exits with 1 if any output was wrong; the speed targets are only printed.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/giflib_codec.h"
#include "compare/compare_sections.h"
#include "compare/report_format.h"
#include "inputs/inputs.h"
#include "qarn.h"

namespace qarn::bench {
namespace {

struct Options {
    std::size_t size = 8 << 20;
    int repetitions = 9;
    std::vector<std::string> inputs = InputNames();
    double streamGibibytes = 0;
    bool sweep = true;
};

void Usage() {
    std::printf(
        "usage: qarn_compare [--size N[K|M|G]] [--reps N] [--inputs name,...] [--stream-gib X] [--no-sweep]\n"
        "  --size        bytes of each input (default 8M)\n"
        "  --reps        timed runs per figure after one warm-up; the median is shown (default 9)\n"
        "  --inputs      some of: text,machine-code,palettized,random,long-run (default all)\n"
        "  --stream-gib  also stream X GiB through both engines and report the peak resident memory\n"
        "  --no-sweep    leave out the chunk size and bufferSize sweeps (on text and long-run)\n");
}

bool ParseSize(const std::string& text, std::size_t& size) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const std::string suffix = end;
    double scale = 1;
    if (!suffix.empty()) {
        const std::size_t power = std::string("KMG").find(char(std::toupper(suffix[0])));
        if (suffix.size() != 1 || power == std::string::npos) return false;
        scale = double(1u << (10 * (power + 1)));
    }
    if (!(value * scale >= 1 && value * scale <= double(INT32_MAX))) return false;
    size = std::size_t(value * scale);
    return true;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream stream(list);
    for (std::string name; std::getline(stream, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    const std::vector<std::string> known = InputNames();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--size" && hasValue) {
            if (!ParseSize(argv[++i], options.size)) return false;
        } else if (option == "--reps" && hasValue) {
            options.repetitions = std::atoi(argv[++i]);
            if (options.repetitions < 1) return false;
        } else if (option == "--inputs" && hasValue) {
            options.inputs = Split(argv[++i]);
            for (const std::string& name : options.inputs)
                if (std::find(known.begin(), known.end(), name) == known.end()) return false;
        } else if (option == "--stream-gib" && hasValue) {
            options.streamGibibytes = std::atof(argv[++i]);
            if (!(options.streamGibibytes > 0)) return false;
        } else if (option == "--no-sweep") {
            options.sweep = false;
        } else {
            return false;
        }
    }
    return !options.inputs.empty();
}

std::string ProcessorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown processor";
}

void PrintSetting(const Options& options, const std::vector<Input>& inputs) {
    utsname system{};
    uname(&system);
    if (GiflibAvailable())
        std::printf("QarnLib %s against giflib %s, one thread, codeSize 8\n", QARN_VERSION_STRING,
                    GiflibVersion().c_str());
    else
        std::printf("QarnLib %s alone (giflib not built in), one thread, codeSize 8\n", QARN_VERSION_STRING);
    std::printf("machine: %s, %ld CPUs online, %s %s %s\n", ProcessorName().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), system.sysname, system.release, system.machine);
#if defined(__clang__)
    const char* compiler = "";
#else
    const char* compiler = "GCC ";
#endif
    std::printf("built with: %s%s, %s build\n", compiler, __VERSION__, QARN_BENCH_BUILD_TYPE);
    std::printf("inputs: %s bytes each; every figure the median of %d runs after one warm-up\n",
                Grouped(options.size).c_str(), options.repetitions);
    for (const Input& input : inputs)
        std::printf("  %-13s %s\n", input.name.c_str(), input.description.c_str());
    std::printf(
        "stream: QarnCompressEx / QarnDecompressEx, the input read in 64 KiB chunks, bufferSize 64 KiB, the\n"
        "        writer copying each block into a preallocated buffer\n"
        "memory: QarnCompress / QarnDecompress, one call from buffer to buffer\n");
    if (GiflibAvailable())
        std::printf(
            "giflib: EGifOpen / DGifOpen with custom output and input functions, in memory: a GIF of\n"
            "        one 256-colour image whose pixels are the input (%zu wide, the last row padded).\n"
            "        Its figures include the GIF framing (header, palette, image descriptor, sub-block\n"
            "        lengths, trailer).\n"
            "vs giflib: QarnLib stream speed / giflib speed.\n",
            GifWidth(options.size));
    else
        std::printf("giflib: not found when the benchmarks were built; QarnLib alone.\n");
}

}  // namespace
}  // namespace qarn::bench

int main(int argc, char** argv) {
    using namespace qarn::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    bool ok = true;
    // First, while the process is small, so that its peak is the stream's own.
    if (options.streamGibibytes > 0) ok = RunLongStream(options.streamGibibytes) && ok;

    std::vector<Input> inputs;
    for (const std::string& name : options.inputs) inputs.push_back(InputNamed(name, options.size));
    if (options.streamGibibytes > 0) std::printf("\n");
    PrintSetting(options, inputs);
    std::fflush(stdout);

    const std::vector<LargeInputFigures> large = MeasureLargeInputs(inputs, options.repetitions);
    PrintCompression(large);
    PrintDecompression(large);
    for (const LargeInputFigures& figures : large) ok = ok && figures.verified;
    std::fflush(stdout);

    ok = MeasureCallCost(inputs, large, options.repetitions) && ok;
    std::fflush(stdout);
    // The sweep on typical text and on the longest strings, where block edges cut most strings.
    if (options.sweep) {
        const int repetitions = std::min(options.repetitions, 5);
        bool swept = false;
        for (const Input& input : inputs) {
            if (input.name != "text" && input.name != "long-run") continue;
            ok = MeasureCallbackSweep(input, repetitions) && ok;
            swept = true;
        }
        if (!swept) ok = MeasureCallbackSweep(inputs.front(), repetitions) && ok;
    }
    std::printf("\n%s\n", ok ? "every output checked: ok" : "SOME OUTPUT WAS WRONG");
    return ok ? 0 : 1;
}
