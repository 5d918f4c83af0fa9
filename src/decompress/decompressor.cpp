// SPDX-License-Identifier: MIT
// QarnDecompressEx: the decoder.
//
// Each code stands for a string: a root for one byte, a string code for an
// earlier string plus one byte. The decoder adds one entry per data code after
// the first of a generation (the previous code's string plus the first byte of
// the current one), and so reaches each width switch at the same code as the
// encoder.
//
// Why it is fast: every entry knows its string's length and where a copy of it
// stands. The string of a new entry is the previous code's string followed by
// the first byte of the next one, and both were just written side by side in
// the output block, so most strings are copied in 16-byte steps from earlier
// output straight to their place; roots are copied from a row of the 256 byte
// values kept in front of the block, so a root and a string take the same few
// instructions and the same branch. A long run costs a memcpy per code. Only
// strings whose copy has left the block (it was handed to the writer since)
// are walked backwards through their prefixes, and only a string that does not
// fit in the room left goes through the StringStack, to be handed over in
// pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../interface/storage.h"
#include "../interface/stream_arguments.h"
#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "../lzw/compiler.h"
#include "bit_reader.h"
#include "qarn.h"
#include "string_stack.h"

namespace qarn::detail {
namespace {

// Spare bytes past the window, so that strings may be copied in 16-byte steps.
constexpr std::size_t kOutputSpare = 16;

// The output goes to a window of whole blocks, at least kMinimumWindow bytes,
// each block handed over the moment it is complete. Strings stay in the window
// after their block has gone, and can be copied from there; with tiny blocks
// they would otherwise be walked byte by byte.
constexpr std::size_t kMinimumWindow = 16 * 1024;
std::size_t WindowSize(std::size_t blockSize) {
    if (blockSize >= kMinimumWindow) return blockSize;
    return blockSize * ((kMinimumWindow + blockSize - 1) / blockSize);
}

// Copies `length` bytes (at least 1) forward in 16-byte steps. May read and
// write up to 15 bytes past either end; `source` must lie at least `length`
// bytes before `destination`, so every byte that counts is read before
// anything overwrites it.
QARN_FORCE_INLINE void CopyString(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) {
    std::uint8_t step[16];
    std::memcpy(step, source, 16);
    std::memcpy(destination, step, 16);
    for (std::size_t done = 16; done < length; done += 16) {
        std::memcpy(step, source + done, 16);
        std::memcpy(destination + done, step, 16);
    }
}

// Writes the `length` bytes of the string of `code` to `destination`: copied
// when a copy of it stands at `origin`, else walked backwards from its last byte.
QARN_NO_INLINE void BuildString(const CodeTable& table, const std::uint8_t* block, std::uint32_t code,
                                std::int32_t origin, std::size_t length, std::uint8_t* destination) {
    if (origin != kNoOrigin) {
        CopyString(destination, block + origin, length);
        return;
    }
    std::uint8_t* byte = destination + length;
    for (;;) {
        const CodeTableEntry entry = table.entries[code];
        *--byte = entry.Suffix();
        if (byte == destination) return;
        code = entry.Prefix();
    }
}

// The first byte of the string of `code`, from the nearest copy along its
// prefixes; a root always has one.
std::uint8_t FirstByteOf(const CodeTable& table, const std::uint8_t* block, std::uint32_t code) {
    for (;;) {
        const CodeTableEntry entry = table.entries[code];
        if (entry.Origin() != kNoOrigin) return block[entry.Origin()];
        code = entry.Prefix();
    }
}

// The next free code at which the width grows, or, at 12 bits, the table fills.
std::uint32_t NextWidthEvent(unsigned codeWidth) {
    return codeWidth < kMaxCodeWidth ? 1u << codeWidth : kTableSize;
}
constexpr std::uint32_t kNoMoreEvents = 0x10000;

bool HandOver(const QarnIo& io, const std::uint8_t* block, std::size_t length) {
    return io.write(std::int32_t(length), block, io.context) == QarnWriteAccepted;
}

// What the decoder tracks to know which copies the reuse of its window takes away.
struct WindowCopies {
    std::uint32_t relocatedSince;  // entries [relocatedSince, addedSince) point into the history
    std::uint32_t addedSince;      // entries from here on point into the window, or nowhere

    void StartGeneration(std::uint32_t firstCode) { relocatedSince = addedSince = firstCode; }

