// SPDX-License-Identifier: MIT
// Machine code: whole ELF files from /usr/bin (code, data, symbol tables,
// as programs really are), taken in name order so that a machine always
// gives the same bytes. Files are used again from the start if the directory
// holds too little.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "inputs.h"

namespace qarn::bench {
namespace {

namespace fs = std::filesystem;

bool IsElf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    return file.read(magic, 4) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Regular ELF files (links are skipped so that no file counts twice), by name.
std::vector<fs::path> ElfPrograms(const fs::path& directory) {
    std::vector<fs::path> programs;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (!error && fs::is_regular_file(status) && IsElf(it->path())) programs.push_back(it->path());
    }
    std::sort(programs.begin(), programs.end());
    return programs;
}

void Append(Bytes& bytes, const fs::path& path, std::size_t size) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t take = std::min(contents.size(), size - bytes.size());
    bytes.insert(bytes.end(), contents.begin(), contents.begin() + std::ptrdiff_t(take));
}

}  // namespace

Bytes MachineCode(std::size_t size, std::string* origin) {
    std::vector<fs::path> programs = ElfPrograms("/usr/bin");
    std::string from = "/usr/bin";
    if (programs.empty()) {
        programs.push_back("/proc/self/exe");
        from = "this benchmark's own program";
    }
    Bytes bytes;
    bytes.reserve(size);
    std::size_t used = 0;
    for (std::size_t pass = 0; bytes.size() < size && pass < 1000; ++pass) {
        const std::size_t before = bytes.size();
        for (std::size_t i = 0; i < programs.size() && bytes.size() < size; ++i, ++used)
            Append(bytes, programs[i], size);
        if (bytes.size() == before) break;  // nothing readable
    }
    const bool complete = bytes.size() == size;
    bytes.resize(size);
    if (origin != nullptr) {
        *origin = std::to_string(used) + " ELF files from " + from;
        if (!programs.empty() && from == "/usr/bin")
            *origin += " ('" + programs.front().filename().string() + "' to '" +
                       programs[std::min(used, programs.size()) - 1].filename().string() + "')";
        if (!complete) *origin += ", padded with zeros: too little was readable";
    }
    return bytes;
}

}  // namespace qarn::bench
