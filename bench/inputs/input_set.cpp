// SPDX-License-Identifier: MIT
// The benchmark inputs by name, in the order every table shows them.
#include <string>
#include <vector>

#include "inputs.h"

namespace qarn::bench {

// Each name here needs its own branch in InputNamed, or AllInputs would hand out an entry with no
// bytes.
std::vector<std::string> InputNames() { return {"text", "machine-code", "palettized", "random", "long-run"}; }

Input InputNamed(const std::string& name, std::size_t size) {
    if (name == "text") return {name, "English-like prose", EnglishText(size)};
    if (name == "machine-code") {
        std::string origin;
        // The call must finish before the braces below are evaluated: they are read left to right,
        // so calling it inside them would copy `origin` while it was still empty.
        Bytes bytes = MachineCode(size, &origin);
        return {name, origin, std::move(bytes)};
    }
    if (name == "palettized") return {name, "dithered 8-bit pictures", DitheredImage(size)};
    if (name == "random") return {name, "uniformly random bytes", RandomBytes(size)};
    if (name == "long-run") return {name, "one byte value repeated", LongRun(size)};
    return {name, "unknown input", {}};
}

// All inputs are held in memory together, so the total is the number of names times `size`.
std::vector<Input> AllInputs(std::size_t size) {
    std::vector<Input> inputs;
    for (const std::string& name : InputNames()) inputs.push_back(InputNamed(name, size));
    return inputs;
}

}  // namespace qarn::bench
