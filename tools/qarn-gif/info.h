// SPDX-License-Identifier: MIT
// qarn-gif info: what a GIF file holds, as text or as one JSON object a file.
#pragma once

#include "gif_input.h"

namespace qarn::gif_tool {

// Prints the logical screen, a line per frame as each is decoded, then the
// extensions counted. A fault stops it where it is found: what came before it
// stays printed (and the JSON object is closed with an "error" member).
Outcome PrintInfo(const GifInput& input, bool json);

// The JSON object of an input that could not be read: its name and the error.
void PrintUnreadable(const GifInput& input, const Failure& failure);

// False once writing standard output has failed.
bool StandardOutputGood();

}  // namespace qarn::gif_tool
