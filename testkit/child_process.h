// SPDX-License-Identifier: MIT
// Running a program from a test: its standard streams wired to descriptors
// the test holds, its end status and its peak memory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qarn::test {

struct ProcessEnd {
    int status = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;   // the signal that ended it, or 0
    long peakResidentKiB = 0;
};

// Both ends of a pipe, closed on destruction; -1 once closed.
struct Pipe {
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void CloseRead();
    void CloseWrite();
    int read = -1;
    int write = -1;
};

class ChildProcess {
public:
    // Starts `command` (command[0] is the program's path; a program of this
    // build runs through the build's emulator if it has one) in `directory`,
    // with the given descriptors as standard input, output and error; -1
    // stands for /dev/null.
    ChildProcess(const std::vector<std::string>& command, const std::string& directory, int input, int output,
                 int error);
    // Kills and reaps the program if Wait was not called.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    ProcessEnd Wait();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
#ifdef _WIN32
    void* process_ = nullptr;  // the process handle
#endif
};

struct Finished {
    ProcessEnd end;
    std::string output;  // all of standard output
    std::string error;   // all of standard error
};

// Runs `command` to its end with `input` on its standard input.
Finished RunToEnd(const std::vector<std::string>& command, const std::string& directory,
                  const std::string& input = std::string());

// Reads a descriptor until its end.
std::string ReadAll(int descriptor);
// Writes all of `bytes`; false if the reader went away.
bool WriteAll(int descriptor, const void* bytes, std::size_t length);

}  // namespace qarn::test
