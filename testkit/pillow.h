// SPDX-License-Identifier: MIT
// Pillow, the independent GIF decoder the tests run through python3.
#pragma once

#include <string>

namespace qarn::test {

// A python3 that has Pillow, from PATH or the system's; empty if none (and
// always on Windows, where the tests do not look for one).
std::string PythonWithPillow();

// Why a test that wants Pillow did without it.
inline constexpr const char* kNoPillow = "no python3 with Pillow (Debian: python3-pil)";

}  // namespace qarn::test