    // Where a copy at `origin` in the window of `windowSize` bytes stands once
    // the window starts over: in the history, or nowhere.
    static std::int32_t Relocated(std::int32_t origin, std::size_t windowSize) {
        if (origin != kNoOrigin && std::int64_t(origin) >= std::int64_t(windowSize) - kHistoryLength)
            return std::int32_t(std::int64_t(origin) - std::int64_t(windowSize));
        return kNoOrigin;
    }
};

// The window starts over: its last bytes become the history, the entries
// pointing there move with them, and all others that pointed into the window
// or the old history lose their copy. Every entry is thus touched at most twice
// per addition.
void StartWindowOver(std::uint8_t* window, std::size_t windowSize, CodeTableEntry* entries,
                     WindowCopies& copies, std::uint32_t nextCode) {
    std::memcpy(window - kHistoryLength, window + windowSize - kHistoryLength, kHistoryLength);
    for (std::uint32_t code = copies.relocatedSince; code < copies.addedSince; ++code)
        entries[code].ClearOrigin();
    for (std::uint32_t code = copies.addedSince; code < nextCode; ++code)
        entries[code].SetOrigin(WindowCopies::Relocated(entries[code].Origin(), windowSize));
    copies.relocatedSince = copies.addedSince;
    copies.addedSince = nextCode;
}

// Where the output stands after DeliverBlocks.
struct Delivery {
    bool accepted;
    std::size_t at;          // 0 again when the window started over
    std::size_t blockEnd;    // where the block now being filled ends
    CodeTableEntry pending;  // its copy moved to the history, or gone, when the window started over
};

// Hands over every block that the output up to `at` completed, each the moment
// it is complete, and starts the window over at its end.
QARN_NO_INLINE Delivery DeliverBlocks(const QarnIo& io, std::uint8_t* window, std::size_t windowSize,
                                      std::size_t at, std::size_t blockEnd, CodeTableEntry pending,
                                      CodeTableEntry* entries, WindowCopies& copies, std::uint32_t nextCode) {
    const std::size_t blockSize = std::size_t(io.bufferSize);
    while (at >= blockEnd) {
        if (!HandOver(io, window + blockEnd - blockSize, blockSize)) return {false, at, blockEnd, pending};
        if (blockEnd == windowSize) {
            StartWindowOver(window, windowSize, entries, copies, nextCode);
            pending.SetOrigin(WindowCopies::Relocated(pending.Origin(), windowSize));
            at = 0;
            blockEnd = blockSize;
        } else {
            blockEnd += blockSize;
        }
    }
    return {true, at, blockEnd, pending};
}

// Decodes until the end code, the end of the input or a failure; returns the
// call's result. The output goes to the window at `block`: windowSize bytes of
// whole blocks, with the history and the row of the 256 byte values before it;
// offsets in it are what the entries' origins hold.
std::int32_t Decode(const QarnIo& io, int codeSize, CodeTable& table, StringStack& stack, std::uint8_t* block,
                    std::size_t windowSize) {
    BitReader reader(io);
    CodeTableEntry* const entries = table.entries;
    const std::uint32_t clearCode = ResetTable(&table);
    const std::uint32_t endCode = clearCode + 1;
    const std::uint32_t firstCode = clearCode + 2;
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize));
    const std::size_t blockSize = std::size_t(io.bufferSize);
    std::size_t blockEnd = blockSize;  // where the block now being filled ends in the window

    std::size_t at = 0;  // bytes in the block; below blockSize between codes
    WindowCopies copies{0, 0};
    unsigned codeWidth;
    std::uint32_t codeMask;
    std::uint32_t nextCode;
    // An addition writes entry nextCode and moves on by addStep: 1, or 0 once
    // the table is full, when additions go to the spare entry 4096 and are lost.
    std::uint32_t addStep;
    std::uint32_t widthEvent;  // see NextWidthEvent, or kNoMoreEvents once the table is full
    // The entry the next data code adds: the previous code's string, where it
    // stands in the block (or kNoOrigin), plus one byte, which the next code
    // supplies and WithSuffix sets.
    CodeTableEntry pending;
    std::uint32_t code;
    std::size_t length;
    std::uint8_t* string;  // where a string that takes the slow way is built

    // Adds pending with `suffix`, growing the width or filling the table on the way.
    auto add = [&](std::uint32_t suffix) QARN_FORCE_INLINE_LAMBDA {
        entries[nextCode] = pending.WithSuffix(suffix);
        nextCode += addStep;
        if (nextCode == widthEvent) [[unlikely]] {
            if (codeWidth < kMaxCodeWidth) {
                codeMask = CodeMaskTable[++codeWidth];
                widthEvent = NextWidthEvent(codeWidth);
            } else {
                addStep = 0;
                widthEvent = kNoMoreEvents;
            }
        }
    };

newGeneration:
    nextCode = firstCode;
    addStep = 1;
    copies.StartGeneration(firstCode);
    codeWidth = initialWidth;
    codeMask = CodeMaskTable[codeWidth];
    widthEvent = NextWidthEvent(codeWidth);
    // The first code of a generation adds nothing; any code but a root, a clear
    // code or the end code is above the next free code or equal to it with no
    // code before it.
    do {
        if (!reader.ReadCode(codeWidth, codeMask, code, nextCode, endCode)) goto finish;
    } while (code == clearCode);
    if (code == endCode) goto finish;
    if (code >= nextCode) return QarnCodecError;
    pending = entries[code].Extended(code, std::uint32_t(at));
    block[at++] = std::uint8_t(code);
    if (at >= blockEnd) {
        const Delivery delivery =
            DeliverBlocks(io, block, windowSize, at, blockEnd, pending, entries, copies, nextCode);
        if (!delivery.accepted) return QarnCodecError;
        at = delivery.at, blockEnd = delivery.blockEnd, pending = delivery.pending;
    }

