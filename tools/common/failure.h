// SPDX-License-Identifier: MIT
// How a run of qarn or qarn-gif ends when it does not succeed.
#pragma once

#include <optional>
#include <string>

namespace qarn::tool {

// The exit statuses, documented in --help and the manual page.
enum class ExitStatus : int { success = 0, ioError = 1, usageError = 2, invalidData = 3 };

struct Failure {
    ExitStatus status;
    std::string message;  // one line, without the "qarn: " in front
};

using Outcome = std::optional<Failure>;  // empty on success

}  // namespace qarn::tool
