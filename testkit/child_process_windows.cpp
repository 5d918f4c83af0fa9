// SPDX-License-Identifier: MIT
// child_process.h on Windows: CreateProcessW with the standard streams given
// as inheritable duplicates of the C runtime's descriptors. The child shares
// the test's console, if it has one.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <algorithm>
#include <stdexcept>

#include "child_process.h"

namespace qarn::test {
namespace {

// Converts in two passes, the first only measuring. The length is passed explicitly, so no
// terminator is counted; empty text returns early because MultiByteToWideChar rejects a length of
// 0.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

// One argument as CommandLineToArgvW and the C runtime split it again.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument must still be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote: there each is doubled and one more
        // escapes the quote itself. One backslash and a quote become 2 * 1 + 1 = 3 backslashes and
        // the quote; before any other character the run is copied as it is.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    // The closing quote follows, so a trailing run is doubled to keep it from escaping that quote:
    // an argument ending in one backslash ends in two.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// An inheritable handle for the child's stream; -1 stands for NUL.
HANDLE InheritableStream(int descriptor) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (descriptor < 0)
        return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, nullptr);
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE self = GetCurrentProcess();
    // The copy is inheritable even where the original is not, as with the pipes made here, so the
    // child gets the stream but not the test's own descriptor.
    DuplicateHandle(self, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), self, &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

}  // namespace

Pipe::Pipe() {
    int ends[2];
    // Binary mode keeps the C runtime from translating line ends, so bytes pass unchanged. The
    // ends are not inherited, and the child sees only the duplicates made for it.
    if (_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("_pipe failed");
    read = ends[0];
    write = ends[1];
}

Pipe::~Pipe() {
    CloseRead();
    CloseWrite();
}

void Pipe::CloseRead() {
    if (read >= 0) _close(read);
    read = -1;
}

void Pipe::CloseWrite() {
    if (write >= 0) _close(write);
    write = -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& directory, int input,
                           int output, int error) {
    std::wstring line;
    // An empty word is quoted to two characters, so `line` is empty only before the first word.
    for (const std::string& word : command) line += (line.empty() ? L"" : L" ") + Quoted(Wide(word));
    const HANDLE streams[3] = {InheritableStream(input), InheritableStream(output), InheritableStream(error)};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    PROCESS_INFORMATION process{};
    const std::wstring program = Wide(command[0]);
    const std::wstring where = Wide(directory);
    // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
    // must be on for the three streams to reach the child.
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        where.c_str(), &startup, &process);
    // The child has its own copies by now. A write end left open here would keep a reader of the
    // child's output from ever seeing its end.
    for (const HANDLE stream : streams) CloseHandle(stream);
    if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    pid_ = pid_t(process.dwProcessId);
}

ChildProcess::~ChildProcess() {
    if (process_ == nullptr) return;
    if (!reaped_) {
        TerminateProcess(process_, 1);
        // TerminateProcess only starts the ending, so the wait makes sure that the process is gone
        // when the destructor returns.
        WaitForSingleObject(process_, INFINITE);
    }
    CloseHandle(process_);
}

ProcessEnd ChildProcess::Wait() {
    ProcessEnd end;
    WaitForSingleObject(process_, INFINITE);
    // The handle stays open for the exit code and memory queries below, and the destructor closes
    // it.
    reaped_ = true;
    DWORD code = 0;
    if (GetExitCodeProcess(process_, &code)) end.status = int(code);
    PROCESS_MEMORY_COUNTERS memory{};
    if (K32GetProcessMemoryInfo(process_, &memory, sizeof memory))
        end.peakResidentKiB = long(memory.PeakWorkingSetSize / 1024);
    return end;
}

std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[65536];
    for (int got; (got = _read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    return text;
}

bool WriteAll(int descriptor, const void* bytes, std::size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        // _write returns an int, so pieces of at most 1 MiB keep the count within its range.
        const int put = _write(descriptor, next, unsigned(std::min<std::size_t>(length, 1 << 20)));
        if (put <= 0) return false;
        next += put;
        length -= std::size_t(put);
    }
    return true;
}

}  // namespace qarn::test
