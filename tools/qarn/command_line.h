// SPDX-License-Identifier: MIT
// The qarn tool's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qarn::tool {

enum class Action { compress, decompress, help, version };

struct Options {
    Action action = Action::help;
    std::string input = "-";   // "-" is standard input
    std::string output = "-";  // "-" is standard output
    int codeSize = 8;
    bool force = false;
    bool verbose = false;
};

struct ParsedCommandLine {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace qarn::tool
