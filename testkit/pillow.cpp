// SPDX-License-Identifier: MIT
#include "pillow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "child_process.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qarn::test {

std::string PythonWithPillow() {
#ifdef _WIN32
    return "";
#else
    std::vector<std::string> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::istringstream directories(path);
        // Empty PATH entries are skipped, so "/a::/b" gives /a/python3 and /b/python3.
        for (std::string directory; std::getline(directories, directory, ':');)
            if (!directory.empty()) candidates.push_back(directory + "/python3");
    }
    candidates.push_back("/usr/bin/python3");
    // The first match in PATH order wins. The cheap access check goes first, so no process is
    // started for a path that cannot be executed.
    for (const std::string& python : candidates)
        if (access(python.c_str(), X_OK) == 0 && RunToEnd({python, "-c", "import PIL"}, ".").end.status == 0)
            return python;
    return "";
#endif
}

std::string PillowFirstFrame(const std::string& python, const std::string& script, const std::string& gif) {
    const Finished run = RunToEnd({python, script, gif}, ".");
    if (run.end.status != 0) return "error: " + run.output + run.error;
    // pillow_frames.py's first line: LEFT TOP WIDTH HEIGHT INDICES PALETTE.
    std::istringstream fields(run.output);
    std::string left, top, width, height, hash;
    // LEFT and TOP are read only to get past them: "0 0 24 1 ab ..." becomes "24x1 ab".
    fields >> left >> top >> width >> height >> hash;
    return width + "x" + height + " " + hash;
}

std::string PillowLine(int width, int height, const Bytes& indices) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    // The product wraps modulo 2^64, as FNV-1a needs; with no indices the hash stays at its
    // starting value.
    for (std::uint8_t index : indices) hash = (hash ^ index) * 0x100000001b3u;
    // At most 41 bytes are used: two ints of up to 11 characters, two separators, 16 digits and
    // the terminator.
    char line[64];
    std::snprintf(line, sizeof line, "%dx%d %016llx", width, height, static_cast<unsigned long long>(hash));
    return line;
}

}  // namespace qarn::test
