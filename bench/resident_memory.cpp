// SPDX-License-Identifier: MIT
#include "resident_memory.h"

#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <string>

namespace qarn::bench {
namespace {

// A "Vm...:" figure of /proc/self/status in KiB, or -1.
long StatusKibibytes(const char* field) {
    std::ifstream status("/proc/self/status");
    // The name must start the line; stol then skips the blanks before the number and stops at the
    // unit after it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

}  // namespace

long ResidentKibibytes() { return StatusKibibytes("VmRSS:"); }

long PeakResidentKibibytes() {
    rusage usage{};
    // Linux gives ru_maxrss in KiB, so it needs no conversion.
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Forces the write now, so that a refusal by the kernel shows in the stream's state below.
    clear.flush();
    return bool(clear);
}

}  // namespace qarn::bench
