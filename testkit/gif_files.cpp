// SPDX-License-Identifier: MIT
#include "gif_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qarn::test {

// Collects a directory's GIF files and loads a file's bytes. The extension match is
// case-sensitive, so x.GIF is left out, and subdirectories are not searched.
std::vector<std::filesystem::path> GifFilesIn(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".gif") files.push_back(entry.path());
    // directory_iterator promises no order, so sorting keeps runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qarn::test
