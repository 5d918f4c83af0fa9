// SPDX-License-Identifier: MIT
// Pillow as an independent GIF decoder for the tests, through the system's
// python3 and tests/pillow_indices.py.
#pragma once

#include <string>

#include "bytes.h"

namespace qarn::test {

// A python3 that has Pillow, from PATH or the system's; empty if none (and on
// Windows, where the tests do not look for one).
std::string PythonWithPillow();

// What pillow_indices.py prints for a GIF file's first frame, "WIDTHxHEIGHT
// HASH", HASH the FNV-1a 64 of its colour indices in hexadecimal; its
// standard error, prefixed with "error: ", when it fails.
std::string PillowFirstFrame(const std::string& python, const std::string& script, const std::string& gif);

// The line PillowFirstFrame gives for a frame of `width` x `height` with `indices`.
std::string PillowLine(int width, int height, const Bytes& indices);

}  // namespace qarn::test
