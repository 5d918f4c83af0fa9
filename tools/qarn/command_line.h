// SPDX-License-Identifier: MIT
// The qarn tool's command line: qarn [options] [FILE...], with the options
// gzip, zstd and lz4 users' hands already know.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/command_line_scanner.h"

namespace qarn::tool {

enum class Mode { compress, decompress, test };

struct Options {
    Request request = Request::run;
    Mode mode = Mode::compress;
    std::vector<std::string> files;     // none: standard input; "-" names it too
    std::optional<std::string> output;  // -o; "-" is standard output
    bool toStandardOutput = false;      // -c
    bool removeInputs = false;          // --rm
    bool force = false;
    bool quiet = false;
    bool verbose = false;
    bool gif = false;
    std::optional<int> codeSize;  // --code-size; 8 when not given
    int level = 0;                // -0 .. -9: where the encoder puts clear codes (0: as always)
    // The command began with the word compress or decompress, as scripts
    // written for the tool's first command line do.
    bool commandWord = false;

    int CodeSize() const { return codeSize.value_or(8); }
};

using ParsedCommandLine = tool::ParsedCommandLineOf<Options>;

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace qarn::tool
