// SPDX-License-Identifier: MIT
// qarn: the command-line tool. Compresses or decompresses each file or
// stream it is given through QarnCompressEx / QarnDecompressEx with
// file-backed callbacks.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/platform.h"
#include "qarn/command_line.h"
#include "qarn/process_file.h"

namespace qarn::tool {
namespace {

int Main(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (const std::optional<int> answered = AnswerWithoutRunning("qarn", kUsage, parsed)) return *answered;
    const Options& options = *parsed.options;
    // Each input in turn; a failure leaves the others done. The exit status
    // is the highest of them all.
    const std::vector<std::string> inputs =
        options.files.empty() ? std::vector<std::string>{"-"} : options.files;
    int status = int(ExitStatus::success);
    for (const std::string& input : inputs) {
        if (const Outcome failure = ProcessFile(options, input)) {
            platform::WriteError("qarn: " + failure->message + "\n");
            status = std::max(status, int(failure->status));
        }
    }
    return status;
}

}  // namespace
}  // namespace qarn::tool

int main(int argc, char** argv) { return qarn::tool::Main(qarn::tool::platform::StartUp(argc, argv)); }
