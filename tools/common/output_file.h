// SPDX-License-Identifier: MIT
// Where one output of qarn or qarn-gif goes: standard output, a special file
// written in place (a terminal, /dev/null, a pipe), or a regular file that
// appears only when the run succeeds.
//
// A regular file is written as a temporary file beside it (.qarn-XXXXXXXXXX,
// a name of its own length whatever the output's, so that every name the file
// system takes works)
// and renamed over it at Commit. The temporary file has the input's permission
// bits from the moment it is created, so no reader ever finds the data more
// open than the input was. Until Commit it is removed by the destructor, and
// when the process is interrupted (SIGINT, SIGTERM, SIGHUP, ..., Ctrl-C on
// Windows), so neither a failure nor an interruption leaves a partial file.
#pragma once

#include <string>

#include "failure.h"
#include "platform.h"

namespace qarn::tool {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens `path` ("-" for standard output). An existing regular file is a
    // usage error unless `force`; so is the input file itself. `input`
    // describes the input when it is a regular file, else null. With
    // `keepInputAttributes` (an input named on the command line) the output
    // takes its permission bits now and its modification time at Commit; else
    // it gets a new file's.
    Outcome Open(const std::string& path, bool force, const platform::FileInfo* input,
                 bool keepInputAttributes);

    platform::NativeFile File() const { return file_; }
    // The name for messages.
    const std::string& Name() const { return name_; }
    // True when the output is a new regular file (not standard output or a device).
    bool IsNewFile() const { return !temporary_.empty(); }

    // Makes the output final: renames the temporary file to the path,
    // refusing to replace a file that appeared meanwhile unless `force`. Like
    // gzip and zstd, the tool does not wait for the disk (no fsync).
    Outcome Commit();

private:
    void RemoveTemporary();

    std::string path_;
    std::string name_;
    std::string temporary_;  // empty unless writing through a temporary file
    platform::NativeFile file_ = platform::kNoFile;
    bool ownsFile_ = false;
    bool force_ = false;
    bool keepsTime_ = false;
    platform::FileInfo input_;
};

}  // namespace qarn::tool
