// SPDX-License-Identifier: MIT
// The qarn tool's system layer on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace qarn::tool::platform {
namespace {

// Narrows the wide NativeFile back to the int a system call takes; kNoFile stays -1, which the
// calls refuse with EBADF.
int Descriptor(NativeFile file) { return int(file); }

// The temporary file the signal handler removes, or null.
std::atomic<const char*> pendingTemporary{nullptr};

// Runs inside a signal handler, so it keeps to unlink, signal and raise, which are
// async-signal-safe. With the default action restored, the raised signal ends the process as that
// signal would, and the parent sees the true cause.
void RemoveTemporaryAndDie(int signalNumber) {
    if (const char* path = pendingTemporary.load()) unlink(path);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// The results are string literals, so FileInfo::kind stays valid however long the FileInfo is kept
// or copied.
const char* KindOf(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "of an unknown kind";
}

FileInfo InfoFrom(const struct stat& status) {
    FileInfo info;
    info.regular = S_ISREG(status.st_mode);
    info.directory = S_ISDIR(status.st_mode);
    info.symbolicLink = S_ISLNK(status.st_mode);
    info.kind = KindOf(status.st_mode);
    info.links = std::uint64_t(status.st_nlink);
    info.size = std::uint64_t(status.st_size);
    // Drops the file type and the setuid, setgid and sticky bits, so an output never inherits
    // them.
    info.permissions = std::uint32_t(status.st_mode & 0777);
    // Nanoseconds since 1970, negative before: half a second before 1970 is -1 s + 500000000 ns =
    // -500000000.
    info.modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    info.volume = std::uint64_t(status.st_dev);
    info.index = std::uint64_t(status.st_ino);
    return info;
}

// The call is made while the argument is evaluated, so errno is still its own when read here.
int ErrorOr(bool succeeded) { return succeeded ? 0 : errno; }

}  // namespace

std::vector<std::string> StartUp(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

NativeFile Standard(Stream stream) {
    switch (stream) {
        case Stream::input:
            return STDIN_FILENO;
        case Stream::output:
            return STDOUT_FILENO;
        case Stream::error:
            break;
    }
    return STDERR_FILENO;
}

bool IsTerminal(Stream stream) { return isatty(Descriptor(Standard(stream))) == 1; }

bool PrepareProgressLine() { return IsTerminal(Stream::error); }

void WriteError(const std::string& text) { WriteAll(STDERR_FILENO, text.data(), text.size()); }

std::string DescribeError(int error) { return std::strerror(error); }
bool IsNotFound(int error) { return error == ENOENT; }
bool IsAlreadyExists(int error) { return error == EEXIST; }
bool IsPathSeparator(char c) { return c == '/'; }

int OpenForReading(const std::string& path, bool followLinks, NativeFile& file) {
    // Non-blocking while it opens: a FIFO would wait for a writer.
    const int descriptor =
        open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    // A failed open gives -1, the value of kNoFile.
    file = descriptor;
    if (descriptor < 0) return errno;
    // Once open, the descriptor must block again, or Read would fail with EAGAIN on a pipe that
    // has no data yet.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Saved first, as close may change errno.
        const int error = errno;
        close(descriptor);
        file = kNoFile;
        return error;
    }
    return 0;
}

bool IsSymbolicLink(int error) { return error == ELOOP; }

// Without O_CREAT, a path that has vanished since it was queried is an error, not a new regular
// file.
int OpenExistingForWriting(const std::string& path, NativeFile& file) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    file = descriptor;
    return ErrorOr(descriptor >= 0);
}

// O_EXCL makes a taken name fail with EEXIST, on which CreateTemporaryBeside tries another. The
// descriptor is writable even when the permissions are 0444.
int CreateNewFile(const std::string& path, std::uint32_t permissions, NativeFile& file) {
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(permissions));
    file = descriptor;
    return ErrorOr(descriptor >= 0);
}

int Close(NativeFile file) { return ErrorOr(close(Descriptor(file)) == 0); }

std::int64_t Read(NativeFile file, void* buffer, std::size_t size, int& error) {
    ssize_t got;
    do {
        got = read(Descriptor(file), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
    return got;
}

// One write may take only part: of 10 bytes it may take 4, and the loop goes on with the other 6.
int WriteAll(NativeFile file, const void* bytes, std::size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t put = write(Descriptor(file), next, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        next += put;
        length -= std::size_t(put);
    }
    return 0;
}

int QueryFile(NativeFile file, FileInfo& info) {
    struct stat status;
    if (fstat(Descriptor(file), &status) != 0) return errno;
    info = InfoFrom(status);
    return 0;
}

// A dangling link fails with stat but not with lstat, which is how OutputFile::Open finds one.
int QueryPath(const std::string& path, FileInfo& info, bool link) {
    struct stat status;
    if ((link ? lstat(path.c_str(), &status) : stat(path.c_str(), &status)) != 0) return errno;
    info = InfoFrom(status);
    return 0;
}

// The mask can be read only by setting it, so it is 0 for a moment in the whole process; no other
// thread should create files meanwhile. A mask of 022 gives 0644.
std::uint32_t NewFilePermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return std::uint32_t(0666 & ~mask);
}

int SetPermissions(NativeFile file, std::uint32_t permissions) {
    // fchmod ignores the umask: a file asked for with 0664 but created as 0644 under 022 becomes
    // 0664 here.
    return ErrorOr(fchmod(Descriptor(file), mode_t(permissions)) == 0);
}

int SetModified(NativeFile file, const FileInfo& from) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    // Rounded down, so that a time before 1970 keeps nanoseconds from 0 to 999999999.
    std::int64_t seconds = from.modified / 1000000000;
    std::int64_t nanoseconds = from.modified % 1000000000;
    // Division truncates towards zero: -500000000 gives 0 s and -500000000 ns, corrected to -1 s
    // and 500000000 ns.
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        --seconds;
    }
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long(nanoseconds);
    return ErrorOr(futimens(Descriptor(file), times) == 0);
}

int RenameReplacing(const std::string& from, const std::string& to) {
    return ErrorOr(rename(from.c_str(), to.c_str()) == 0);
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These errors mean that the kernel or the file system lacks the flag; others, EEXIST among
    // them, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // The file system cannot refuse by itself: a hard link can.
    if (link(from.c_str(), to.c_str()) == 0) {
        // The file now has both names; dropping the old one completes the rename.
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat existing;
    // lstat, so that a dangling link at the target counts as existing too.
    if (lstat(to.c_str(), &existing) == 0) return EEXIST;
    return RenameReplacing(from, to);
}

int Remove(const std::string& path) { return ErrorOr(unlink(path.c_str()) == 0); }

// The handler gets the string's own characters, not a copy, so the string must not change while
// registered; OutputFile therefore passes nullptr before it clears the name.
void RemoveWhenInterrupted(const std::string* temporary) {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ})
            sigaction(signalNumber, &action, nullptr);
        return true;
    }();
    (void)installed;
    pendingTemporary.store(temporary ? temporary->c_str() : nullptr);
}

std::uint64_t UniqueSeed() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The nanoseconds stay below 2^30, so the seconds, shifted by 30, do not overlap them; the
    // process number sets apart runs started at the same instant.
    return std::uint64_t(now.tv_nsec) ^ (std::uint64_t(now.tv_sec) << 30) ^ (std::uint64_t(getpid()) << 40);
}

}  // namespace qarn::tool::platform
