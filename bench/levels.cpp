// SPDX-License-Identifier: MIT
// qarn_levels DIR [--reps N] [--levels LIST]: QarnStream's encoder at each
// level over a corpus of GIF frames, one reused encoder a level, every frame
// a stream: the bytes written and saved against level 0, the frames that came
// out larger than at level 0 (there should be none) and by how much at most,
// and MB/s of input.
//
// DIR holds the frames as the peers' frames harness writes them
// (frames-corpus/frames/NAME/frameN.idx with frameN.meta, whose line
// "codesize=N" gives the code size). Every stream is decoded back by
// QarnDecompressEx and checked against its frame; the program exits with 1
// if one is wrong.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qarn.h"
#include "qarn_stream.h"
#include "report_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    int codeSize;
    Bytes indices;
};

Bytes ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int CodeSizeOf(const std::filesystem::path& meta) {
    std::ifstream in(meta);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("codesize=", 0) == 0) return std::atoi(line.c_str() + 9);
    return 0;
}

std::vector<Frame> ReadFrames(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        if (entry.path().extension() == ".idx") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Frame> frames;
    for (const auto& path : paths) {
        std::filesystem::path meta = path;
        meta.replace_extension(".meta");
        const int codeSize = CodeSizeOf(meta);
        if (codeSize >= 2 && codeSize <= 11) frames.push_back({codeSize, ReadWhole(path)});
    }
    return frames;
}

// The frame at `level` through `encoder`, whole, into `out`.
bool EncodeFrame(QarnEncoder* encoder, const Frame& frame, int level, Bytes& out) {
    out.resize(QARN_COMPRESS_BOUND(frame.indices.size()));
    std::size_t used = 0, written = 0;
    const bool done = QarnEncoderReset(encoder, frame.codeSize) == QarnOk &&
                      QarnEncoderSetLevel(encoder, level) == QarnOk &&
                      QarnEncode(encoder, frame.indices.data(), frame.indices.size(), &used, out.data(),
                                 out.size(), &written, 1) == QarnOk;
    out.resize(written);
    return done;
}

// QarnDecompressEx over one stream in one chunk, its output collected.
struct Decoding {
    const Bytes* stream;
    bool given = false;
    Bytes output;

    static std::int32_t QARN_CALL Read(std::int32_t* length, const std::uint8_t** data, void* context) {
        auto* decoding = static_cast<Decoding*>(context);
        if (decoding->given || decoding->stream->empty()) return QarnReadEnd;
        decoding->given = true;
        *length = std::int32_t(decoding->stream->size());
        *data = decoding->stream->data();
        return QarnReadChunk;
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* decoding = static_cast<Decoding*>(context);
        decoding->output.insert(decoding->output.end(), data, data + length);
        return QarnWriteAccepted;
    }
};

bool DecodesTo(const Bytes& stream, const Frame& frame) {
    Decoding decoding{&stream, false, {}};
    const QarnIo io{sizeof(QarnIo), Decoding::Read, Decoding::Write, &decoding, 1 << 16};
    const QarnParams params{0, frame.codeSize};
    return QarnDecompressEx(&io, &params) == QarnOk && decoding.output == frame.indices;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qarn_levels FRAMES_DIR [--reps N] [--levels 0,1,...]\n");
        return 2;
    }
    int repetitions = 3;
    std::vector<int> levels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--reps") repetitions = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--levels") {
            levels.clear();
            for (const char* p = argv[i + 1]; *p != 0; ++p)
                if (*p >= '0' && *p <= '9') levels.push_back(*p - '0');
        }
    }
    const std::vector<Frame> frames = ReadFrames(argv[1]);
    std::size_t inputBytes = 0;
    for (const Frame& frame : frames) inputBytes += frame.indices.size();
    std::printf("%zu frames, %s bytes of indices; each level: one reused encoder, the fastest of %d passes\n",
                frames.size(), qarn::bench::Grouped(inputBytes).c_str(), repetitions);

    QarnEncoder* encoder = nullptr;
    if (QarnEncoderCreate(8, &encoder) != QarnOk) return 1;
    std::vector<std::size_t> levelZero(frames.size());
    bool ok = true;
    std::printf("%-6s %14s %8s %8s %8s %10s\n", "level", "bytes", "saved", "larger", "at most", "MB/s");
    Bytes out;
    for (int level : levels) {
        std::size_t total = 0, larger = 0, mostLarger = 0;
        double fastest = 0;
        for (int pass = 0; pass <= repetitions; ++pass) {
            const auto start = std::chrono::steady_clock::now();
            std::size_t bytes = 0;
            for (std::size_t f = 0; f < frames.size(); ++f) {
                ok = EncodeFrame(encoder, frames[f], level, out) && ok;
                bytes += out.size();
                // The first pass, untimed, checks.
                if (pass == 0) {
                    ok = DecodesTo(out, frames[f]) && ok;
                    if (level == 0) levelZero[f] = out.size();
                    if (out.size() > levelZero[f]) {
                        ++larger;
                        mostLarger = std::max(mostLarger, out.size() - levelZero[f]);
                    }
                }
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (pass == 0) continue;
            if (fastest == 0 || seconds < fastest) fastest = seconds;
            total = bytes;
        }
        std::size_t zero = 0;
        for (std::size_t size : levelZero) zero += size;
        std::printf("%-6d %14s %7.2f%% %8zu %8zu %10.1f\n", level, qarn::bench::Grouped(total).c_str(),
                    zero == 0 ? 0.0 : 100.0 * (double(zero) - double(total)) / double(zero), larger,
                    mostLarger, double(inputBytes) / fastest / 1e6);
        std::fflush(stdout);
    }
    QarnEncoderDestroy(encoder);
    if (!ok) std::printf("SOME STREAM WAS WRONG\n");
    return ok ? 0 : 1;
}
