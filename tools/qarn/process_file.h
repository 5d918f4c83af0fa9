// SPDX-License-Identifier: MIT
// One input of the qarn tool, from opening it to its complete output.
#pragma once

#include <string>

#include "command_line.h"
#include "common/failure.h"

namespace qarn::tool {

// Compresses, decompresses or tests `input` ("-" is standard input) as the
// options say. A failure leaves no output file behind and the input as it was.
Outcome ProcessFile(const Options& options, const std::string& input);

}  // namespace qarn::tool
