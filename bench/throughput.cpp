// SPDX-License-Identifier: MIT
// Google Benchmark suites: QarnCompressEx and QarnDecompressEx on 1 MiB of
// each generated input, 64 KiB chunks, bufferSize 64 KiB. Bytes per second
// count uncompressed bytes in both directions.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "codecs/qarn_codec.h"
#include "inputs/inputs.h"
#include "qarn.h"

namespace {

using namespace qarn::bench;

constexpr std::size_t kInputBytes = 1 << 20;

// Each input with its stream, made once.
struct Prepared {
    Bytes input;
    // Sized from kInputBytes rather than from the input itself, so an input made longer than that
    // would not be covered by this bound.
    OutputBuffer stream{CompressBound(kInputBytes)};
};

// Builds an entry the first time its name is asked for and returns the same one afterwards. Map
// nodes do not move on insertion, so references handed out earlier stay valid as other names are
// added.
const Prepared& PreparedInput(const std::string& name) {
    static std::map<std::string, Prepared> prepared;
    auto it = prepared.find(name);
    if (it == prepared.end()) {
        it = prepared.emplace(name, Prepared{}).first;
        it->second.input = InputNamed(name, kInputBytes).bytes;
        StreamCompress(it->second.input.data(), it->second.input.size(), StreamSettings{}, it->second.stream);
    }
    return it->second;
}

void Compress(benchmark::State& state, const std::string& name) {
    // Fetched before the loop so that generating and compressing the input stay out of the timing.
    const Prepared& prepared = PreparedInput(name);
    OutputBuffer out(CompressBound(prepared.input.size()));
    for (auto _ : state) {
        if (StreamCompress(prepared.input.data(), prepared.input.size(), StreamSettings{}, out) != QarnOk) {
            state.SkipWithError("QarnCompressEx failed");
            break;
        }
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(prepared.input.size()));
    // Stream bytes per input byte, from the last output: 262144 bytes for a 1048576-byte input
    // give 0.25.
    state.counters["stream_share"] = double(out.Length()) / double(prepared.input.size());
}

void Decompress(benchmark::State& state, const std::string& name) {
    const Prepared& prepared = PreparedInput(name);
    OutputBuffer out(prepared.input.size());
    for (auto _ : state) {
        if (StreamDecompress(prepared.stream.Data(), prepared.stream.Length(), StreamSettings{}, out) !=
            QarnOk) {
            state.SkipWithError("QarnDecompressEx failed");
            break;
        }
        benchmark::DoNotOptimize(out.Data());
    }
    // Compared once, after the timed loop, so the check costs no measured time; it sees only what
    // the last iteration left in the buffer.
    if (!out.Holds(prepared.input.data(), prepared.input.size())) state.SkipWithError("wrong output");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(prepared.input.size()));
}

// Initializing this constant registers two benchmarks per input name before main starts, which is
// when they must be known to be run. The value true serves only to give the initializer a result.
const bool registered = [] {
    for (const std::string& name : InputNames()) {
        benchmark::RegisterBenchmark(("Compress/" + name).c_str(), Compress, name);
        benchmark::RegisterBenchmark(("Decompress/" + name).c_str(), Decompress, name);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
