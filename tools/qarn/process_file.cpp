// SPDX-License-Identifier: MIT
#include "process_file.h"

#include <cstdio>
#include <variant>

#include "destination.h"
#include "file_callbacks.h"
#include "output_file.h"
#include "platform.h"
#include "progress.h"
#include "qarn.h"

namespace qarn::tool {
namespace {

using platform::FileInfo;

// The input: standard input or an opened file.
struct Input {
    platform::NativeFile file = platform::kNoFile;
    // Set only after OpenForReading succeeds, so the destructor closes neither standard input nor
    // a file that failed to open.
    bool owned = false;
    std::string name;  // for messages
    FileInfo info;
    // Stays false when the query in OpenInput fails. ProcessFile then passes no file info to the
    // output and gives the progress line a size of 0.
    bool regular = false;

    ~Input() {
        if (owned) platform::Close(file);
    }
};

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Fills the caller's Input and returns nullopt on success. The Input belongs to ProcessFile, so a
// failure found after the open, such as a directory, still closes the file through the destructor.
// The name is set before anything can fail because the messages here and later are built from it.
Outcome OpenInput(const Options& options, const std::string& path, Input& input) {
    if (path == "-") {
        input.file = platform::Standard(platform::Stream::input);
        input.name = "standard input";
        // Compress mode may read what is typed at a terminal; decompressing and testing may do so
        // only with -f.
        if (options.mode != Mode::compress && !options.force && platform::IsTerminal(platform::Stream::input))
            return Failure{
                ExitStatus::usageError,
                "refusing to read compressed data from a terminal; give a FILE, or redirect standard "
                "input (-f reads the terminal)"};
    } else {
        input.name = Quoted(path);
        if (const int error = platform::OpenForReading(path, input.file)) {
            std::string message = "cannot open " + input.name + ": " + platform::DescribeError(error);
            // With a command word, a name meant as the output is taken as an input and usually
            // does not exist, so the hint is added only to the not-found error.
            if (options.commandWord && platform::IsNotFound(error))
                message += " (every name is an input; name the output with -o)";
            return Failure{ExitStatus::ioError, message};
        }
        input.owned = true;
    }
    // A failed query is not an error: the input stays usable, but is treated as not regular and of
    // unknown size.
    if (platform::QueryFile(input.file, input.info) == 0) {
        if (input.info.directory)
            return Failure{ExitStatus::ioError, "cannot read " + input.name + ": a directory"};
        input.regular = input.info.regular;
    }
    return std::nullopt;
}

// Turns the outcome of a finished transfer into one message, taking the most specific cause first:
// read error, write error, GIF framing fault, then the engine's result. The order matters because
// a failed callback can also surface as an engine result, and testing that first would blame the
// data for an I/O error.
Outcome ResultToOutcome(std::int32_t result, const Options& options, const FileTransfer& transfer,
                        const Input& input, const std::string& outputName) {
    // The callbacks' own failures first: the engines report them only as a
    // refusal (writer) or not at all (the decompressor's reader).
    if (transfer.ReadError() != 0)
        return Failure{ExitStatus::ioError,
                       "cannot read " + input.name + ": " + platform::DescribeError(transfer.ReadError())};
    if (transfer.WriteError() != 0)
        return Failure{ExitStatus::ioError,
                       "cannot write " + outputName + ": " + platform::DescribeError(transfer.WriteError())};
    const std::string gifData = input.name + " is not GIF image data: ";
    switch (transfer.Fault()) {
        case FramingFault::none:
            break;
        case FramingFault::empty:
            return Failure{ExitStatus::invalidData, gifData + "it is empty"};
        case FramingFault::codeSizeOutOfRange:
            return Failure{
                ExitStatus::invalidData,
                gifData + "its code size byte is " + std::to_string(transfer.GifCodeSize()) + ", not 2 to 8"};
        // Unlike the other framing faults this one does not call the input bad GIF data: the
        // stream's own code size merely disagrees with the one given on the command line.
        case FramingFault::codeSizeDiffers:
            return Failure{ExitStatus::invalidData,
                           input.name + " has code size " + std::to_string(transfer.GifCodeSize()) +
                               ", not " + std::to_string(options.CodeSize()) + " as --code-size says"};
        case FramingFault::cutShort:
            return Failure{ExitStatus::invalidData, gifData + "it ends before its terminator"};
    }
    switch (result) {
        case QarnOk:
            return std::nullopt;
        case QarnNoMemory:
            return Failure{ExitStatus::ioError, "out of memory"};
        // The same result means different things by direction. When decompressing or testing, the
        // stream is at fault; when compressing, an input byte does not fit the code size. The GIF
        // message leaves out --code-size because the data carries its own code size byte.
        case QarnCodecError:
            if (options.mode != Mode::compress) {
                if (options.gif)
                    return Failure{ExitStatus::invalidData, input.name + " holds an invalid code stream"};
                return Failure{ExitStatus::invalidData, input.name +
                                                            " is not a valid stream for --code-size " +
                                                            std::to_string(options.CodeSize())};
            }
            return Failure{ExitStatus::invalidData, input.name + " holds a byte too large for --code-size " +
                                                        std::to_string(options.CodeSize())};
        default:
            return Failure{ExitStatus::ioError, "unexpected result " + std::to_string(result)};
    }
}

const char* Verb(Mode mode, bool ongoing) {
    switch (mode) {
        case Mode::compress:
            return ongoing ? "compressing" : "compressed";
        case Mode::decompress:
            return ongoing ? "decompressing" : "decompressed";
        // Test leaves the switch for the return below it, which also gives the function a value on
        // every path.
        case Mode::test:
            break;
    }
    return ongoing ? "testing" : "tested";
}

// Sizes are printed in the order read -> written, but the ratio is always packed over plain.
// Compressing 1000 bytes to 400 and decompressing those 400 back to 1000 both print 40.00%. Speed
// counts plain bytes too: 2,000,000 of them in 0.5 s give 4.0 MB/s. Zero plain bytes or zero
// seconds print 0 instead of dividing by zero.
void PrintSummary(const Options& options, const std::string& name, const FileTransfer& transfer,
                  double seconds) {
    const bool compressing = options.mode == Mode::compress;
    const std::uint64_t plain = compressing ? transfer.BytesRead() : transfer.BytesWritten();
    const std::uint64_t packed = compressing ? transfer.BytesWritten() : transfer.BytesRead();
    char figures[160];
    std::snprintf(figures, sizeof figures,
                  " %llu -> %llu bytes (%.2f%% of the original), %.1f ms, %.1f MB/s\n",
                  static_cast<unsigned long long>(transfer.BytesRead()),
                  static_cast<unsigned long long>(transfer.BytesWritten()),
                  plain == 0 ? 0.0 : 100.0 * double(packed) / double(plain), seconds * 1e3,
                  seconds > 0 ? double(plain) / seconds / 1e6 : 0.0);
    platform::WriteError("qarn: " + name + ": " + Verb(options.mode, false) + figures);
}

}  // namespace

// Settles the destination first, then opens the input, then the output, so a failure in an earlier
// step returns before a later one has touched anything. Commit is reached only when the transfer
// had no error, and the input is removed only after Commit succeeds.
Outcome ProcessFile(const Options& options, const std::string& path) {
    const auto destination = DestinationFor(options, path);
    if (const Failure* failure = std::get_if<Failure>(&destination)) return *failure;
    const Destination& to = std::get<Destination>(destination);

    Input input;
    if (Outcome failure = OpenInput(options, path, input)) return failure;

    OutputFile output;
    if (to.kind != Destination::Kind::discard) {
        // The conditional yields a temporary string, and binding it to a const reference keeps it
        // alive to the end of this block.
        const std::string& outputPath = to.kind == Destination::Kind::file ? to.path : "-";
        if (Outcome failure = output.Open(outputPath, options.force, input.regular ? &input.info : nullptr))
            return failure;
        if (options.mode == Mode::compress && !options.force &&
            to.kind == Destination::Kind::standardOutput && platform::IsTerminal(platform::Stream::output))
            return Failure{
                ExitStatus::usageError,
                "refusing to write compressed data to a terminal; give a FILE, -o OUT, or redirect "
                "standard output (-f writes to the terminal)"};
    }

    Progress progress(std::string(Verb(options.mode, true)) + " " + input.name + ":",
                      input.regular ? input.info.size : 0, !options.quiet);
    FileTransfer transfer(input.file, output.File(), to.kind == Destination::Kind::discard, progress);
    std::int32_t result;
    if (options.mode == Mode::compress) {
        result = transfer.Compress(options.CodeSize(), options.gif);
    } else if (options.gif) {
        // Passes 0 when --code-size was not given. That is outside the valid 2 to 8, so it cannot
        // be mistaken for a size the user asked for.
        result = transfer.DecompressGif(options.codeSize.value_or(0));
    } else {
        result = transfer.Decompress(options.CodeSize());
    }
    // Erases the progress line before a failure or the summary is written to the same standard
    // error.
    progress.Finish();

    if (Outcome failure = ResultToOutcome(result, options, transfer, input, Quoted(output.Name())))
        return failure;
    // Read before Commit, so the decision to remove the input does not depend on the state Commit
    // leaves behind.
    const bool wroteNewFile = output.IsNewFile();
    if (Outcome failure = output.Commit()) return failure;
    // Only an input whose data now lies in a file of its own is removed.
    if (options.removeInputs && wroteNewFile && input.owned) {
        if (const int error = platform::Remove(path))
            return Failure{ExitStatus::ioError,
                           "cannot remove " + input.name + ": " + platform::DescribeError(error)};
    }
    // The summary shows the path without the quotes that input.name carries; only "-" is replaced,
    // by "standard input".
    if (options.verbose)
        PrintSummary(options, path == "-" ? input.name : path, transfer, progress.SecondsSinceStart());
    return std::nullopt;
}

}  // namespace qarn::tool
