// SPDX-License-Identifier: MIT
// Where the output of one input goes: named by -o, by the suffix rule
// (FILE -> FILE.lzw, FILE.lzw -> FILE), or standard output.
#pragma once

#include <string>
#include <variant>

#include "command_line.h"
#include "common/failure.h"

namespace qarn::tool {

inline constexpr const char* kSuffix = ".lzw";

struct Destination {
    enum class Kind { file, standardOutput, discard };
    Kind kind = Kind::standardOutput;
    std::string path;  // for Kind::file
};

// The destination of `input` ("-" is standard input), or why it has none.
std::variant<Destination, Failure> DestinationFor(const Options& options, const std::string& input);

}  // namespace qarn::tool
