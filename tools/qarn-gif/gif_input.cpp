// SPDX-License-Identifier: MIT
#include "gif_input.h"

namespace qarn::gif_tool {

namespace platform = tool::platform;

// Loads a whole GIF into a GifInput and words the failures found in it. ReadInput has to run
// first, since it sets the name that InputFailure puts before each message. The other functions
// turn a reader's or a decoder's fault into a Failure with an exit status, so that the commands
// report the same fault alike.
Failure InputFailure(const GifInput& input, ExitStatus status, const std::string& what) {
    return Failure{status, input.name + ": " + what};
}

Failure FileFault(const GifInput& input, const gif::file_reader& reader) {
    return InputFailure(input, ExitStatus::invalidData, reader.message());
}

// Passes the same pixel limit that WriteFrames gives the decoder, so the text and the check agree
// on it.
std::string FrameFaultText(const gif::frame& frame, const gif::frame_report& report) {
    return "frame " + std::to_string(frame.number) + ": " + gif::describe(report, frame, kMaxFramePixels);
}

// Running out of memory says nothing about the file's validity, so it counts as an I/O error and
// not as invalid data.
Failure FrameFault(const GifInput& input, const gif::frame& frame, const gif::frame_report& report) {
    const ExitStatus status =
        report.fault == gif::frame_fault::no_memory ? ExitStatus::ioError : ExitStatus::invalidData;
    return InputFailure(input, status, FrameFaultText(frame, report));
}

// Walks the blocks to the end for the reader's own checks and calls no frame decoder.
Outcome CheckStructure(const GifInput& input) {
    gif::file_reader reader(input.bytes.data(), input.bytes.size());
    while (reader.next()) {
    }
    if (reader.fault() != gif::file_fault::none) return FileFault(input, reader);
    return std::nullopt;
}

// Once the file is open there is no early return: failures are kept in outcome so that control
// reaches the Close at the end.
Outcome ReadInput(const std::string& path, GifInput& input) {
    input.path = path;
    input.name = path == "-" ? "standard input" : path;
    platform::NativeFile file = platform::kNoFile;
    // Stays false for standard input, which this function did not open and so does not close.
    bool owned = false;
    if (path == "-") {
        file = platform::Standard(platform::Stream::input);
    } else {
        if (const int error = platform::OpenForReading(path, /*followLinks=*/true, file))
            return InputFailure(input, ExitStatus::ioError, "cannot open: " + platform::DescribeError(error));
        owned = true;
    }
    Outcome outcome;
    // A failed query is not an error; reading goes ahead without these checks. A directory is
    // refused even on standard input, whereas a pipe is refused only when opened by name.
    if (platform::QueryFile(file, input.info) == 0) {
        input.regular = input.info.regular;
        // Only regular files are read by name, as qarn reads them: a FIFO
        // would be waited on, and /dev/zero read until memory ran out.
        if (input.info.directory)
            outcome = InputFailure(input, ExitStatus::usageError, "is a directory, not a regular file");
        else if (owned && !input.regular)
            outcome = InputFailure(input, ExitStatus::usageError,
                                   std::string("is not a regular file (") + input.info.kind +
                                       "); give its data on standard input");
    }
    try {
        // The size only saves reallocations; the loop reads until end of file, so a file that
        // grows or shrinks meanwhile is still read to its end.
        if (input.regular) input.bytes.reserve(std::size_t(input.info.size));
        std::vector<std::uint8_t> chunk(1 << 16);
        // Does not run at all if a check above refused the input, and ends after a read error.
        while (!outcome) {
            int error = 0;
            const std::int64_t got = platform::Read(file, chunk.data(), chunk.size(), error);
            if (got < 0) {
                outcome = InputFailure(input, ExitStatus::ioError,
                                       "cannot read: " + platform::DescribeError(error));
            } else if (got == 0) {
                break;
            } else {
                // A read may return less than a full chunk, so only the first got bytes are
                // appended.
                input.bytes.insert(input.bytes.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(got));
            }
        }
    } catch (const std::bad_alloc&) {
        // Catching here keeps the exception from skipping the Close below.
        outcome = InputFailure(input, ExitStatus::ioError, "out of memory for the whole file");
    }
    if (owned) platform::Close(file);
    return outcome;
}

}  // namespace qarn::gif_tool
