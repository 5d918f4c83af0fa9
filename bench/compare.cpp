// SPDX-License-Identifier: MIT
// qarn_compare: the benchmark program. QarnLib against giflib on the same
// inputs, in one run, on one thread, in sections: throughput and compressed
// sizes on large inputs with QarnLib's speed as a ratio to giflib's, the cost
// of small calls, the callback overhead over chunk and block sizes, a
// multi-GiB stream, the working storage of each call, and decompression bombs.
// The inputs are generated, or a user's own files. Exits with 1 if any output
// was wrong; the speed targets are only printed.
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
#include "inputs/inputs.h"
#include "qarn.h"
#include "report_format.h"
#include "sections/sections.h"

namespace qarn::bench {
namespace {

// The sections in the order they run: the long stream and the bombs first,
// while the process is small, so that their peaks are their own.
const std::vector<std::string> kSections = {"stream", "bomb",    "large",  "calls",
                                            "sweep",  "storage", "objects"};

// The initialisers are the defaults, which ParseOptions overwrites in place. The sections left out
// of the default list (stream, bomb and objects) run only when asked for.
struct Options {
    std::vector<std::string> sections = {"large", "calls", "sweep", "storage"};
    std::size_t size = 8 << 20;
    int repetitions = 9;
    std::vector<std::string> inputs = InputNames();
    // Tells a list given with --inputs from the default one, since both end up in `inputs`.
    // ParseOptions needs the difference when files are given.
    bool inputsNamed = false;
    std::vector<std::string> files;
    double streamGibibytes = 4;
    std::uint64_t bombRepeats = 1000000;

    // Membership is all that counts: main asks about each section in a fixed order, so the order
    // of `sections` has no effect and a name listed twice still runs once.
    bool Runs(const std::string& section) const {
        return std::find(sections.begin(), sections.end(), section) != sections.end();
    }
};

// The defaults and limits in this text are written out by hand, so a change to the initialisers in
// Options or to the checks in ParseOptions has to be repeated here.
void Usage() {
    std::printf(
        "usage: qarn_compare [--sections LIST] [--size N[K|M|G]] [--reps N] [--inputs LIST] [--file "
        "PATH]...\n"
        "                    [--stream-gib X] [--bomb-repeats N] [--no-sweep]\n"
        "  --sections      some of stream,bomb,large,calls,sweep,storage,objects, or all (default large,\n"
        "                  calls,sweep,storage):\n"
        "                    large    throughput and compressed size on each input, against giflib\n"
        "                    calls    the cost of a call on 1 KiB of each input (measures large too)\n"
        "                    sweep    callback overhead over chunk sizes and bufferSizes, 1 B to 1 MiB\n"
        "                    stream   X GiB through both engines at once, every byte checked, peak memory\n"
        "                    storage  working storage of each call, counted\n"
        "                    bomb     decompression bombs of growing output: time per byte, peak memory\n"
        "                    objects  QarnStream's objects: 64 KiB slices against the streaming calls, and\n"
        "                             a reused encoder and decoder per 16-pixel frame\n"
        "  --size          bytes of each generated input (default 8M)\n"
        "  --reps          timed runs per figure after one warm-up; the median is shown (default 9)\n"
        "  --inputs        generated inputs, some of text,machine-code,palettized,random,long-run\n"
        "                  (default all of them, or none when files are given)\n"
        "  --file PATH     a file of your own as an input, whole (up to 2 GiB); may be given again\n"
        "  --stream-gib X  GiB for the long stream (default 4); also adds the stream section\n"
        "  --bomb-repeats N  repeats of the longest code in the largest bomb, from 1000 (default 1000000)\n"
        "  --no-sweep      leave out the sweep section\n");
}

// Reads a number, fractions allowed, with at most one suffix letter in either case: "1.5M" gives
// 1.5 * 1048576 = 1572864. `size` is written only on success. Text without a number makes strtod
// return 0, which the range check refuses.
bool ParseSize(const std::string& text, std::size_t& size) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const std::string suffix = end;
    double scale = 1;
    if (!suffix.empty()) {
        // The position in "KMG" gives the power of 1024: M is at 1, so the scale is 1 << 20. A
        // longer suffix such as "MB" is refused.
        const std::size_t power = std::string("KMG").find(char(std::toupper(suffix[0])));
        if (suffix.size() != 1 || power == std::string::npos) return false;
        scale = double(1u << (10 * (power + 1)));
    }
    // Stated as a negated range so that NaN, which strtod accepts and which fails every
    // comparison, is refused too. The upper limit is 2147483647, so "1G" passes and "2G", one byte
    // more than the limit, does not.
    if (!(value * scale >= 1 && value * scale <= double(INT32_MAX))) return false;
    size = std::size_t(value * scale);
    return true;
}

// Empty names are dropped, so "text,,random" gives two names and "," gives an empty list. Each
// caller decides what an empty list means.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream stream(list);
    for (std::string name; std::getline(stream, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

// True for an empty list, which is why --sections tests for emptiness separately.
bool AllKnown(const std::vector<std::string>& names, const std::vector<std::string>& known) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return std::find(known.begin(), known.end(), name) != known.end();
    });
}

