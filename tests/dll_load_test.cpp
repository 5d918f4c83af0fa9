// SPDX-License-Identifier: MIT
// QarnLib.dll as an application meets it: loaded at run time, its functions
// found by their plain names, called with cdecl callbacks, its working storage
// taken from KERNEL32.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "qarn.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The DLL as a client in any language sees it: cdecl functions and callbacks.
using MemoryCall = std::int32_t(__cdecl*)(std::int32_t, const std::uint8_t*, const QarnParams*,
                                          const std::int32_t*, std::uint8_t*);
using StreamingCall = std::int32_t(__cdecl*)(const QarnIo*, const QarnParams*);
static_assert(std::is_same_v<decltype(&QarnCompress), MemoryCall>);
static_assert(std::is_same_v<decltype(&QarnDecompress), MemoryCall>);
static_assert(std::is_same_v<decltype(&QarnCompressEx), StreamingCall>);
static_assert(std::is_same_v<decltype(&QarnDecompressEx), StreamingCall>);
static_assert(
    std::is_same_v<QarnReadProc, std::int32_t(__cdecl*)(std::int32_t*, const std::uint8_t**, void*)>);
static_assert(
    std::is_same_v<QarnWriteProc, std::int32_t(__cdecl*)(std::int32_t, const std::uint8_t*, void*)>);

const char kText[] = "TOBEORNOTTOBEORTOBEORNOT";
const Bytes kTextStream = {0x00, 0xa9, 0x3c, 0x11, 0x52, 0xe4, 0x89, 0x14, 0x27, 0x4f, 0xa8,
                           0x08, 0x24, 0x68, 0x70, 0x61, 0xc1, 0x83, 0x09, 0x03, 0x02};

Bytes TextBytes() { return Bytes(kText, kText + std::strlen(kText)); }

struct Library {
    HMODULE module = LoadLibraryA("QarnLib.dll");
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() {
        if (module != nullptr) FreeLibrary(module);
    }
    template <class Function>
    Function Find(const char* name) const {
        // void (*)() converts to and from any function pointer without a warning.
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }
    MemoryCall compress = Find<MemoryCall>("QarnCompress");
    MemoryCall decompress = Find<MemoryCall>("QarnDecompress");
    StreamingCall compressEx = Find<StreamingCall>("QarnCompressEx");
    StreamingCall decompressEx = Find<StreamingCall>("QarnDecompressEx");
};

// Reads `input` in chunks of `chunkSize` bytes and collects the blocks written.
struct Pipe {
    Pipe(const Bytes& in, std::size_t chunk) : input(&in), chunkSize(chunk) {}
    const Bytes* input;
    std::size_t chunkSize;
    std::size_t position = 0;
    Bytes output;
    int calls = 0;

    static std::int32_t QARN_CALL Read(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                       void* context) {
        auto* pipe = static_cast<Pipe*>(context);
        ++pipe->calls;
        if (pipe->position == pipe->input->size()) return 2;
        const std::size_t length = std::min(pipe->chunkSize, pipe->input->size() - pipe->position);
        *chunkLength = std::int32_t(length);
        *chunkData = pipe->input->data() + pipe->position;
        pipe->position += length;
        return 1;
    }
    static std::int32_t QARN_CALL Write(std::int32_t length, const std::uint8_t* data, void* context) {
        auto* pipe = static_cast<Pipe*>(context);
        ++pipe->calls;
        pipe->output.insert(pipe->output.end(), data, data + length);
        return 1;
    }
    QarnIo Io(std::int32_t bufferSize) { return QarnIo{sizeof(QarnIo), Read, Write, this, bufferSize}; }
};

// Dirties freed KERNEL32 blocks of the sizes the library asks for, so that a
// block handed out again without GMEM_ZEROINIT would corrupt the stream.
void DirtyTheHeap(std::int32_t bufferSize) {
    std::vector<HGLOBAL> blocks;
    for (std::size_t size : {std::size_t(bufferSize) + 8, std::size_t(bufferSize) + 16, std::size_t(32),
                             std::size_t(64), std::size_t(4096), std::size_t(32768), std::size_t(49152)}) {
        for (int copy = 0; copy < 4; ++copy) {
            HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
            ASSERT_NE(block, nullptr);
            std::memset(block, 0xFF, size);
            blocks.push_back(block);
        }
    }
    for (HGLOBAL block : blocks) GlobalFree(block);
}

class LoadedDll : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library.module, nullptr) << "LoadLibrary failed: " << GetLastError();
        ASSERT_NE(library.compress, nullptr);
        ASSERT_NE(library.decompress, nullptr);
        ASSERT_NE(library.compressEx, nullptr);
        ASSERT_NE(library.decompressEx, nullptr);
    }
    const Library library;
    const QarnParams params{0, 8};
    const Bytes text = TextBytes();
};

