// SPDX-License-Identifier: MIT
// What the tests of the qarn tool share: a directory of their own to run the
// tool in, and the tool's path. QARN_TOOL in the environment names another
// binary to test (the installed one), else the one built beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qarn.hpp"
#include "testkit/child_process.h"

namespace qarn::test {

namespace fs = std::filesystem;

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

inline std::string ToolPath() {
    const char* chosen = std::getenv("QARN_TOOL");
    return chosen != nullptr && *chosen != '\0' ? chosen : QARN_TOOL;
}

class Tool : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qarn-tool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(directory_);
    }

    Finished Qarn(std::vector<std::string> arguments, const std::string& input = std::string()) const {
        arguments.insert(arguments.begin(), ToolPath());
        return RunToEnd(arguments, directory_.string(), input);
    }
    fs::path Path(const std::string& name) const { return directory_ / name; }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
    std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
    // Every name in the directory, hidden temporary files included.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Every name with the contents of its file ("<directory>" for a directory).
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::directory_iterator(directory_))
            contents[entry.path().filename().string()] =
                entry.is_directory() ? std::string("<directory>") : ReadFile(entry.path());
        return contents;
    }

    fs::path directory_;
};

}  // namespace qarn::test