// Works from left to right, so a later option acts on what earlier ones left: --no-sweep removes
// the sweep only from the list as it stands at that point, and a --sections after --stream-gib
// replaces the list that option added to. On false, `options` may be partly changed.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that needs a value but comes last matches none of the branches below and ends
        // in the final else, like an unknown option.
        const bool hasValue = i + 1 < argc;
        if (option == "--sections" && hasValue) {
            // The condition has already advanced `i` when Split runs, so both read the same
            // argument.
            options.sections = std::string(argv[++i]) == "all" ? kSections : Split(argv[i]);
            if (options.sections.empty() || !AllKnown(options.sections, kSections)) return false;
        } else if (option == "--size" && hasValue) {
            if (!ParseSize(argv[++i], options.size)) return false;
        } else if (option == "--reps" && hasValue) {
            // atoi returns 0 for text that is no number, so the test below refuses that as well as
            // zero and negative counts.
            options.repetitions = std::atoi(argv[++i]);
            if (options.repetitions < 1) return false;
        } else if (option == "--inputs" && hasValue) {
            options.inputs = Split(argv[++i]);
            options.inputsNamed = true;
            if (!AllKnown(options.inputs, InputNames())) return false;
        } else if (option == "--file" && hasValue) {
            options.files.push_back(argv[++i]);
        } else if (option == "--stream-gib" && hasValue) {
            options.streamGibibytes = std::atof(argv[++i]);
            // Written this way round so that NaN is refused along with zero, negative values and
            // text that is no number.
            if (!(options.streamGibibytes > 0)) return false;
            if (!options.Runs("stream")) options.sections.push_back("stream");
        } else if (option == "--bomb-repeats" && hasValue) {
            options.bombRepeats = std::strtoull(argv[++i], nullptr, 10);
            if (options.bombRepeats < 1000) return false;
        } else if (option == "--no-sweep") {
            std::erase(options.sections, "sweep");
        } else {
            return false;
        }
    }
    // Done after the loop so that --file and --inputs may come in either order. Files alone
    // replace the generated inputs; files with --inputs are measured together with them.
    if (!options.files.empty() && !options.inputsNamed) options.inputs.clear();
    // The list can still become empty here, for example with --sections sweep --no-sweep.
    return !options.sections.empty();
}

// A file's bytes as an input named by the file; false, with a message, if it cannot be read whole.
bool ReadFileInput(const std::string& path, Input& input) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    Bytes bytes;
    bool read = file != nullptr;
    std::uint8_t piece[1 << 16];
    // Stops as soon as the limit is passed, so a huge file is never read to its end. With 64 KiB
    // pieces the buffer exceeds INT32_MAX after 32768 full ones, and the size check further down
    // then refuses it.
    while (read && bytes.size() <= std::size_t(INT32_MAX)) {
        const std::size_t n = std::fread(piece, 1, sizeof piece, file);
        bytes.insert(bytes.end(), piece, piece + n);
        // A short count means either the end of the file or an error, and only ferror tells them
        // apart. A file of an exact multiple of 64 KiB ends with a read of 0 bytes.
        if (n < sizeof piece) {
            read = std::ferror(file) == 0;
            break;
        }
    }
    if (file != nullptr) std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "qarn_compare: cannot read %s\n", path.c_str());
        return false;
    }
    if (bytes.empty() || bytes.size() > std::size_t(INT32_MAX)) {
        std::fprintf(stderr, "qarn_compare: %s is empty or larger than 2 GiB\n", path.c_str());
        return false;
    }
    // Only the part after the last slash is kept. The name also matters to main, which picks
    // inputs for the sweep by it, so a file called "text" is swept like the generated one.
    const std::size_t slash = path.find_last_of('/');
    input.name = slash == std::string::npos ? path : path.substr(slash + 1);
    input.description = "the file " + path;
    input.bytes = std::move(bytes);
    return true;
}

// Takes the first "model name" line and skips the colon and the space after it. Where
// /proc/cpuinfo is absent or has no such line, the fallback is returned.
std::string ProcessorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown processor";
}

void PrintMachine() {
    // Zeroed first, so the strings print as empty if uname fails.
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
    // Clang's __VERSION__ already names the compiler, while GCC's is just the version number.
    const char* compiler = "";
#else
    const char* compiler = "GCC ";
#endif
    std::printf("built with: %s%s, %s build\n", compiler, __VERSION__, QARN_BENCH_BUILD_TYPE);
}

