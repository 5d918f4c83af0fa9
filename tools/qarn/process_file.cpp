// SPDX-License-Identifier: MIT
#include "process_file.h"

#include <cstdio>
#include <variant>

#include "common/output_file.h"
#include "common/platform.h"
#include "destination.h"
#include "file_callbacks.h"
#include "progress.h"
#include "qarn.h"

namespace qarn::tool {
namespace {

using platform::FileInfo;

// The input: standard input or an opened file.
struct Input {
    platform::NativeFile file = platform::kNoFile;
    // Set once a named file is open. Standard input is never owned, so it is neither closed here
    // nor removed by --rm.
    bool owned = false;
    std::string name;  // for messages
    // Describes the open file, not its name; RemoveInput later compares the name against it.
    FileInfo info;
    // While this is false, the progress line gets a size of 0 and the output is opened without the
    // input's details.
    bool regular = false;
    bool throughLink = false;  // the name given is a symbolic link to the file read

    ~Input() {
        if (owned) platform::Close(file);
    }
};

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

Failure Refusal(std::string message) { return Failure{ExitStatus::usageError, std::move(message)}; }

// Only regular files are read by name: a FIFO would be waited on, /dev/zero
// read for ever, and --rm would remove a device.
Outcome RefuseUnlessRegular(const std::string& name, const FileInfo& info) {
    if (info.regular) return std::nullopt;
    if (info.directory) return Refusal(name + " is a directory, not a regular file");
    return Refusal(name + " is not a regular file (" + info.kind + "); give its data on standard input");
}

Failure LinkRefusal(const std::string& name) { return Refusal(name + " is a symbolic link; -f follows it"); }

Outcome OpenStandardInput(const Options& options, Input& input) {
    input.file = platform::Standard(platform::Stream::input);
    input.name = "standard input";
    // Compressing text typed at a terminal is fine; only decompress and test, which expect
    // compressed data, refuse it.
    if (options.mode != Mode::compress && !options.force && platform::IsTerminal(platform::Stream::input))
        return Failure{ExitStatus::usageError,
                       "refusing to read compressed data from a terminal; give a FILE, or redirect standard "
                       "input (-f reads the terminal)"};
    // Whatever it is, it is read: the size for the progress line, the identity
    // so that it is never also the output.
    input.regular = platform::QueryFile(input.file, input.info) == 0 && input.info.regular;
    return std::nullopt;
}

// `followLinks`: a symbolic link is read through; `removing`: --rm will remove
// the input once its output is complete.
Outcome OpenNamedInput(const Options& options, const std::string& path, bool followLinks, bool removing,
                       Input& input) {
    input.name = Quoted(path);
    // The path looked at before it is opened, so that a device is never opened.
    FileInfo named;
    // A path that cannot be queried is not reported here: the open that follows is tried anyway,
    // and its error makes the message.
    if (platform::QueryPath(path, named, true) == 0) {
        if (named.symbolicLink) {
            if (!followLinks) return LinkRefusal(input.name);
            input.throughLink = true;
        }
        // For a link, the second query replaces `named` with the details of the link's target, so
        // a link to a device or a directory is refused like the thing itself.
        if (!named.symbolicLink || platform::QueryPath(path, named) == 0)
            if (Outcome refused = RefuseUnlessRegular(input.name, named)) return refused;
    }
    if (const int error = platform::OpenForReading(path, followLinks, input.file)) {
        // Catches a link that was put in place after the query above and so shows up only as an
        // error from the open.
        if (!followLinks && platform::IsSymbolicLink(error)) return LinkRefusal(input.name);
        std::string message = "cannot open " + input.name + ": " + platform::DescribeError(error);
        // In "qarn compress in out" the word "out" is taken as a second input. When no such file
        // exists, the hint explains why the tool tried to read it.
        if (options.commandWord && platform::IsNotFound(error))
            message += " (every name is an input; name the output with -o)";
        return Failure{ExitStatus::ioError, message};
    }
    // Set as soon as the open succeeds, so that the destructor closes the file on every later
    // return, refusals included.
    input.owned = true;
    if (const int error = platform::QueryFile(input.file, input.info))
        return Failure{ExitStatus::ioError,
                       "cannot read " + input.name + ": " + platform::DescribeError(error)};
    // What was opened may not be what was looked at.
    if (Outcome refused = RefuseUnlessRegular(input.name, input.info)) return refused;
    input.regular = true;
    // Checked before any work is done, so that a refusal costs nothing. With a link count of 3 the
    // message speaks of 2 other links. An input reached through a symbolic link is left out, since
    // RemoveInput keeps it anyway.
    if (removing && !options.force && !input.throughLink && input.info.links > 1) {
        const std::uint64_t others = input.info.links - 1;
        return Refusal(input.name + " has " + std::to_string(others) + " other link" +
                       (others > 1 ? "s" : "") + "; --rm would remove only this name (-f removes it)");
    }
    return std::nullopt;
}

// --rm: the name given goes only when it still names the regular file that was read.
Outcome RemoveInput(const std::string& path, const Input& input) {
    // This runs after the output was committed, so a refusal here or below keeps both files and
    // only makes the outcome a failure.
    if (input.throughLink)
        return Refusal(input.name + " is a symbolic link, not the file that was read; it is kept");
    FileInfo now;
    // The name is queried without following links: one that has since become a symbolic link, a
    // different file or nothing at all fails the test, and a file that was never read is not
    // removed.
    if (platform::QueryPath(path, now, true) != 0 || !now.regular || !platform::SameFile(now, input.info))
        return Refusal(input.name + " was replaced while it was read; it is kept");
    if (const int error = platform::Remove(path))
        return Failure{ExitStatus::ioError,
                       "cannot remove " + input.name + ": " + platform::DescribeError(error)};
    return std::nullopt;
}

// Turns a finished run into success or one message. The order matters: system errors, then framing
// faults, then the engine's result, because DecompressGif returns QarnOk even when it has recorded
// a fault.
Outcome ResultToOutcome(std::int32_t result, const Options& options, const FileTransfer& transfer,
                        const Input& input, const std::string& outputName) {
    // The callbacks' own failures first: the engines report them only as a
    // refusal (writer) or not at all (the decompressor's reader).
    if (transfer.ReadError() != 0)
        return Failure{ExitStatus::ioError,
                       "cannot read " + input.name + ": " + platform::DescribeError(transfer.ReadError())};
    // A refused write can also come back as QarnCodecError; caught here, a full disk is not
    // reported as invalid data.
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
        // Arises only when --code-size was given, since DecompressGif is otherwise passed 0 and
        // takes any size. CodeSize() is therefore the user's own number here, not the default of
        // 8.
        case FramingFault::codeSizeDiffers:
            return Failure{ExitStatus::invalidData,
                           input.name + " has code size " + std::to_string(transfer.GifCodeSize()) +
                               ", not " + std::to_string(options.CodeSize()) + " as --code-size says"};
        case FramingFault::cutShort:
            return Failure{ExitStatus::invalidData, gifData + "it ends before its terminator"};
        case FramingFault::wholeGifFile:
            return Failure{
                ExitStatus::invalidData,
                input.name +
                    " is a whole GIF file, not the image data inside one: qarn --gif reads and "
                    "writes image data alone, from its code-size byte on; qarn-gif handles GIF files"};
    }
    switch (result) {
        case QarnOk:
            return std::nullopt;
        case QarnNoMemory:
            return Failure{ExitStatus::ioError, "out of memory"};
        case QarnCodecError:
            if (options.mode != Mode::compress) {
                // The code size came from the data itself here, so the message does not blame the
                // option.
                if (options.gif)
                    return Failure{ExitStatus::invalidData, input.name + " holds an invalid code stream"};
                return Failure{ExitStatus::invalidData, input.name +
                                                            " is not a valid stream for --code-size " +
                                                            std::to_string(options.CodeSize())};
            }
            // With --code-size 7, for example, bytes above 127 have no code.
            return Failure{ExitStatus::invalidData, input.name + " holds a byte too large for --code-size " +
                                                        std::to_string(options.CodeSize())};
        default:
            return Failure{ExitStatus::ioError, "unexpected result " + std::to_string(result)};
    }
}

// Test mode leaves the switch and shares the last return, which also gives the function a value on
// every path.
const char* Verb(Mode mode, bool ongoing) {
    switch (mode) {
        case Mode::compress:
            return ongoing ? "compressing" : "compressed";
        case Mode::decompress:
            return ongoing ? "decompressing" : "decompressed";
        case Mode::test:
            break;
    }
    return ongoing ? "testing" : "tested";
}

void PrintSummary(const Options& options, const std::string& name, const FileTransfer& transfer,
                  double seconds) {
    // The share is compressed size over original size in both directions. Decompressing 400 bytes
    // into 1000 sets plain to 1000 and packed to 400, and prints "400 -> 1000 bytes (40.00% of the
    // original)".
    const bool compressing = options.mode == Mode::compress;
    const std::uint64_t plain = compressing ? transfer.BytesRead() : transfer.BytesWritten();
    const std::uint64_t packed = compressing ? transfer.BytesWritten() : transfer.BytesRead();
    char figures[160];
    // `length` is where the next part is appended; each later call gets only the room that is left
    // in the buffer.
    int length = std::snprintf(figures, sizeof figures, " %llu -> %llu bytes",
                               static_cast<unsigned long long>(transfer.BytesRead()),
                               static_cast<unsigned long long>(transfer.BytesWritten()));
    // Of nothing there is no share, and no rate.
    if (plain > 0)
        length += std::snprintf(figures + length, sizeof figures - std::size_t(length),
                                " (%.2f%% of the original)", 100.0 * double(packed) / double(plain));
    length +=
        std::snprintf(figures + length, sizeof figures - std::size_t(length), ", %.1f ms", seconds * 1e3);
    // The rate counts uncompressed bytes in either direction, with a megabyte of 1,000,000:
    // 5,000,000 bytes in 0.5 s give 10.0 MB/s.
    if (plain > 0 && seconds > 0)
        std::snprintf(figures + length, sizeof figures - std::size_t(length), ", %.1f MB/s",
                      double(plain) / seconds / 1e6);
    platform::WriteError("qarn: " + name + ": " + Verb(options.mode, false) + figures + "\n");
}

}  // namespace

