// SPDX-License-Identifier: MIT
// Where the qarn tool's output goes: standard output, a special file written
// in place (a terminal, /dev/null, a pipe), or a regular file that appears
// only when the run succeeds.
//
// A regular file is written as a temporary file beside it and renamed over it
// at Commit. Until then the temporary file is removed by the destructor, and by
// a handler for the signals that end a process (SIGINT, SIGTERM, SIGHUP, ...),
// so neither a failure nor an interruption leaves a partial file behind.
#pragma once

#include <sys/stat.h>

#include <string>

#include "failure.h"

namespace qarn::tool {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens `path` ("-" for standard output). An existing regular file is a
    // usage error unless `force`; so is the input file itself (`input`, when
    // the input is a file).
    Outcome Open(const std::string& path, bool force, const struct stat* input);

    int Descriptor() const { return descriptor_; }
    // The name for messages.
    const std::string& Name() const { return name_; }

    // Makes the output final: renames the temporary file to the path,
    // refusing to replace a file that appeared meanwhile unless `force`. Like
    // gzip and zstd, the tool does not wait for the disk (no fsync).
    Outcome Commit();

private:
    void RemoveTemporary();

    std::string path_;
    std::string name_;
    std::string temporary_;  // empty unless writing through a temporary file
    int descriptor_ = -1;
    bool ownsDescriptor_ = false;
    bool force_ = false;
};

// Installs the handler that removes an uncommitted temporary file when a
// signal ends the process. Call once, before opening an output file.
void RemoveTemporaryFileOnSignals();

}  // namespace qarn::tool
