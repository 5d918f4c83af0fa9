// SPDX-License-Identifier: MIT
#include "output_file.h"

namespace qarn::tool {
namespace {

using platform::FileInfo;

std::string Describe(const std::string& what, const std::string& name, int error) {
    return what + " '" + name + "': " + platform::DescribeError(error);
}

// The directory part with its last separator ("" for a bare name), and the rest.
std::size_t BaseNameStart(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !platform::IsPathSeparator(path[start - 1])) --start;
    return start;
}

// Creates .qarn-XXXXXXXXXX beside `path`, ten letters and digits (a 64-bit
// number's worth) that no other file there has. Its length does not depend on the output's name.
int CreateTemporaryBeside(const std::string& path, std::uint32_t permissions, std::string& temporary,
                          platform::NativeFile& file) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t base = BaseNameStart(path);
    std::uint64_t state = platform::UniqueSeed();
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // xorshift: cheap, and every attempt gets different letters
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::string suffix;
        for (std::uint64_t bits = state; suffix.size() < 10; bits /= 62) suffix += kLetters[bits % 62];
        temporary = path.substr(0, base) + ".qarn-" + suffix;
        error = platform::CreateNewFile(temporary, permissions, file);
        if (!platform::IsAlreadyExists(error)) break;
    }
    if (error != 0) temporary.clear();
    return error;
}

}  // namespace

OutputFile::~OutputFile() {
    RemoveTemporary();
    if (ownsFile_) platform::Close(file_);
}

void OutputFile::RemoveTemporary() {
    if (temporary_.empty()) return;
    if (ownsFile_) {
        platform::Close(file_);  // Windows removes no open file
        ownsFile_ = false;
    }
    platform::Remove(temporary_);
    platform::RemoveWhenInterrupted(nullptr);
    temporary_.clear();
}

Outcome OutputFile::Open(const std::string& path, bool force, const FileInfo* input,
                         bool keepInputAttributes) {
    path_ = path;
    force_ = force;
    if (path == "-") {
        name_ = "standard output";
        file_ = platform::Standard(platform::Stream::output);
        // qarn -c a >> a would read what it writes, for as long as the disk lasts.
        FileInfo target;
        if (input != nullptr && platform::QueryFile(file_, target) == 0 && target.regular &&
            platform::SameFile(target, *input))
            return Failure{ExitStatus::usageError, "standard output is the input file itself"};
        return std::nullopt;
    }
    name_ = path;

    FileInfo existing;
    if (platform::QueryPath(path, existing) == 0) {
        if (input != nullptr && platform::SameFile(existing, *input))
            return Failure{ExitStatus::usageError, "'" + path + "' is both the input and the output"};
        if (existing.directory) return Failure{ExitStatus::usageError, "'" + path + "' is a directory"};
        if (!existing.regular) {
            // A device or a pipe: written in place, nothing is replaced.
            if (const int error = platform::OpenExistingForWriting(path, file_))
                return Failure{ExitStatus::ioError, Describe("cannot open", path, error)};
            ownsFile_ = true;
            return std::nullopt;
        }
        if (!force) return Failure{ExitStatus::usageError, "'" + path + "' exists; use -f to overwrite it"};
    } else if (platform::QueryPath(path, existing, true) == 0 && !force) {
        return Failure{ExitStatus::usageError,
                       "'" + path + "' exists (a dangling link); use -f to overwrite it"};
    }

    const bool keeps = input != nullptr && keepInputAttributes;
    const std::uint32_t permissions = keeps ? input->permissions : platform::NewFilePermissions();
    std::string temporary;
    if (const int error = CreateTemporaryBeside(path, permissions, temporary, file_))
        return Failure{ExitStatus::ioError, Describe("cannot create a file beside", path, error)};
    ownsFile_ = true;
    temporary_ = std::move(temporary);
    platform::RemoveWhenInterrupted(&temporary_);
    // The umask may have narrowed the bits at creation; never more than the input's.
    if (const int error = platform::SetPermissions(file_, permissions))
        return Failure{ExitStatus::ioError, Describe("cannot set the permissions of", path, error)};
    if (keeps) {
        keepsTime_ = true;
        input_ = *input;
    }
    return std::nullopt;
}

Outcome OutputFile::Commit() {
    if (temporary_.empty()) return std::nullopt;
    if (keepsTime_) {
        if (const int error = platform::SetModified(file_, input_))
            return Failure{ExitStatus::ioError,
                           Describe("cannot set the modification time of", path_, error)};
    }
    const int closed = platform::Close(file_);
    ownsFile_ = false;
    if (closed != 0) return Failure{ExitStatus::ioError, Describe("cannot write", path_, closed)};

    const int error = force_ ? platform::RenameReplacing(temporary_, path_)
                             : platform::RenameWithoutReplacing(temporary_, path_);
    if (error != 0) {
        if (platform::IsAlreadyExists(error))
            return Failure{ExitStatus::usageError,
                           "'" + path_ + "' appeared meanwhile; use -f to overwrite it"};
        return Failure{ExitStatus::ioError, Describe("cannot rename the output to", path_, error)};
    }
    // Renamed first, forgotten second: an interruption in between only fails to remove a name that is gone.
    platform::RemoveWhenInterrupted(nullptr);
    temporary_.clear();
    return std::nullopt;
}

}  // namespace qarn::tool