    for (;;) {
        if (!reader.ReadCode(codeWidth, codeMask, code, nextCode, endCode)) goto finish;
        if (code >= nextCode) [[unlikely]]
            goto aboveTheTable;
        {
            const CodeTableEntry entry = entries[code];
            length = entry.Length();
            const std::int32_t origin = entry.Origin();
            if ((at + length > windowSize) | (std::int64_t(origin) + std::int64_t(length) > std::int64_t(at)))
                [[unlikely]]
                goto slowString;
            CopyString(block + at, block + origin, length);
            add(block[origin]);
            pending = entry.Extended(code, std::uint32_t(at));
        }
    placedInTheBlock:
        at += length;
        if (at < blockEnd) [[likely]]
            continue;
        {
            const Delivery delivery =
                DeliverBlocks(io, block, windowSize, at, blockEnd, pending, entries, copies, nextCode);
            if (!delivery.accepted) return QarnCodecError;
            at = delivery.at, blockEnd = delivery.blockEnd, pending = delivery.pending;
        }
        continue;

    aboveTheTable:
        if (code != nextCode) {
            // An end code written one bit narrower than it is read here, with a
            // 1 in the bit it lacks.
            if (nextCode == 1u << (codeWidth - 1) && code == endCode + nextCode) goto finish;
            return QarnCodecError;
        }
        // The string this very code defines: the previous one plus its own
        // first byte. Added first, it is built like any other, and its last
        // byte, which lay just past the copy's source, is set afterwards.
        {
            const std::uint8_t firstByte = pending.Origin() != kNoOrigin
                                               ? block[pending.Origin()]
                                               : FirstByteOf(table, block, pending.Prefix());
            add(firstByte);
            length = pending.Length();
            string = length <= windowSize - at
                         ? block + at
                         : stack.Storage() + (stack.top = std::uint16_t(stack.capacity - length));
            BuildString(table, block, code, pending.Origin(), length, string);
            string[length - 1] = firstByte;
        }
        goto built;

    slowString:
        if (code == clearCode) goto newGeneration;
        if (code == endCode) goto finish;
        // No copy in the window, or no room left for the string there.
        string = length <= windowSize - at
                     ? block + at
                     : stack.Storage() + (stack.top = std::uint16_t(stack.capacity - length));
        BuildString(table, block, code, entries[code].Origin(), length, string);
        add(string[0]);

    built:
        pending = entries[code].Extended(code, std::uint32_t(at));
        if (string == block + at) goto placedInTheBlock;
        // It runs past the window's end: copied in two pieces, the blocks handed
        // over as they fill. The window is longer than any string, so the string
        // ends up whole across the history and the window's start.
        do {
            const std::size_t piece = std::min(length, windowSize - at);
            std::memcpy(block + at, string, piece);
            at += piece;
            string += piece;
            length -= piece;
            if (at >= blockEnd) {
                const Delivery delivery =
                    DeliverBlocks(io, block, windowSize, at, blockEnd, pending, entries, copies, nextCode);
                if (!delivery.accepted) return QarnCodecError;
                at = delivery.at, blockEnd = delivery.blockEnd, pending = delivery.pending;
            }
        } while (length != 0);
        stack.top = stack.capacity;
    }

finish:
    // The block being filled, if it holds anything.
    if (at > blockEnd - blockSize && !HandOver(io, block + blockEnd - blockSize, at - (blockEnd - blockSize)))
        return QarnCodecError;
    return QarnOk;
}

}  // namespace
}  // namespace qarn::detail

extern "C" QARN_API int32_t QARN_CALL QarnDecompressEx(const QarnIo* io, const QarnParams* params) {
    using namespace qarn::detail;
    if (!AreUsableStreamArguments(io, params)) return QarnInvalidArgument;
    const int codeSize = std::uint8_t(params->codeSize);
    if (!IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    const QarnIo ioCopy = *io;

    StringStack* stack = nullptr;
    std::uint8_t* storage = nullptr;  // the row of byte values, the history, then the window
    CodeTable* table = nullptr;
    std::int32_t result = QarnNoMemory;
    const std::size_t windowSize = WindowSize(std::size_t(ioCopy.bufferSize));
    if (CreateStringStack(&stack, kStringStackCapacity) &&
        (storage = static_cast<std::uint8_t*>(
             AcquireStorage(std::size_t(-kRootRowOffset) + windowSize + kOutputSpare))) != nullptr &&
        CreateTable(&table, codeSize, /*withBuckets=*/false)) {
        for (int value = 0; value < kRootRowLength; ++value) storage[value] = std::uint8_t(value);
        result = Decode(ioCopy, codeSize, *table, *stack, storage - kRootRowOffset, windowSize);
    }

    ReleaseTable(table);
    ReleaseStringStack(stack);
    ReleaseStorage(storage);
    return result;
}
