// SPDX-License-Identifier: MIT
// The GIF files the tests read: those of independent encoders in
// tests/fixtures/gif and those make-gifs.sh writes afresh.
#pragma once

#include <filesystem>
#include <vector>

#include "bytes.h"

namespace qarn::test {

// The .gif files in `directory`, sorted by name.
std::vector<std::filesystem::path> GifFilesIn(const std::filesystem::path& directory);

// The whole file; empty when it cannot be read.
Bytes ReadBytes(const std::filesystem::path& path);

}  // namespace qarn::test
