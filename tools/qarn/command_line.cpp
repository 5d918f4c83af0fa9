// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <charconv>

namespace qarn::tool {

const char* const kUsage =
    "Usage: qarn compress   [options] [IN [OUT]]\n"
    "       qarn decompress [options] [IN [OUT]]\n"
    "\n"
    "Compresses or decompresses with LZW in the code-stream layout of GIF image\n"
    "data (no header, no sub-blocks). IN and OUT default to standard input and\n"
    "output; '-' names them explicitly.\n"
    "\n"
    "Options:\n"
    "  --code-size N   bits per input symbol, 2 to 11 (default 8); give the same\n"
    "                  value to compress and decompress. Below 8, every input byte\n"
    "                  must be below 2^N.\n"
    "  -f, --force     overwrite OUT if it exists; write compressed data to a\n"
    "                  terminal, read it from one\n"
    "  -v, --verbose   print sizes, ratio and throughput on standard error\n"
    "  -h, --help      print this help\n"
    "  --version       print the version\n"
    "\n"
    "OUT is written to a temporary file beside it and renamed only when the run\n"
    "succeeds: a failed or interrupted run leaves no OUT behind.\n"
    "\n"
    "Exit status: 0 success, 1 I/O error, 2 usage error (including a refusal to\n"
    "overwrite), 3 invalid data (a corrupt stream, or an input byte too large for\n"
    "the code size).\n";

namespace {

bool ParseCodeSize(const std::string& text, int& codeSize) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, codeSize);
    return failure == std::errc() && stop == end && codeSize >= 2 && codeSize <= 11;
}

bool IsShortFlags(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-' && argument.find_first_not_of("fvh", 1) == std::string::npos;
}

ParsedCommandLine Failure(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            options.action = Action::help;
            return {options, {}};
        } else if (argument == "--version") {
            options.action = Action::version;
            return {options, {}};
        } else if (argument == "--force") {
            options.force = true;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (IsShortFlags(argument)) {
            // -f, -v, -h, and any of them together: -fv
            if (argument.find('h') != std::string::npos) {
                options.action = Action::help;
                return {options, {}};
            }
            options.force = options.force || argument.find('f') != std::string::npos;
            options.verbose = options.verbose || argument.find('v') != std::string::npos;
        } else if (argument == "--code-size" || argument.rfind("--code-size=", 0) == 0) {
            std::string value;
            if (argument == "--code-size") {
                if (i + 1 == arguments.size()) return Failure("--code-size needs a value");
                value = arguments[++i];
            } else {
                value = argument.substr(std::string("--code-size=").size());
            }
            if (!ParseCodeSize(value, options.codeSize))
                return Failure("--code-size must be a number from 2 to 11, not '" + value + "'");
        } else {
            return Failure("unknown option '" + argument + "'");
        }
    }

    if (operands.empty()) return Failure("missing command: compress or decompress");
    if (operands[0] == "compress") {
        options.action = Action::compress;
    } else if (operands[0] == "decompress") {
        options.action = Action::decompress;
    } else {
        return Failure("unknown command '" + operands[0] + "'");
    }
    if (operands.size() > 3) return Failure("too many file names");
    if (operands.size() > 1) options.input = operands[1];
    if (operands.size() > 2) options.output = operands[2];
    if (options.input.empty() || options.output.empty()) return Failure("empty file name");
    return {options, {}};
}

}  // namespace qarn::tool
