// SPDX-License-Identifier: MIT
// qarn-gif frames: each frame's colour indices as DIR/NNNN.idx and the
// frames' geometry as DIR/frames.txt.
#pragma once

#include "command_line.h"
#include "gif_input.h"

namespace qarn::gif_tool {

inline constexpr const char* kGeometryFile = "frames.txt";

// Every frame is decoded once before any file is written, so a file that
// fails leaves none behind; then again, one frame at a time, to write it.
// Existing files of those names are refused unless --force.
Outcome WriteFrames(const Options& options, const GifInput& input, std::size_t& frames);

}  // namespace qarn::gif_tool
