// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qarn::test {
namespace {

// A cross build's own programs, those under its build tree, run through the
// emulator that runs its tests (qemu-user, say): its words come before the
// program's. Programs of the machine itself (python3, say) run as they are.
#ifdef QARN_EMULATOR
const char* const kEmulator[] = {QARN_EMULATOR};

// The slash is part of the prefix, so a sibling directory whose name merely begins with the build
// tree's name does not match.
bool OfThisBuild(const std::string& program) {
    const std::string tree = QARN_BUILD_TREE "/";
    return program.compare(0, tree.size(), tree) == 0;
}
#endif

// The pointers borrow the characters of `command`, which must outlive the result and stay
// unchanged. execv finds the end of the list by the null pointer added last.
std::vector<char*> Arguments(const std::vector<std::string>& command) {
    std::vector<char*> argv;
#ifdef QARN_EMULATOR
    if (!command.empty() && OfThisBuild(command[0]))
        for (const char* word : kEmulator) argv.push_back(const_cast<char*>(word));
#endif
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Pipe::Pipe() {
    int ends[2];
    // Close-on-exec keeps both ends out of the program except where dup2 hands one over. A child
    // still holding the write end of its own input pipe would never see that input end.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = ends[0];
    write = ends[1];
}

Pipe::~Pipe() {
    CloseRead();
    CloseWrite();
}

void Pipe::CloseRead() {
    if (read >= 0) close(read);
    read = -1;
}

void Pipe::CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& directory, int input,
                           int output, int error) {
    std::vector<char*> argv = Arguments(command);
    // A child that exits early must not take the test down with it.
    signal(SIGPIPE, SIG_IGN);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int streams[3] = {input >= 0 ? input : nothing, output >= 0 ? output : nothing,
                            error >= 0 ? error : nothing};

    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        for (int stream = 0; stream < 3; ++stream) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so the
            // flag is cleared by hand. A real dup2 copy starts with the flag clear.
            if (streams[stream] == stream) {
                fcntl(stream, F_SETFD, 0);  // keep it open across exec
            } else {
                dup2(streams[stream], stream);
            }
        }
        // An ignored signal stays ignored across exec, so the program would otherwise inherit the
        // test's setting.
        signal(SIGPIPE, SIG_DFL);
        // Status 126 means the directory could not be entered, 127 that the program could not be
        // started. _exit leaves out the exit handlers and the stdio buffers copied from the test.
        if (chdir(directory.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(nothing);
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess() {
    // Once reaped, the process number may belong to another process, so no signal may be sent to
    // it.
    if (reaped_ || pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Wait();
}

ProcessEnd ChildProcess::Wait() {
    ProcessEnd end;
    int status = 0;
    struct rusage usage {};
    // A signal handled by the test can interrupt the wait, which is then simply taken up again.
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    end.peakResidentKiB = usage.ru_maxrss;
    return end;
}

std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of input and a read error both end the loop, and the caller gets what arrived until
        // then.
        if (got <= 0) return text;
        text.append(buffer, std::size_t(got));
    }
}

bool WriteAll(int descriptor, const void* bytes, std::size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        // A pipe may take fewer bytes than offered, so the loop goes on from the first byte not
        // yet taken.
        const ssize_t put = write(descriptor, next, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        next += put;
        length -= std::size_t(put);
    }
    return true;
}

}  // namespace qarn::test
