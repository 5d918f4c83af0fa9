// SPDX-License-Identifier: MIT
// What the tools need from the system and what differs between systems:
// files, their attributes, renames, the cleanup when a run is interrupted, the
// standard streams and terminals. One file implements it per platform
// (platform_posix.cpp, platform_windows.cpp); the rest of qarn and qarn-gif is shared.
//
// Paths are UTF-8 everywhere in the tools; the Windows side converts them to
// the wide-character file interfaces. Failures return the system's error
// number (errno, GetLastError), 0 meaning success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qarn::tool::platform {

// A file descriptor on POSIX, a HANDLE on Windows.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

struct FileInfo {
    bool regular = false;
    bool directory = false;
    // Set only by QueryPath with `link`, which describes a link itself.
    bool symbolicLink = false;
    // What a file that is not regular is, for messages: "a FIFO", "a socket", ...
    const char* kind = "";
    // The file's names in the file system: hard links, this one included.
    std::uint64_t links = 1;
    std::uint64_t size = 0;
    // rwx bits for user, group and others. Windows knows only read-only:
    // 0444 for a read-only file, 0666 otherwise.
    std::uint32_t permissions = 0;
    // The last modification, in the platform's own unit; only SetModified reads it.
    std::int64_t modified = 0;
    // Two paths name the same file when both parts are equal.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

inline bool SameFile(const FileInfo& a, const FileInfo& b) {
    return a.volume == b.volume && a.index == b.index;
}

// Puts the standard streams in binary mode (no newline translation, for
// messages and help too) and returns the program's arguments after its name,
// as UTF-8.
std::vector<std::string> StartUp(int argc, char** argv);

enum class Stream { input, output, error };
// The standard stream's file.
NativeFile Standard(Stream stream);
bool IsTerminal(Stream stream);
// True when standard error is a terminal that can show the progress line
// (redrawn after a carriage return, erased with ESC [ K).
bool PrepareProgressLine();
// Writes a message to standard error as it stands (UTF-8), unbuffered.
void WriteError(const std::string& text);

std::string DescribeError(int error);
bool IsNotFound(int error);
bool IsAlreadyExists(int error);
bool IsPathSeparator(char c);

// Opens an input without waiting for a writer (a FIFO) and without taking a
// terminal as the controlling one. Unless `followLinks`, a symbolic link is
// not opened: the error is then one IsSymbolicLink tells.
int OpenForReading(const std::string& path, bool followLinks, NativeFile& file);
bool IsSymbolicLink(int error);
// A file that already exists and is not a regular file (a device, a pipe), written in place.
int OpenExistingForWriting(const std::string& path, NativeFile& file);
// Creates `path`, which must not exist yet, with `permissions` from the first
// moment (the umask may narrow them; SetPermissions then widens them back).
int CreateNewFile(const std::string& path, std::uint32_t permissions, NativeFile& file);
int Close(NativeFile file);

// Bytes read, 0 at the end of the input, -1 on failure with `error` set.
std::int64_t Read(NativeFile file, void* buffer, std::size_t size, int& error);
int WriteAll(NativeFile file, const void* bytes, std::size_t length);

int QueryFile(NativeFile file, FileInfo& info);
// Follows symbolic links unless `link`: then describes a link itself.
int QueryPath(const std::string& path, FileInfo& info, bool link = false);
// The permissions a new file gets (0666 less the umask on POSIX).
std::uint32_t NewFilePermissions();
int SetPermissions(NativeFile file, std::uint32_t permissions);
// Sets the file's modification time to that of `from` (and its access time to now).
int SetModified(NativeFile file, const FileInfo& from);

int RenameReplacing(const std::string& from, const std::string& to);
// Fails with an "already exists" error rather than replace a file at `to`.
int RenameWithoutReplacing(const std::string& from, const std::string& to);
int Remove(const std::string& path);

// The file to delete if the process is interrupted (Ctrl-C, SIGTERM, ...)
// before it is renamed; nullptr when there is none. The string must outlive
// the registration. The first call installs the handler.
void RemoveWhenInterrupted(const std::string* temporary);

// A number that differs between runs and processes, for temporary names.
std::uint64_t UniqueSeed();

}  // namespace qarn::tool::platform
