// SPDX-License-Identifier: MIT
// How qarn and qarn-gif read a command line: options and operands in any
// order, "--" ending the options, "-" an operand, long options by name, and
// clusters of one-letter flags (-fv), in which -o takes the rest of the
// cluster or the next argument as its value; --help and --version end the
// reading. Each tool's parser derives from CommandLineScanner, fills in
// options_ and says what every word means:
//
//   bool Operand(const std::string& word, bool optionsEnded);
//   bool Long(const std::string& argument);   // "--name" or "--name=value"
//   bool Flag(char letter);                   // false: no such letter
//   bool Output(const std::string& name);     // -o's value
//   bool Check();                             // the whole line, once read
//   static constexpr const char* kOutputWithoutName;
//
// Each returns false after Fail() with the message, but Flag, whose false
// the scanner words itself.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "platform.h"
#include "qarn.h"

namespace qarn::tool {

enum class Request { run, help, version };

// A tool's options, or why there are none.
template <class Options>
struct ParsedCommandLineOf {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

template <class Parser, class Options>
class CommandLineScanner {
public:
    explicit CommandLineScanner(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    ParsedCommandLineOf<Options> Parse() {
        if (!Scan()) return {std::nullopt, std::move(error_)};
        return {options_, {}};
    }

protected:
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // The next argument, taken as an option's value.
    bool TakeNext(std::string& value) {
        if (next_ == arguments_.size()) return false;
        value = arguments_[next_++];
        return true;
    }

    Options options_;

private:
    Parser& Self() { return static_cast<Parser&>(*this); }
    bool Answered() const { return options_.request != Request::run; }

    // False with error_ set, or true when the line was read (and checked,
    // unless a request answered it).
    bool Scan() {
        bool optionsEnded = false;
        for (next_ = 0; next_ < arguments_.size();) {
            const std::string& argument = arguments_[next_++];
            if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
                if (!Self().Operand(argument, optionsEnded)) return false;
            } else if (argument == "--") {
                optionsEnded = true;
            } else if (argument.rfind("--", 0) == 0) {
                if (!Self().Long(argument)) return false;
            } else if (!Short(argument)) {
                return false;
            }
            if (Answered()) return true;
        }
        return Self().Check();
    }

    // -fv, -9, -o OUT, -oOUT, -fo OUT
    bool Short(const std::string& argument) {
        for (std::size_t at = 1; at < argument.size(); ++at) {
            if (argument[at] == 'o') {
                if (at + 1 < argument.size()) return Self().Output(argument.substr(at + 1));
                std::string name;
                if (!TakeNext(name)) return Fail(Parser::kOutputWithoutName);
                return Self().Output(name);
            }
            if (!Self().Flag(argument[at])) {
                std::string message = "unknown option '-";
                message += argument[at];
                if (argument.size() > 2) message += "' in '" + argument;
                return Fail(message + "'");
            }
            if (Answered()) return true;
        }
        return true;
    }

    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
    std::string error_;
};

// What a command line that does not run answers: a usage error, the help or
// the version, with the status to exit with; nothing when it runs.
template <class ParsedCommandLine>
std::optional<int> AnswerWithoutRunning(const char* program, const char* usage,
                                        const ParsedCommandLine& parsed) {
    if (!parsed.options) {
        platform::WriteError(std::string(program) + ": " + parsed.error + "\nTry '" + program +
                             " --help'.\n");
        return int(ExitStatus::usageError);
    }
    if (parsed.options->request == Request::help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (parsed.options->request == Request::version) {
        std::printf("%s %s\n", program, QARN_VERSION_STRING);
        return 0;
    }
    return std::nullopt;
}

}  // namespace qarn::tool
