// SPDX-License-Identifier: MIT
// qarn-gif: lists, extracts and recompresses the frames of GIF files, with
// qarn_gif.hpp's reader and QarnLib's codec. Every message goes to standard
// error as one line starting with "qarn-gif: ".
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qarn-gif/command_line.h"
#include "qarn-gif/frames.h"
#include "qarn-gif/gif_input.h"
#include "qarn-gif/info.h"
#include "qarn-gif/recompress.h"

namespace qarn::gif_tool {
namespace {

namespace platform = tool::platform;

// Runs one command over each FILE in turn and folds the results into a single exit status. Main
// parses the arguments, returns early if they need no run, and otherwise calls RunOne for each
// file, which reads the input whole and hands it to the command's function. An Outcome that holds
// a value is a failure; an empty one is success. Percent serves the verbose line of recompress and
// gives 100.00% for an empty whole, so it does not divide by zero.
std::string Percent(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", whole == 0 ? 100.0 : 100.0 * double(part) / double(whole));
    return text;
}

Outcome RunOne(const Options& options, const std::string& path) {
    GifInput input;
    if (Outcome failure = ReadInput(path, input)) {
        // With JSON output an unreadable file still gets its object on standard output; the
        // failure is returned as well, so the message and the exit status follow as usual.
        if (options.command == Command::info && options.json) PrintUnreadable(input, *failure);
        return failure;
    }
    switch (options.command) {
        case Command::info:
            return PrintInfo(input, options.json);
        case Command::frames: {
            std::size_t frames = 0;
            if (Outcome failure = WriteFrames(options, input, frames)) return failure;
            if (options.verbose)
                platform::WriteError("qarn-gif: " + input.name + ": " + std::to_string(frames) +
                                     " frames to '" + *options.output + "'\n");
            return std::nullopt;
        }
        case Command::recompress: {
            RecompressResult result;
            if (Outcome failure = Recompress(options, input, result)) return failure;
            // Gives for example "1000 -> 800 bytes (80.00%)". Verbose lines go to standard error,
            // which keeps standard output for results.
            if (options.verbose)
                platform::WriteError("qarn-gif: " + input.name + ": " + std::to_string(input.bytes.size()) +
                                     " -> " + std::to_string(result.outputBytes) + " bytes (" +
                                     Percent(result.outputBytes, input.bytes.size()) + "), " +
                                     std::to_string(result.reencoded) + " of " +
                                     std::to_string(result.frames) + " frames re-encoded" +
                                     (options.inPlace && result.reencoded == 0 ? ", left as it was" : "") +
                                     "\n");
            return std::nullopt;
        }
    }
    return std::nullopt;
}

int Main(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    // Must come before the options are used: they are dereferenced below without a further check.
    if (const std::optional<int> answered = tool::AnswerWithoutRunning("qarn-gif", kUsage, parsed))
        return *answered;
    const Options& options = *parsed.options;
    // Each FILE in turn; a failure leaves the others done. The exit status is the highest of them all.
    int status = int(ExitStatus::success);
    for (const std::string& file : options.files) {
        if (const Outcome failure = RunOne(options, file)) {
            // Puts out what info has printed so far before the message, so the two appear in order
            // when both streams go to the same place.
            std::fflush(stdout);
            platform::WriteError("qarn-gif: " + failure->message + "\n");
            // A status of 3 followed by one of 1 stays 3.
            status = std::max(status, int(failure->status));
        }
    }
    // Checked once after the last file, because buffered output may fail only when it is flushed.
    // A failure here raises the status even if every file succeeded.
    if (!StandardOutputGood()) {
        platform::WriteError("qarn-gif: cannot write standard output\n");
        status = std::max(status, int(ExitStatus::ioError));
    }
    return status;
}

}  // namespace
}  // namespace qarn::gif_tool

int main(int argc, char** argv) { return qarn::gif_tool::Main(qarn::tool::platform::StartUp(argc, argv)); }