// Runs one input from start to end. The destination is settled before anything is opened, the
// output is committed only after the whole run proved good, and the input is removed only after
// the commit. Every step returns at its first failure, so none of the later ones happen.
Outcome ProcessFile(const Options& options, const std::string& path) {
    const auto destination = DestinationFor(options, path);
    if (const Failure* failure = std::get_if<Failure>(&destination)) return *failure;
    const Destination& to = std::get<Destination>(destination);

    // Declared before the output and the transfer, so it is destroyed after them and its file
    // stays open for as long as the transfer can use it.
    Input input;
    // Where no file is named after the input and nothing is removed, a link is
    // as good as its file, as with gzip -c.
    const bool namedOutput = to.kind == Destination::Kind::file;
    if (Outcome failure = path == "-" ? OpenStandardInput(options, input)
                                      : OpenNamedInput(options, path, options.force || !namedOutput,
                                                       options.removeInputs && namedOutput, input))
        return failure;

    OutputFile output;
    if (to.kind != Destination::Kind::discard) {
        const std::string& outputPath = namedOutput ? to.path : "-";
        // An output made from standard input is a new file: its permissions and time are not the input's.
        if (Outcome failure =
                output.Open(outputPath, options.force, input.regular ? &input.info : nullptr, input.owned))
            return failure;
        // Only compressed data is kept off a terminal; decompressed output may be shown there.
        if (options.mode == Mode::compress && !options.force &&
            to.kind == Destination::Kind::standardOutput && platform::IsTerminal(platform::Stream::output))
            return Failure{
                ExitStatus::usageError,
                "refusing to write compressed data to a terminal; give a FILE, -o OUT, or redirect "
                "standard output (-f writes to the terminal)"};
    }

    Progress progress(std::string(Verb(options.mode, true)) + " " + input.name + ":",
                      input.regular ? input.info.size : 0, !options.quiet);
    // For a discarded output nothing was opened; the handle is passed on all the same, but Put
    // does not write to it.
    FileTransfer transfer(input.file, output.File(), to.kind == Destination::Kind::discard, progress);
    std::int32_t result;
    if (options.mode == Mode::compress) {
        result = transfer.Compress(options.CodeSize(), options.gif, options.level);
    } else if (options.gif) {
        // Passes 0 when --code-size was not given, so that the data's own code size is accepted.
        // CodeSize() would insist on 8 and refuse image data of any other size.
        result = transfer.DecompressGif(options.codeSize.value_or(0));
    } else {
        result = transfer.Decompress(options.CodeSize());
    }
    progress.Finish();

    if (Outcome failure = ResultToOutcome(result, options, transfer, input, Quoted(output.Name())))
        return failure;
    const bool wroteNewFile = output.IsNewFile();
    // Has to succeed before the input may go: a failed commit returns here and leaves the input in
    // place.
    if (Outcome failure = output.Commit()) return failure;
    // Only an input whose data now lies in a file of its own is removed.
    if (options.removeInputs && wroteNewFile && input.owned)
        if (Outcome failure = RemoveInput(path, input)) return failure;
    // Named files are shown by their path, because input.name carries quotes; for "-" the name
    // reads "standard input".
    if (options.verbose)
        PrintSummary(options, path == "-" ? input.name : path, transfer, progress.SecondsSinceStart());
    return std::nullopt;
}

}  // namespace qarn::tool
