// SPDX-License-Identifier: MIT
// One input of qarn-gif, read whole into memory (the reader works on bytes in
// memory and checks every length against their end), and the failures that
// name it: "NAME: frame 2: its image data holds an invalid code".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/platform.h"
#include "qarn_gif.hpp"

namespace qarn::gif_tool {

using tool::ExitStatus;
using tool::Failure;
using tool::Outcome;

// The most pixels a frame may have: a file cannot make the tool hold more
// indices than this at once, however far its data expands.
inline constexpr std::uint64_t kMaxFramePixels = gif::default_max_pixels;

struct GifInput {
    std::string path;  // as given; "-" for standard input
    std::string name;  // for messages: the path, or "standard input"
    std::vector<std::uint8_t> bytes;
    tool::platform::FileInfo info;  // when regular
    bool regular = false;
};

Outcome ReadInput(const std::string& path, GifInput& input);

// A failure about the input as a whole: "NAME: what".
Failure InputFailure(const GifInput& input, ExitStatus status, const std::string& what);
// The reader's fault: status 3, "NAME: the file ends inside ...".
Failure FileFault(const GifInput& input, const gif::file_reader& reader);
// A frame that does not decode: status 3 (1 when memory ran out), "NAME: frame N: ...".
Failure FrameFault(const GifInput& input, const gif::frame& frame, const gif::frame_report& report);
// What FrameFault says after the name, for the JSON of info.
std::string FrameFaultText(const gif::frame& frame, const gif::frame_report& report);

// Reads the whole file and returns its first fault, if it has one.
Outcome CheckStructure(const GifInput& input);

}  // namespace qarn::gif_tool
