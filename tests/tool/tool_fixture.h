// SPDX-License-Identifier: MIT
// What the tests of the qarn and qarn-gif tools share: a directory of their
// own to run the tools in, and the tools' paths. QARN_TOOL and QARN_GIF_TOOL
// in the environment name other binaries to test (the installed ones), else
// the ones built beside the tests.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qarn.hpp"
#include "testkit/child_process.h"

namespace qarn::test {

namespace fs = std::filesystem;

// Paths from and to UTF-8, whatever the system's narrow code page.
inline fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
inline std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Up to `size` bytes from a descriptor; 0 at its end.
inline long ReadSome(int descriptor, char* buffer, std::size_t size) {
#ifdef _WIN32
    return _read(descriptor, buffer, unsigned(size));
#else
    return long(read(descriptor, buffer, size));
#endif
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string AsString(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The bare code stream of `text`.
inline std::string Compressed(const std::string& text, int codeSize = 8) {
    return AsString(compress(text, code_size{codeSize}));
}

inline const std::string& Sample() {
    static const std::string sample = ReadFile(QARN_SAMPLE);
    return sample;
}

inline std::string ToolPath(const char* variable = "QARN_TOOL", const char* built = QARN_TOOL) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// Waits until a name starting with `prefix` shows up in `directory`.
inline bool AppearsWithin(const fs::path& directory, const std::string& prefix, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(directory))
            if (Utf8(entry.path().filename()).rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class Tool : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && directory_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("qarn-tool-" + std::to_string(random()));
            if (fs::create_directory(candidate)) directory_ = candidate;
        }
        ASSERT_FALSE(directory_.empty());
    }
    void TearDown() override {
        // Windows removes no read-only file.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(directory_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(directory_, ignored);
    }

    Finished Qarn(std::vector<std::string> arguments, const std::string& input = std::string()) const {
        arguments.insert(arguments.begin(), ToolPath());
        return RunToEnd(arguments, Directory(), input);
    }
    Finished QarnGif(std::vector<std::string> arguments, const std::string& input = std::string()) const {
        arguments.insert(arguments.begin(), ToolPath("QARN_GIF_TOOL", QARN_GIF_TOOL));
        return RunToEnd(arguments, Directory(), input);
    }
    std::string Directory() const { return Utf8(directory_); }
    fs::path Path(const std::string& name) const { return directory_ / PathOf(name); }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
    std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
    // Every name in the directory, hidden temporary files included.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_))
            names.insert(Utf8(entry.path().filename()));
        return names;
    }
    // Every name with the contents of its file ("<directory>" for a directory).
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::directory_iterator(directory_))
            contents[Utf8(entry.path().filename())] =
                entry.is_directory() ? std::string("<directory>") : ReadFile(entry.path());
        return contents;
    }

    fs::path directory_;
};

}  // namespace qarn::test
