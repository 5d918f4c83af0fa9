// SPDX-License-Identifier: MIT
// The qarn tool's system layer on Windows: the wide-character file interfaces
// (paths are UTF-8 inside the tool), handles read and written with ReadFile
// and WriteFile (binary, whatever the C runtime's text mode), a rename that
// replaces only when asked (MoveFileExW), and a console control handler that
// removes an unfinished output on Ctrl-C, Ctrl-Break or a closed console.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform.h"

namespace qarn::tool::platform {
namespace {

HANDLE Handle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
NativeFile Native(HANDLE handle) { return reinterpret_cast<NativeFile>(handle); }

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

int ErrorOr(bool succeeded) { return succeeded ? 0 : int(GetLastError()); }

std::int64_t Combined(DWORD high, DWORD low) { return std::int64_t((std::uint64_t(high) << 32) | low); }

// DeleteFileW refuses a read-only file, which POSIX unlink does not mind.
bool DeleteEvenIfReadOnly(const wchar_t* path) {
    if (DeleteFileW(path)) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path) != 0;
}

// The temporary file the console control handler removes, if any. The
// handler runs on a thread of its own, so the name is guarded by a lock.
SRWLOCK pendingLock = SRWLOCK_INIT;
std::wstring pendingTemporary;

BOOL WINAPI RemoveTemporaryOnControl(DWORD) {
    AcquireSRWLockExclusive(&pendingLock);
    // The file is still open; opened with FILE_SHARE_DELETE, it goes when the process ends.
    if (!pendingTemporary.empty()) DeleteEvenIfReadOnly(pendingTemporary.c_str());
    // Ended here, with the status Windows gives an interrupted program, which
    // not every default handler does (wine's exits with 0); nothing is left
    // to flush, so the exit handlers need not run.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

std::vector<std::string> StartUp(int, char**) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The wide command line: the narrow argv has lost what the ANSI code page cannot spell.
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int n = 1; words != nullptr && n < count; ++n)
        arguments.push_back(Utf8(words[n], int(wcslen(words[n]))));
    LocalFree(words);
    return arguments;
}

NativeFile Standard(Stream stream) {
    switch (stream) {
        case Stream::input:
            return Native(GetStdHandle(STD_INPUT_HANDLE));
        case Stream::output:
            return Native(GetStdHandle(STD_OUTPUT_HANDLE));
        case Stream::error:
            break;
    }
    return Native(GetStdHandle(STD_ERROR_HANDLE));
}

bool IsTerminal(Stream stream) {
    // NUL is a character device too, but no console.
    DWORD mode = 0;
    const HANDLE handle = Handle(Standard(stream));
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

bool PrepareProgressLine() {
    if (!IsTerminal(Stream::error)) return false;
    // The line is redrawn with a carriage return and erased with ESC [ K.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void WriteError(const std::string& text) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (IsTerminal(Stream::error)) {
        const std::wstring wide = Wide(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
    } else {
        WriteAll(Native(handle), text.data(), text.size());
    }
}

std::string DescribeError(int error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = Utf8(text, int(length));
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                                message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(error);
    return message;
}

bool IsNotFound(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
bool IsAlreadyExists(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }
bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
bool IsSymbolicLink(int) { return false; }

int OpenForReading(const std::string& path, bool, NativeFile& file) {
    // A link is followed here: the caller has looked at the path itself first
    // (QueryPath with `link`), and no error tells a link apart.
    // Backup semantics open a directory too, so that it is reported as one.
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    file = Native(handle);
    return ErrorOr(handle != INVALID_HANDLE_VALUE);
}

int OpenExistingForWriting(const std::string& path, NativeFile& file) {
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    file = Native(handle);
    return ErrorOr(handle != INVALID_HANDLE_VALUE);
}

int CreateNewFile(const std::string& path, std::uint32_t permissions, NativeFile& file) {
    // FILE_SHARE_DELETE lets the control handler remove the file while it is open.
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    file = Native(handle);
    if (handle == INVALID_HANDLE_VALUE) return int(GetLastError());
    return SetPermissions(file, permissions);
}

int Close(NativeFile file) { return ErrorOr(CloseHandle(Handle(file)) != 0); }

std::int64_t Read(NativeFile file, void* buffer, std::size_t size, int& error) {
    DWORD got = 0;
    const DWORD wanted = size > 0x40000000 ? DWORD(0x40000000) : DWORD(size);
    if (ReadFile(Handle(file), buffer, wanted, &got, nullptr)) return std::int64_t(got);
    const DWORD failure = GetLastError();
    // A pipe whose writer has gone has ended, as it has on POSIX.
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) return 0;
    error = int(failure);
    return -1;
}

int WriteAll(NativeFile file, const void* bytes, std::size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const DWORD wanted = length > 0x40000000 ? DWORD(0x40000000) : DWORD(length);
        DWORD put = 0;
        if (!WriteFile(Handle(file), next, wanted, &put, nullptr)) return int(GetLastError());
        next += put;
        length -= put;
    }
    return 0;
}