// `inputs` must not be empty, because the giflib part reads its first element. The check in main
// before anything is printed ensures this.
void PrintInputs(const Options& options, const std::vector<Input>& inputs) {
    if (options.inputs.empty())
        std::printf("inputs: every figure the median of %d runs after one warm-up\n", options.repetitions);
    else
        std::printf(
            "inputs: %s bytes each (files: whole); every figure the median of %d runs after one warm-up\n",
            Grouped(options.size).c_str(), options.repetitions);
    for (const Input& input : inputs)
        std::printf("  %-13s %s, %s bytes\n", input.name.c_str(), input.description.c_str(),
                    Grouped(input.bytes.size()).c_str());
    std::printf(
        "stream: QarnCompressEx / QarnDecompressEx, the input read in 64 KiB chunks, bufferSize 64 KiB, the\n"
        "        writer copying each block into a preallocated buffer\n"
        "memory: QarnCompress / QarnDecompress, one call from buffer to buffer\n");
    if (GiflibAvailable()) {
        // The image is as wide as the input, up to 4096 pixels.
        std::string width = "up to 4096";
        // One width is printed only if all inputs share it. Inputs of 8 MiB are all 4096 wide, but
        // a 1000-byte file among them is 1000 wide, and the text stays "up to 4096".
        if (std::all_of(inputs.begin(), inputs.end(), [&](const Input& input) {
                return GifWidth(input.bytes.size()) == GifWidth(inputs.front().bytes.size());
            }))
            width = std::to_string(GifWidth(inputs.front().bytes.size()));
        std::printf(
            "giflib: EGifOpen / DGifOpen with custom output and input functions, in memory: a GIF of\n"
            "        one 256-colour image whose pixels are the input (%s wide, the last row padded).\n"
            "        Its figures include the GIF framing (header, palette, image descriptor, sub-block\n"
            "        lengths, trailer).\n"
            "vs giflib: QarnLib stream speed / giflib speed.\n",
            width.c_str());
    } else
        std::printf("giflib: not found when the benchmarks were built; QarnLib alone.\n");
}

}  // namespace
}  // namespace qarn::bench

// Returns 2 for bad options or an unreadable file, before anything is measured, 1 if a section
// reports a wrong output, and otherwise 0.
int main(int argc, char** argv) {
    using namespace qarn::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::vector<Input> inputs;
    for (const std::string& path : options.files) {
        Input input;
        if (!ReadFileInput(path, input)) return 2;
        inputs.push_back(std::move(input));
    }
    // The stream, bomb and storage sections take no inputs, so with those alone none are generated
    // and an empty input list is accepted.
    const bool needsInputs =
        options.Runs("large") || options.Runs("calls") || options.Runs("sweep") || options.Runs("objects");
    if (needsInputs && inputs.empty() && options.inputs.empty()) {
        Usage();
        return 2;
    }

    PrintMachine();
    std::fflush(stdout);
    bool ok = true;
    // The call stands to the left of && here and below, so a section still runs after an earlier
    // one has failed.
    if (options.Runs("stream")) ok = RunLongStream(options.streamGibibytes) && ok;
    if (options.Runs("bomb")) ok = DecodeBombs(options.bombRepeats) && ok;

    if (needsInputs) {
        // Generated after the stream and the bombs, which would otherwise count them in their peaks.
        for (const std::string& name : options.inputs) inputs.push_back(InputNamed(name, options.size));
        std::printf("\n");
        PrintInputs(options, inputs);
        std::fflush(stdout);
    }
    std::vector<LargeInputFigures> large;
    // The cost of small calls is set against these figures, so they are measured for "calls" too,
    // but printed only for "large".
    if (options.Runs("large") || options.Runs("calls")) {
        large = MeasureLargeInputs(inputs, options.repetitions);
        for (const LargeInputFigures& figures : large) ok = ok && figures.verified;
    }
    if (options.Runs("large")) {
        PrintCompression(large);
        PrintDecompression(large);
        std::fflush(stdout);
    }
    if (options.Runs("calls")) {
        ok = MeasureCallCost(inputs, large, options.repetitions) && ok;
        std::fflush(stdout);
    }
    // The sweep on typical text and on the longest strings, where block edges cut most strings.
    if (options.Runs("sweep")) {
        // Limits the sweep to 5 runs per figure: the default 9 becomes 5, while --reps 3 stays 3.
        const int repetitions = std::min(options.repetitions, 5);
        bool swept = false;
        for (const Input& input : inputs) {
            if (input.name != "text" && input.name != "long-run") continue;
            ok = MeasureCallbackSweep(input, repetitions) && ok;
            swept = true;
        }
        // With neither of those two inputs present, as with --inputs random or a user's file
        // alone, the first input is swept instead. There is one, since "sweep" is among the
        // sections that need inputs.
        if (!swept) ok = MeasureCallbackSweep(inputs.front(), repetitions) && ok;
    }
    if (options.Runs("storage")) ok = CountStorage() && ok;
    if (options.Runs("objects")) ok = MeasureStreamObjects(inputs, options.repetitions) && ok;
    std::printf("\n%s\n", ok ? "every output checked: ok" : "SOME OUTPUT WAS WRONG");
    return ok ? 0 : 1;
}
