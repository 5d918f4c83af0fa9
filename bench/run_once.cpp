// SPDX-License-Identifier: MIT
// qarn_run_once ENGINE INPUT SIZE: runs one engine once on one generated input,
// for a profiler. Everything the run needs is prepared first; the run itself
// is the function MeasuredRun, which callgrind.sh counts with
// --toggle-collect=MeasuredRun.
//   ENGINE: compress, compress-memory (QarnCompress), decompress, decompress-memory (QarnDecompress),
//           giflib-compress, giflib-decompress
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/giflib_codec.h"
#include "codecs/qarn_codec.h"
#include "inputs/inputs.h"
#include "lzw/compiler.h"
#include "qarn.h"

namespace {

using namespace qarn::bench;

struct Job {
    std::string engine;
    Bytes input;
    OutputBuffer stream, gif, out;
};

bool RunJob(Job& job) {
    const std::size_t n = job.input.size();
    if (job.engine == "compress")
        return StreamCompress(job.input.data(), n, StreamSettings{}, job.out) == QarnOk;
    if (job.engine == "compress-memory") return MemoryCompress(job.input.data(), n, job.out) == QarnOk;
    if (job.engine == "decompress")
        return StreamDecompress(job.stream.Data(), job.stream.Length(), StreamSettings{}, job.out) == QarnOk;
    if (job.engine == "decompress-memory")
        return MemoryDecompress(job.stream.Data(), job.stream.Length(), n, job.out) == QarnOk;
    if (job.engine == "giflib-compress") return GifEncode(job.input.data(), n, job.out);
    if (job.engine == "giflib-decompress") return GifDecode(job.gif.Data(), job.gif.Length(), job.out);
    return false;
}

}  // namespace

// Out of line and unmangled, so that callgrind can find it by name.
extern "C" QARN_NO_INLINE bool MeasuredRun(Job& job) { return RunJob(job); }

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(
            stderr,
            "usage: qarn_run_once compress|compress-memory|decompress|decompress-memory|giflib-compress|"
            "giflib-decompress "
            "INPUT BYTES\n");
        return 2;
    }
    const std::size_t size = std::strtoull(argv[3], nullptr, 10);
    Job job{argv[1], InputNamed(argv[2], size).bytes, OutputBuffer(CompressBound(size)),
            OutputBuffer(CompressBound(GifPixelCount(size)) * 2 + 4096),
            OutputBuffer(CompressBound(GifPixelCount(size)) * 2 + 4096)};
    if (job.input.size() != size || size == 0) {
        std::fprintf(stderr, "unknown input %s or size %s\n", argv[2], argv[3]);
        return 2;
    }
    const bool prepared = StreamCompress(job.input.data(), size, StreamSettings{}, job.stream) == QarnOk &&
                          (!job.engine.starts_with("giflib") || GifEncode(job.input.data(), size, job.gif));
    if (!prepared || !MeasuredRun(job)) {
        std::fprintf(stderr, "%s failed on %s\n", argv[1], argv[2]);
        return 1;
    }
    std::printf("%s %s bytes=%zu\n", argv[1], argv[2], size);
    return 0;
}
