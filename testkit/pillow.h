// SPDX-License-Identifier: MIT
// Pillow, the independent GIF decoder the tests run through python3 and
// tests/pillow_frames.py.
#pragma once

#include <string>

#include "bytes.h"

namespace qarn::test {

// A python3 that has Pillow, from PATH or the system's; empty if none (and
// always on Windows, where the tests do not look for one).
std::string PythonWithPillow();

// Why a test that wants Pillow did without it.
inline constexpr const char* kNoPillow = "no python3 with Pillow (Debian: python3-pil)";

// "WIDTHxHEIGHT HASH" of a GIF file's first frame as Pillow reads it (HASH the
// FNV-1a 64 of its colour indices in raster order, in hexadecimal), from
// `script`, pillow_frames.py; "error: " and what it said when it fails.
std::string PillowFirstFrame(const std::string& python, const std::string& script, const std::string& gif);

// The line PillowFirstFrame gives for a frame of `width` x `height` with `indices`.
std::string PillowLine(int width, int height, const Bytes& indices);

}  // namespace qarn::test
