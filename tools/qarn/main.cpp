// SPDX-License-Identifier: MIT
// qarn: the command-line tool. Compresses or decompresses one file or stream
// through QarnCompressEx / QarnDecompressEx with file-backed callbacks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qarn.h"
#include "qarn/command_line.h"
#include "qarn/failure.h"
#include "qarn/file_callbacks.h"
#include "qarn/output_file.h"
#include "qarn/progress.h"

namespace qarn::tool {
namespace {

// Input chunks and output blocks: large enough for full speed, small enough
// that memory never depends on the input.
constexpr std::size_t kChunkSize = 128 * 1024;
constexpr std::int32_t kBlockSize = 128 * 1024;

// The input: standard input or an opened file.
struct Input {
    int descriptor = -1;
    std::string name;
    bool isFile = false;
    struct stat status {};

    ~Input() {
        if (descriptor > STDIN_FILENO) close(descriptor);
    }
};

Outcome OpenInput(const Options& options, Input& input) {
    if (options.input == "-") {
        input.descriptor = STDIN_FILENO;
        input.name = "standard input";
        if (options.action == Action::decompress && !options.force && isatty(STDIN_FILENO))
            return Failure{ExitStatus::usageError, "refusing to read compressed data from a terminal; use -f to force"};
    } else {
        input.name = options.input;
        input.descriptor = open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (input.descriptor < 0)
            return Failure{ExitStatus::ioError, "cannot open '" + options.input + "': " + std::strerror(errno)};
    }
    if (fstat(input.descriptor, &input.status) == 0 && S_ISREG(input.status.st_mode)) input.isFile = true;
    return std::nullopt;
}

Outcome ResultToOutcome(std::int32_t result, const Options& options, const FileTransfer& transfer,
                        const Input& input, const OutputFile& output) {
    // The callbacks' own failures first: the engines report them only as a
    // refusal (writer) or not at all (the decompressor's reader).
    if (transfer.readError != 0)
        return Failure{ExitStatus::ioError, "cannot read '" + input.name + "': " + std::strerror(transfer.readError)};
    if (transfer.writeError != 0)
        return Failure{ExitStatus::ioError, "cannot write '" + output.Name() + "': " + std::strerror(transfer.writeError)};
    switch (result) {
        case QarnOk:
            return std::nullopt;
        case QarnNoMemory:
            return Failure{ExitStatus::ioError, "out of memory"};
        case QarnCodecError:
            if (options.action == Action::decompress)
                return Failure{ExitStatus::invalidData, "'" + input.name + "' is not a valid stream for --code-size " +
                                                            std::to_string(options.codeSize)};
            return Failure{ExitStatus::invalidData, "'" + input.name + "' holds a byte too large for --code-size " +
                                                        std::to_string(options.codeSize)};
        default:
            return Failure{ExitStatus::ioError, "unexpected result " + std::to_string(result)};
    }
}

void PrintSummary(const Options& options, const FileTransfer& transfer, double seconds) {
    const bool compressing = options.action == Action::compress;
    const std::uint64_t plain = compressing ? transfer.bytesRead : transfer.bytesWritten;
    const std::uint64_t packed = compressing ? transfer.bytesWritten : transfer.bytesRead;
    std::fprintf(stderr, "qarn: %s %llu -> %llu bytes (%.2f%% of the original), %.1f ms, %.1f MB/s\n",
                 compressing ? "compressed" : "decompressed",
                 static_cast<unsigned long long>(transfer.bytesRead),
                 static_cast<unsigned long long>(transfer.bytesWritten),
                 plain == 0 ? 0.0 : 100.0 * double(packed) / double(plain), seconds * 1e3,
                 seconds > 0 ? double(plain) / seconds / 1e6 : 0.0);
}

Outcome Run(const Options& options) {
    Input input;
    if (Outcome failure = OpenInput(options, input)) return failure;

    RemoveTemporaryFileOnSignals();
    OutputFile output;
    if (Outcome failure = output.Open(options.output, options.force, input.isFile ? &input.status : nullptr))
        return failure;
    if (options.action == Action::compress && !options.force && isatty(output.Descriptor()))
        return Failure{ExitStatus::usageError, "refusing to write compressed data to a terminal; use -f to force"};

    const bool compressing = options.action == Action::compress;
    Progress progress(compressing ? "compressing" : "decompressing", input.isFile ? std::uint64_t(input.status.st_size) : 0);
    FileTransfer transfer(input.descriptor, output.Descriptor(), kChunkSize, progress);
    const QarnIo io = transfer.Io(kBlockSize);
    const QarnParams params{0, options.codeSize};
    const std::int32_t result = compressing ? QarnCompressEx(&io, &params) : QarnDecompressEx(&io, &params);
    progress.Finish();

    if (Outcome failure = ResultToOutcome(result, options, transfer, input, output)) return failure;
    if (Outcome failure = output.Commit()) return failure;
    if (options.verbose) PrintSummary(options, transfer, progress.SecondsSinceStart());
    return std::nullopt;
}

int Main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "qarn: %s\nTry 'qarn --help'.\n", parsed.error.c_str());
        return int(ExitStatus::usageError);
    }
    const Options& options = *parsed.options;
    if (options.action == Action::help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.action == Action::version) {
        std::printf("qarn %s\n", QARN_VERSION_STRING);
        return 0;
    }
    if (const Outcome failure = Run(options)) {
        std::fprintf(stderr, "qarn: %s\n", failure->message.c_str());
        return int(failure->status);
    }
    return 0;
}

}  // namespace
}  // namespace qarn::tool

int main(int argc, char** argv) { return qarn::tool::Main(argc, argv); }