int QueryFile(NativeFile file, FileInfo& info) {
    info = FileInfo{};
    const HANDLE handle = Handle(file);
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_CHAR:
            info.kind = "a character device";  // a console, NUL
            return 0;
        case FILE_TYPE_PIPE:
            info.kind = "a pipe";
            return 0;
        default:
            info.kind = "of an unknown kind";
            return 0;
    }
    BY_HANDLE_FILE_INFORMATION status;
    if (!GetFileInformationByHandle(handle, &status)) return int(GetLastError());
    info.directory = (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !info.directory && (status.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    // Seen only where the handle was opened on the link itself (QueryPath with
    // `link`). Other reparse points (cloud placeholders, deduplicated files) are files.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    info.symbolicLink = (status.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
                        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
    info.kind = info.directory ? "a directory" : info.regular ? "" : "a device";
    info.links = status.nNumberOfLinks;
    info.size = std::uint64_t(Combined(status.nFileSizeHigh, status.nFileSizeLow));
    info.permissions = (status.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    info.modified = Combined(status.ftLastWriteTime.dwHighDateTime, status.ftLastWriteTime.dwLowDateTime);
    info.volume = status.dwVolumeSerialNumber;
    info.index = std::uint64_t(Combined(status.nFileIndexHigh, status.nFileIndexLow));
    return 0;
}

int QueryPath(const std::string& path, FileInfo& info, bool link) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return int(GetLastError());
    const int error = QueryFile(Native(handle), info);
    CloseHandle(handle);
    return error;
}

std::uint32_t NewFilePermissions() { return 0666; }

int SetPermissions(NativeFile file, std::uint32_t permissions) {
    // Only the read-only attribute has a meaning here; the handle stays writable.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &basic, sizeof basic))
        return int(GetLastError());
    const DWORD readOnly = (permissions & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
    basic.FileAttributes = (basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) | readOnly;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart =
        basic.ChangeTime.QuadPart = 0;  // 0: left as they are
    return ErrorOr(SetFileInformationByHandle(Handle(file), FileBasicInfo, &basic, sizeof basic) != 0);
}

int SetModified(NativeFile file, const FileInfo& from) {
    FILETIME modified;
    modified.dwLowDateTime = DWORD(std::uint64_t(from.modified) & 0xffffffffu);
    modified.dwHighDateTime = DWORD(std::uint64_t(from.modified) >> 32);
    return ErrorOr(SetFileTime(Handle(file), nullptr, nullptr, &modified) != 0);
}

int RenameReplacing(const std::string& from, const std::string& to) {
    const std::wstring source = Wide(from), target = Wide(to);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    const int error = int(GetLastError());
    // A read-only file is replaced on POSIX, and -f asked for it here.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        !SetFileAttributesW(target.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return error;
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    const int retried = int(GetLastError());
    SetFileAttributesW(target.c_str(), attributes);
    return retried;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    return ErrorOr(MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0) != 0);
}

int Remove(const std::string& path) { return ErrorOr(DeleteEvenIfReadOnly(Wide(path).c_str())); }

void RemoveWhenInterrupted(const std::string* temporary) {
    static const bool installed = SetConsoleCtrlHandler(RemoveTemporaryOnControl, TRUE) != 0;
    (void)installed;
    std::wstring path = temporary != nullptr ? Wide(*temporary) : std::wstring();
    AcquireSRWLockExclusive(&pendingLock);
    pendingTemporary.swap(path);
    ReleaseSRWLockExclusive(&pendingLock);
}

std::uint64_t UniqueSeed() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return std::uint64_t(counter.QuadPart) ^ (GetTickCount64() << 20) ^
           (std::uint64_t(GetCurrentProcessId()) << 40);
}

}  // namespace qarn::tool::platform
