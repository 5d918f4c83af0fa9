// SPDX-License-Identifier: MIT
#include "pillow.h"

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
        for (std::string directory; std::getline(directories, directory, ':');)
            if (!directory.empty()) candidates.push_back(directory + "/python3");
    }
    candidates.push_back("/usr/bin/python3");
    for (const std::string& python : candidates)
        if (access(python.c_str(), X_OK) == 0 && RunToEnd({python, "-c", "import PIL"}, ".").end.status == 0)
            return python;
    return "";
#endif
}

std::string PillowFirstFrame(const std::string& python, const std::string& script, const std::string& gif) {
    const Finished run = RunToEnd({python, script, gif}, ".");
    if (run.end.status != 0) return "error: " + run.error;
    std::string line = run.output;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace qarn::test