TEST_F(LoadedDll, ExportsTheFourFunctionsByTheirPlainNamesOnly) {
    for (const char* name : {"_QarnCompress", "QarnCompress@20", "_QarnCompressEx@8", "QarnDecompressEx@8",
                             "DllMain", "DllMain@12"})
        EXPECT_EQ(GetProcAddress(library.module, name), nullptr) << name;
}

TEST_F(LoadedDll, MemoryCallsRoundTripThroughZeroFilledStorage) {
    const std::int32_t capacity = 1000;
    Bytes stream(capacity, 0xEE);
    DirtyTheHeap(capacity);
    ASSERT_EQ(library.compress(std::int32_t(text.size()), text.data(), &params, &capacity, stream.data()),
              QarnOk);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 21), kTextStream);
    EXPECT_EQ(stream[21], 0xEE);

    Bytes decoded(capacity, 0xEE);
    DirtyTheHeap(capacity);
    ASSERT_EQ(library.decompress(capacity, stream.data(), &params, &capacity, decoded.data()), QarnOk);
    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 24), text);
    EXPECT_EQ(decoded[24], 0xEE);
}

TEST_F(LoadedDll, StreamingCallsTakeCdeclCallbacks) {
    // One callback call per byte: a callee-cleans convention on either side
    // would wreck the stack long before the end.
    Pipe compressing(text, 1);
    QarnIo io = compressing.Io(1);
    DirtyTheHeap(1);
    ASSERT_EQ(library.compressEx(&io, &params), QarnOk);
    EXPECT_EQ(compressing.output, kTextStream);

    Pipe decompressing(compressing.output, 1);
    io = decompressing.Io(5);
    ASSERT_EQ(library.decompressEx(&io, &params), QarnOk);
    EXPECT_EQ(decompressing.output, text);
}

TEST_F(LoadedDll, BlockOf2GiBIsNoMemoryIn32BitProcessesAndServedIn64Bit) {
    // bufferSize 2^31 - 1 asks KERNEL32 for a block of just over 2 GiB.
    if (sizeof(void*) == 4) {
        // A 32-bit process without the large-address flag has 2 GiB of
        // address space in all, so the block cannot be had.
        for (StreamingCall call : {library.compressEx, library.decompressEx}) {
            Pipe pipe(text, 1);
            const QarnIo io = pipe.Io(INT32_MAX);
            EXPECT_EQ(call(&io, &params), QarnNoMemory);
            EXPECT_EQ(pipe.calls, 0);
        }
    } else {
        // A 64-bit process has it, and the size of the block is worked out
        // without overflow: each stream is one last block.
        Pipe compressing(text, 1);
        QarnIo io = compressing.Io(INT32_MAX);
        ASSERT_EQ(library.compressEx(&io, &params), QarnOk);
        EXPECT_EQ(compressing.output, kTextStream);
        EXPECT_EQ(compressing.calls, int(text.size()) + 2);

        Pipe decompressing(kTextStream, 1);
        io = decompressing.Io(INT32_MAX);
        ASSERT_EQ(library.decompressEx(&io, &params), QarnOk);
        EXPECT_EQ(decompressing.output, text);
    }
}

DWORD WINAPI CompressOnThisThread(LPVOID argument) {
    auto* library = static_cast<const Library*>(argument);
    const Bytes text = TextBytes();
    const QarnParams params{0, 8};
    const std::int32_t capacity = 64;
    Bytes stream(capacity);
    const std::int32_t result =
        library->compress(std::int32_t(text.size()), text.data(), &params, &capacity, stream.data());
    return result == QarnOk && Bytes(stream.begin(), stream.begin() + 21) == kTextStream ? 1 : 0;
}

TEST(Dll, LoadsAgainAfterUnloadingAndServesOtherThreads) {
    for (int round = 0; round < 2; ++round) {
        const Library library;
        ASSERT_NE(library.compress, nullptr) << "round " << round;
        // Thread start and end reach the entry point while the library is loaded.
        HANDLE thread =
            CreateThread(nullptr, 0, CompressOnThisThread, const_cast<Library*>(&library), 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        DWORD exitCode = 0;
        GetExitCodeThread(thread, &exitCode);
        CloseHandle(thread);
        EXPECT_EQ(exitCode, 1u) << "round " << round;
    }
    EXPECT_EQ(GetModuleHandleA("QarnLib.dll"), nullptr);
}

}  // namespace
