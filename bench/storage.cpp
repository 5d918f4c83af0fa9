// SPDX-License-Identifier: MIT
// qarn_storage: the working storage each call takes, counted by linking the
// library's objects with the tests' counting storage in place of the
// platform's allocator.
#include <cstdio>

#include "testkit/storage_probe.h"
#include "codecs/qarn_codec.h"
#include "inputs/inputs.h"
#include "qarn.h"

namespace {

using qarn::bench::OutputBuffer;
using qarn::bench::StreamSettings;
using qarn::test::StorageProbe;

constexpr std::size_t kInputBytes = 256 << 10;

// Runs `call` with fresh counts and prints what it acquired; false if it failed.
template <typename Call>
bool Count(const char* name, long long bufferSize, Call&& call) {
    // The counts are shared by the whole program, so without this reset a row would also include
    // what earlier calls acquired.
    StorageProbe::Reset();
    const bool ok = call();
    // The last column subtracts bufferSize from this total, leaving what the call took besides one
    // buffer of that size; 70000 bytes acquired at bufferSize 65536 would show 4464.
    const long long bytes = StorageProbe::BytesAcquired();
    std::printf("%-18s %10lld %9d %9d %15lld %12lld %15lld%s\n", name, bufferSize, StorageProbe::Acquires(),
                StorageProbe::Releases(), bytes, StorageProbe::LargestAcquire(), bytes - bufferSize,
                ok ? "" : "  CALL FAILED");
    return ok;
}

}  // namespace

int main() {
    using namespace qarn::bench;
    const Bytes text = EnglishText(kInputBytes);
    const std::size_t n = text.size();
    OutputBuffer stream(CompressBound(n)), decoded(n), compressed(CompressBound(n));
    // Both decompression measurements read this one stream, so it has to exist before them. A
    // failure here also makes the exit status 1.
    bool ok = StreamCompress(text.data(), n, StreamSettings{}, stream) == QarnOk;

    std::printf("Working storage per call, counted (%zu bytes of text in each call)\n", n);
    std::printf("%-18s %10s %9s %9s %15s %12s %15s\n", "call", "bufferSize", "acquires", "releases",
                "bytes acquired", "largest", "beyond buffer");
    // From a single byte up to 1 MiB, four times kInputBytes, so that the last row has a buffer
    // larger than the whole input.
    constexpr std::int32_t kBufferSizes[] = {1, 4096, 64 << 10, 1 << 20};
    for (const std::int32_t bufferSize : kBufferSizes) {
        StreamSettings settings;
        settings.bufferSize = bufferSize;
        // Count stands to the left of && so that it runs even when ok is already false; the other
        // way round, one failure would suppress all later rows.
        ok = Count("QarnCompressEx", bufferSize,
                   [&] { return StreamCompress(text.data(), n, settings, compressed) == QarnOk; }) &&
             ok;
    }
    for (const std::int32_t bufferSize : kBufferSizes) {
        StreamSettings settings;
        settings.bufferSize = bufferSize;
        ok = Count("QarnDecompressEx", bufferSize,
                   [&] {
                       // The contents are compared only after the call succeeds, and wrong bytes
                       // mark the row CALL FAILED just as an error code does.
                       return StreamDecompress(stream.Data(), stream.Length(), settings, decoded) == QarnOk &&
                              decoded.Holds(text.data(), n);
                   }) &&
             ok;
    }
    // The memory calls' block size is the destination's capacity.
    ok = Count("QarnCompress", (long long)compressed.Capacity(),
               [&] { return MemoryCompress(text.data(), n, compressed) == QarnOk; }) &&
         ok;
    ok = Count("QarnDecompress", (long long)n,
               [&] {
                   return MemoryDecompress(stream.Data(), stream.Length(), n, decoded) == QarnOk &&
                          decoded.Holds(text.data(), n);
               }) &&
         ok;
    std::printf("(the memory calls' bufferSize is the destination capacity: QARN_COMPRESS_BOUND(n) and n)\n");
    return ok ? 0 : 1;
}
