// SPDX-License-Identifier: MIT
// RunToEnd over the platform's pipes and child processes.
#include <thread>

#include "child_process.h"

namespace qarn::test {

// Runs a command to its end, feeding its input and draining both outputs at once, so that no full
// pipe can stall the child. The parent first closes its copies of the child's pipe ends; an open
// write end would hold back end of file.
Finished RunToEnd(const std::vector<std::string>& command, const std::string& directory,
                  const std::string& input) {
    Pipe in, out, err;
    Finished finished;
    {
        ChildProcess child(command, directory, in.read, out.write, err.write);
        in.CloseRead();
        out.CloseWrite();
        err.CloseWrite();
        std::thread feeder([&] {
            WriteAll(in.write, input.data(), input.size());
            in.CloseWrite();
        });
        std::thread errors([&] { finished.error = ReadAll(err.read); });
        finished.output = ReadAll(out.read);
        errors.join();
        feeder.join();
        finished.end = child.Wait();
    }
    return finished;
}

}  // namespace qarn::test
