// SPDX-License-Identifier: MIT
// The working storage each call takes, counted. The calls counted are those
// of a second build of the library, whose objects take their storage from the
// test kit's counting allocator in place of the platform's: a module that this
// section loads on its own (counted/), while every other section times the
// library as users link it. The tests hold these figures to their documented
// bounds; here they are shown.
#include <dlfcn.h>

#include <cstdio>

#include "../codecs/qarn_codec.h"
#include "../counted/counted_library.h"
#include "../inputs/inputs.h"
#include "qarn.h"
#include "sections.h"

namespace qarn::bench {
namespace {

constexpr std::size_t kInputBytes = 256 << 10;

// The counting build. It is linked to bind its calls to itself, so that its
// memory calls reach its own streaming calls, not the shared library's.
const CountedLibrary* LoadCountedLibrary() {
    void* module = dlopen(QARN_COUNTED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    using Entry = const CountedLibrary* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "QarnCountedLibrary"));
    return entry == nullptr ? nullptr : entry();
}

// Runs `call` with fresh counts and prints what it acquired; false if it failed.
template <typename Call>
bool Count(const CountedLibrary& library, const char* name, long long bufferSize, Call&& call) {
    library.resetCounts();
    const bool ok = call();
    const long long bytes = library.bytesAcquired();
    std::printf("%-18s %10lld %9d %9d %15lld %12lld %15lld%s\n", name, bufferSize, library.acquires(),
                library.releases(), bytes, library.largestAcquire(), bytes - bufferSize,
                ok ? "" : "  CALL FAILED");
    return ok;
}

}  // namespace

bool CountStorage() {
    const CountedLibrary* counted = LoadCountedLibrary();
    if (counted == nullptr) {
        std::printf("\nWorking storage per call: the counting build %s could not be loaded: %s\n",
                    QARN_COUNTED_LIBRARY, dlerror());
        return false;
    }
    const CountedLibrary& library = *counted;
    const QarnCalls& calls = library.calls;
    const Bytes text = EnglishText(kInputBytes);
    const std::size_t n = text.size();
    OutputBuffer stream(CompressBound(n)), decoded(n), compressed(CompressBound(n));
    bool ok = StreamCompress(text.data(), n, StreamSettings{}, stream, calls) == QarnOk;

    std::printf("\nWorking storage per call, counted (%zu bytes of text in each call)\n", n);
    std::printf("%-18s %10s %9s %9s %15s %12s %15s\n", "call", "bufferSize", "acquires", "releases",
                "bytes acquired", "largest", "beyond buffer");
    constexpr std::int32_t kBufferSizes[] = {1, 4096, 64 << 10, 1 << 20};
    for (const std::int32_t bufferSize : kBufferSizes) {
        StreamSettings settings;
        settings.bufferSize = bufferSize;
        ok = Count(library, "QarnCompressEx", bufferSize,
                   [&] { return StreamCompress(text.data(), n, settings, compressed, calls) == QarnOk; }) &&
             ok;
    }
    for (const std::int32_t bufferSize : kBufferSizes) {
        StreamSettings settings;
        settings.bufferSize = bufferSize;
        ok = Count(library, "QarnDecompressEx", bufferSize,
                   [&] {
                       return StreamDecompress(stream.Data(), stream.Length(), settings, decoded, calls) ==
                                  QarnOk &&
                              decoded.Holds(text.data(), n);
                   }) &&
             ok;
    }
    // The memory calls' block size is the destination's capacity.
    ok = Count(library, "QarnCompress", (long long)compressed.Capacity(),
               [&] { return MemoryCompress(text.data(), n, compressed, calls) == QarnOk; }) &&
         ok;
    ok = Count(library, "QarnDecompress", (long long)n,
               [&] {
                   return MemoryDecompress(stream.Data(), stream.Length(), n, decoded, calls) == QarnOk &&
                          decoded.Holds(text.data(), n);
               }) &&
         ok;
    std::printf("(the memory calls' bufferSize is the destination capacity: QARN_COMPRESS_BOUND(n) and n)\n");
    return ok;
}

}  // namespace qarn::bench
