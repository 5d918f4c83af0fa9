// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qarn::tool {
namespace {

// The temporary file a signal handler must remove, or null. Set once the file
// exists, cleared once it is renamed or removed.
std::atomic<const char*> pendingTemporary{nullptr};

// Keeps to calls that POSIX allows in a signal handler. Restoring the default action and raising
// the signal again makes the process end by that signal, so its parent sees an interruption and
// not an ordinary exit.
void RemoveTemporaryAndDie(int signalNumber) {
    if (const char* path = pendingTemporary.load()) unlink(path);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

std::string Describe(const std::string& what, const std::string& name, int error) {
    return what + " '" + name + "': " + std::strerror(error);
}

// "out" gives ".", "/out" gives "/" and "a/b/out" gives "a/b", so that a temporary file can be
// made in the directory of its final name.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
// result is 0644.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Renames without replacing an existing file; false with errno EEXIST if there is one.
bool RenameWithoutReplacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // These three errors mean that the kernel or the file system does not know the flag, so
    // another way is tried. Any other error, EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // The file system cannot refuse by itself: a hard link can.
    if (link(from, to) == 0) {
        // Both names now lead to the same file; dropping the old one completes the rename.
        unlink(from);
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat existing;
    // lstat and not stat, so that a dangling link at the target counts as existing too.
    if (lstat(to, &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) sigaction(signalNumber, &action, nullptr);
}

// After a successful Commit temporary_ is empty and nothing is removed. Standard output is not
// owned and stays open.
OutputFile::~OutputFile() {
    RemoveTemporary();
    if (ownsDescriptor_ && descriptor_ >= 0) close(descriptor_);
}

void OutputFile::RemoveTemporary() {
    if (temporary_.empty()) return;
    // Removed first and forgotten second, so a signal in between only tries a name that is gone.
    // The pointer must be cleared before the string, because it points into the string's buffer.
    unlink(temporary_.c_str());
    pendingTemporary.store(nullptr);
    temporary_.clear();
}

Outcome OutputFile::Open(const std::string& path, bool force, const struct stat* input) {
    path_ = path;
    force_ = force;
    if (path == "-") {
        name_ = "standard output";
        descriptor_ = STDOUT_FILENO;
        return std::nullopt;
    }
    name_ = path;

    struct stat existing;
    if (stat(path.c_str(), &existing) == 0) {
        // Device and inode identify the file, so another spelling of the path, or a hard link to
        // the input, is caught as well. The test does not depend on `force`: overwriting the input
        // is refused even with -f.
        if (input != nullptr && existing.st_dev == input->st_dev && existing.st_ino == input->st_ino)
            return Failure{ExitStatus::usageError, "'" + path + "' is both the input and the output"};
        if (S_ISDIR(existing.st_mode)) return Failure{ExitStatus::usageError, "'" + path + "' is a directory"};
        if (!S_ISREG(existing.st_mode)) {
            // A device or a pipe: written in place, nothing is replaced.
            descriptor_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (descriptor_ < 0) return Failure{ExitStatus::ioError, Describe("cannot open", path, errno)};
            ownsDescriptor_ = true;
            return std::nullopt;
        }
        if (!force) return Failure{ExitStatus::usageError, "'" + path + "' exists; use -f to overwrite it"};
    } else if (lstat(path.c_str(), &existing) == 0 && !force) {
        return Failure{ExitStatus::usageError, "'" + path + "' exists (a dangling link); use -f to overwrite it"};
    }

    // For "dir/out" the pattern is "dir/.out.qarn-XXXXXX", whose X's mkostemp replaces in place.
    // The same directory normally means the same file system, which rename needs.
    std::string temporary = DirectoryOf(path) + "/." + BaseNameOf(path) + ".qarn-XXXXXX";
    descriptor_ = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor_ < 0)
        return Failure{ExitStatus::ioError, Describe("cannot create a file beside", path, errno)};
    ownsDescriptor_ = true;
    temporary_ = std::move(temporary);
    // Taken from the member after the move, not from the local string. temporary_ must not change
    // while the handler can see this pointer.
    pendingTemporary.store(temporary_.c_str());
    // mkostemp creates the file for its owner alone (0600); this gives it the mode an ordinary new
    // file would have.
    if (fchmod(descriptor_, NewFileMode()) != 0) return Failure{ExitStatus::ioError, Describe("cannot set the mode of", path, errno)};
    return std::nullopt;
}

// Without a temporary file there is nothing to rename: standard output and special files were
// written in place.
Outcome OutputFile::Commit() {
    if (temporary_.empty()) return std::nullopt;
    const int closed = close(descriptor_);
    // Cleared even when close fails, so that the destructor does not close the same number again.
    // temporary_ stays set on a failure, and the destructor then removes the file.
    ownsDescriptor_ = false;
    if (closed != 0) return Failure{ExitStatus::ioError, Describe("cannot write", path_, errno)};

    const bool renamed = force_ ? rename(temporary_.c_str(), path_.c_str()) == 0
                                : RenameWithoutReplacing(temporary_.c_str(), path_.c_str());
    if (!renamed) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        if (error == EEXIST)
            return Failure{ExitStatus::usageError, "'" + path_ + "' appeared meanwhile; use -f to overwrite it"};
        return Failure{ExitStatus::ioError, Describe("cannot rename the output to", path_, error)};
    }
    // Renamed first, forgotten second: a signal in between only fails to remove a name that is gone.
    pendingTemporary.store(nullptr);
    temporary_.clear();
    return std::nullopt;
}

}  // namespace qarn::tool
