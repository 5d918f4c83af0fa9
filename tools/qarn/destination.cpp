// SPDX-License-Identifier: MIT
#include "destination.h"

#include "common/platform.h"

namespace qarn::tool {
namespace {

// Chooses where one input's output goes from the options and the input's name alone, without
// looking at the file system. The order of the tests decides: test mode discards even when -o is
// given, -o wins over -c, and -c or standard input leads to standard output. Only what is left
// falls to the suffix rule, which adds or removes kSuffix. A name that rule cannot handle comes
// back as a usage Failure in place of a Destination.
bool EndsWithSuffix(const std::string& name) {
    const std::string suffix = kSuffix;
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Destination File(std::string path) { return {Destination::Kind::file, std::move(path)}; }

}  // namespace

std::variant<Destination, Failure> DestinationFor(const Options& options, const std::string& input) {
    if (options.mode == Mode::test) return Destination{Destination::Kind::discard, {}};
    if (options.output) {
        if (*options.output == "-") return Destination{};
        return File(*options.output);
    }
    if (options.toStandardOutput || input == "-") return Destination{};

    if (options.mode == Mode::compress) {
        if (EndsWithSuffix(input) && !options.force)
            return Failure{ExitStatus::usageError,
                           "'" + input + "' already ends in " + kSuffix + "; use -f to compress it again"};
        return File(input + kSuffix);
    }
    if (!EndsWithSuffix(input))
        return Failure{ExitStatus::usageError, "'" + input + "' does not end in " + kSuffix +
                                                   ", so its output has no name; give -o OUT or -c"};
    const std::size_t stem = input.size() - std::string(kSuffix).size();
    // "dir/.lzw" leaves the stem "dir/", which names no file. For ".lzw" alone the stem is 0, and
    // testing that first keeps input[stem - 1] in range.
    if (stem == 0 || platform::IsPathSeparator(input[stem - 1]))
        return Failure{ExitStatus::usageError,
                       "'" + input + "' has no name before " + kSuffix + "; give -o OUT or -c"};
    return File(input.substr(0, stem));
}

}  // namespace qarn::tool
