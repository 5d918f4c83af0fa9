// Compresses a generated sample through QarnCompressEx, decompresses it again
// and prints the sizes and the stream's first bytes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qarn.h"

namespace {

// About 1 MiB of English-like text, the same on every run.
std::string SampleText() {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by",
        "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had",
        "they", "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if",
        "more", "when", "will", "would", "who", "so", "no", "compression", "stream", "code", "table"};
    std::string text;
    // The fixed seed makes the sample repeatable.
    std::uint32_t state = 12345;
    // Whole words are added until the length reaches 1048576, so the text may overshoot by a few
    // bytes.
    while (text.size() < (1u << 20)) {
        // A linear congruential generator; unsigned arithmetic wraps modulo 2^32. The low bits of
        // such a generator repeat quickly, so the picks below shift them away.
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % (sizeof words / sizeof *words)];
        text += (state >> 8) % 13 == 0 ? ".\n" : " ";
    }
    return text;
}

// The state both callbacks share through the context pointer. The input is borrowed and must
// outlive the run, while the output is owned. position never passes inputLength.
struct Buffers {
    const std::uint8_t* input;
    std::size_t inputLength;
    std::size_t position;
    std::size_t chunk;
    std::vector<std::uint8_t> output;
};

// Lends the engine a pointer into the input instead of copying. Returns 1 with a chunk, or 2 at
// the end, leaving length and data unset. With 100000 bytes and chunks of 65536, the calls give
// 65536, then 34464, then 2.
std::int32_t QARN_CALL Read(std::int32_t* length, const std::uint8_t** data, void* context) {
    auto* buffers = static_cast<Buffers*>(context);
    if (buffers->position == buffers->inputLength) return 2;
    const std::size_t n = std::min(buffers->chunk, buffers->inputLength - buffers->position);
    *length = std::int32_t(n);
    *data = buffers->input + buffers->position;
    buffers->position += n;
    return 1;
}

std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* buffers = static_cast<Buffers*>(context);
    buffers->output.insert(buffers->output.end(), data, data + length);
    return 1;
}

// Drives either engine, since both share one signature. The time covers the engine call including
// its callbacks, and output is replaced even when the result is a failure.
std::int32_t Run(std::int32_t(QARN_CALL* engine)(const QarnIo*, const QarnParams*), const std::uint8_t* input,
                 std::size_t length, std::vector<std::uint8_t>& output, double& seconds) {
    Buffers buffers{input, length, 0, 64 * 1024, {}};
    const QarnIo io{sizeof(QarnIo), Read, Write, &buffers, 64 * 1024};
    const QarnParams params{0, 8};
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = engine(&io, &params);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    output = std::move(buffers.output);
    return result;
}

}  // namespace

int main() {
    const std::string text = SampleText();
    const auto* input = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<std::uint8_t> stream, decoded;
    double compressSeconds = 0, decompressSeconds = 0;
    // The order matters: decompression runs only if compression succeeded, and the sizes are
    // compared before std::equal, which reads as many input bytes as decoded holds.
    if (Run(QarnCompressEx, input, text.size(), stream, compressSeconds) != QarnOk ||
        Run(QarnDecompressEx, stream.data(), stream.size(), decoded, decompressSeconds) != QarnOk ||
        decoded.size() != text.size() || !std::equal(decoded.begin(), decoded.end(), input)) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
    }
    std::printf("QarnLib %s, codeSize 8\n", QARN_VERSION_STRING);
    std::printf("sample:       %zu bytes of generated text\n", text.size());
    std::printf("stream:       %zu bytes (%.1f%% of the input)\n", stream.size(), 100.0 * stream.size() / text.size());
    std::printf("first bytes: ");
    // The second bound covers a stream shorter than 16 bytes.
    for (std::size_t i = 0; i < 16 && i < stream.size(); ++i) std::printf(" %02x", stream[i]);
    // Both speeds divide the plain text's size by the time, so the two directions can be compared.
    std::printf("\ncompress:     %.1f MB/s\ndecompress:   %.1f MB/s\nround trip:   ok\n",
                text.size() / compressSeconds / 1e6, text.size() / decompressSeconds / 1e6);
    return 0;
}
