// SPDX-License-Identifier: MIT
// qarn-gif's command line: a command word (info, frames, recompress), then
// its FILEs and options, which may come in any order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/command_line_scanner.h"

namespace qarn::gif_tool {

using tool::Request;
enum class Command { info, frames, recompress };

// The encoder's level when -0 to -9 is not given.
inline constexpr int kDefaultLevel = 6;

struct Options {
    Request request = Request::run;
    Command command = Command::info;
    std::vector<std::string> files;     // "-" is standard input
    std::optional<std::string> output;  // -o: frames' directory, recompress' file ("-" is standard output)
    bool json = false;
    bool inPlace = false;
    bool keepCodeSize = false;
    bool forceRecompress = false;
    bool force = false;  // overwrite existing outputs
    bool verbose = false;
    int level = kDefaultLevel;
};

using ParsedCommandLine = tool::ParsedCommandLineOf<Options>;

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace qarn::gif_tool
