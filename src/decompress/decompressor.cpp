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
#include "bit_reader.h"
#include "qarn.h"
#include "string_stack.h"

namespace qarn::detail {
namespace {

// Spare bytes past the output block, so that strings may be copied in 16-byte steps.
constexpr std::size_t kOutputSpare = 16;

// Copies `length` bytes (at least 1) forward in 16-byte steps. May read and
// write up to 15 bytes past either end; `source` must lie at least `length`
// bytes before `destination`, so every byte that counts is read before
// anything overwrites it.
[[gnu::always_inline]] inline void CopyString(std::uint8_t* destination, const std::uint8_t* source,
                                              std::size_t length) {
    std::uint8_t step[16];
    std::memcpy(step, source, 16);
    std::memcpy(destination, step, 16);
    for (std::size_t done = 16; done < length; done += 16) [[unlikely]] {
        std::memcpy(step, source + done, 16);
        std::memcpy(destination + done, step, 16);
    }
}

// Writes the `length` bytes of the string of `code` to `destination`: copied
// when a copy of it stands at `origin`, else walked backwards from its last byte.
[[gnu::noinline]] void BuildString(const CodeTable& table, const std::uint8_t* block, std::uint32_t code,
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
std::uint32_t NextWidthEvent(unsigned codeWidth) { return codeWidth < kMaxCodeWidth ? 1u << codeWidth : kTableSize; }
constexpr std::uint32_t kNoMoreEvents = 0x10000;

bool HandOver(const QarnIo& io, const std::uint8_t* block, std::size_t length) {
    return io.write(std::int32_t(length), block, io.context) == 1;
}

// What the decoder tracks to know which copies a hand-over takes away.
struct HandOvers {
    bool keepHistory;              // blocks of at least kHistoryLength bytes keep their tail
    std::uint32_t relocatedSince;  // entries [relocatedSince, addedSince) point into the history
    std::uint32_t addedSince;      // entries from here on point into the block, or nowhere

    void StartGeneration(std::uint32_t firstCode) { relocatedSince = addedSince = firstCode; }

    // Where a copy at `origin` in the handed-over block of `blockSize` bytes stands now.
    std::int32_t Relocated(std::int32_t origin, std::size_t blockSize) const {
        if (keepHistory && origin != kNoOrigin && std::int64_t(origin) >= std::int64_t(blockSize) - kHistoryLength)
            return std::int32_t(std::int64_t(origin) - std::int64_t(blockSize));
        return kNoOrigin;
    }
};

// Hands the full block over. Its last bytes become the history; the entries
// pointing there move with them, and all others that pointed into the block or
// the old history lose their copy. Every entry is thus touched at most twice
// per addition.
[[gnu::noinline]] bool HandOverFullBlock(const QarnIo& io, std::uint8_t* block, CodeTableEntry* entries,
                                         HandOvers& handOvers, std::uint32_t nextCode) {
    const std::size_t blockSize = std::size_t(io.bufferSize);
    if (!HandOver(io, block, blockSize)) return false;
    if (handOvers.keepHistory)
        std::memcpy(block - kHistoryLength, block + blockSize - kHistoryLength, kHistoryLength);
    for (std::uint32_t code = handOvers.relocatedSince; code < handOvers.addedSince; ++code)
        entries[code].ClearOrigin();
    for (std::uint32_t code = handOvers.addedSince; code < nextCode; ++code)
        entries[code].SetOrigin(handOvers.Relocated(entries[code].Origin(), blockSize));
    handOvers.relocatedSince = handOvers.addedSince;
    handOvers.addedSince = nextCode;
    return true;
}

// Decodes until the end code, the end of the input or a failure; returns the
// call's result. `block` is the output block, with the history and the row of
// the 256 byte values before it.
std::int32_t Decode(const QarnIo& io, int codeSize, CodeTable& table, StringStack& stack, std::uint8_t* block) {
    BitReader reader(io);
    CodeTableEntry* const entries = table.entries;
    const std::uint32_t clearCode = ResetTable(&table);
    const std::uint32_t endCode = clearCode + 1;
    const std::uint32_t firstCode = clearCode + 2;
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize));
    const std::size_t blockSize = std::size_t(io.bufferSize);

    std::size_t at = 0;  // bytes in the block; below blockSize between codes
    HandOvers handOvers{blockSize >= std::size_t(kHistoryLength), 0, 0};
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
    auto add = [&](std::uint32_t suffix) __attribute__((always_inline)) {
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
    handOvers.StartGeneration(firstCode);
    codeWidth = initialWidth;
    codeMask = CodeMaskTable[codeWidth];
    widthEvent = NextWidthEvent(codeWidth);
    // The first code of a generation adds nothing; any code but a root, a clear
    // code or the end code is above the next free code or equal to it with no
    // code before it.
    do {
        if (!reader.ReadCode(codeWidth, codeMask, code)) goto finish;
    } while (code == clearCode);
    if (code == endCode) goto finish;
    if (code >= nextCode) return QarnCodecError;
    pending = entries[code].Extended(code, std::uint32_t(at));
    block[at++] = std::uint8_t(code);
    if (at == blockSize) {
        if (!HandOverFullBlock(io, block, entries, handOvers, nextCode)) return QarnCodecError;
        at = 0;
        pending.SetOrigin(handOvers.Relocated(pending.Origin(), blockSize));
    }

    for (;;) {
        if (!reader.ReadCode(codeWidth, codeMask, code)) goto finish;
        if (code >= nextCode) [[unlikely]]
            goto aboveTheTable;
        {
            const CodeTableEntry entry = entries[code];
            length = entry.Length();
            const std::int32_t origin = entry.Origin();
            if ((at + length > blockSize) | (std::int64_t(origin) + std::int64_t(length) > std::int64_t(at)))
                [[unlikely]]
                goto slowString;
            CopyString(block + at, block + origin, length);
            add(block[origin]);
            pending = entry.Extended(code, std::uint32_t(at));
        }
    placedInTheBlock:
        at += length;
        if (at != blockSize) [[likely]]
            continue;
        if (!HandOverFullBlock(io, block, entries, handOvers, nextCode)) return QarnCodecError;
        at = 0;
        pending.SetOrigin(handOvers.Relocated(pending.Origin(), blockSize));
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
            const std::uint8_t firstByte = pending.Origin() != kNoOrigin ? block[pending.Origin()]
                                                                         : FirstByteOf(table, block, pending.Prefix());
            add(firstByte);
            length = pending.Length();
            string = length <= blockSize - at
                         ? block + at
                         : stack.Storage() + (stack.top = std::uint16_t(stack.capacity - length));
            BuildString(table, block, code, pending.Origin(), length, string);
            string[length - 1] = firstByte;
        }
        goto built;

    slowString:
        if (code == clearCode) goto newGeneration;
        if (code == endCode) goto finish;
        // No copy in the block, or no room left for the string there.
        string = length <= blockSize - at ? block + at
                                          : stack.Storage() + (stack.top = std::uint16_t(stack.capacity - length));
        BuildString(table, block, code, entries[code].Origin(), length, string);
        add(string[0]);

    built:
        pending = entries[code].Extended(code, std::uint32_t(at));
        if (string == block + at) goto placedInTheBlock;
        // Handed over in pieces at block boundaries. A block that keeps a history
        // is longer than any string: the string then ends up whole across the
        // history and the new block.
        do {
            const std::size_t piece = std::min(length, blockSize - at);
            std::memcpy(block + at, string, piece);
            at += piece;
            string += piece;
            length -= piece;
            if (at == blockSize) {
                if (!HandOverFullBlock(io, block, entries, handOvers, nextCode)) return QarnCodecError;
                at = 0;
                pending.SetOrigin(handOvers.Relocated(pending.Origin(), blockSize));
            }
        } while (length != 0);
        stack.top = stack.capacity;
    }

finish:
    if (at != 0 && !HandOver(io, block, at)) return QarnCodecError;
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
    std::uint8_t* storage = nullptr;  // the row of byte values, the history, then the output block
    CodeTable* table = nullptr;
    std::int32_t result = QarnNoMemory;
    if (CreateStringStack(&stack, kStringStackCapacity) &&
        (storage = static_cast<std::uint8_t*>(
             AcquireStorage(std::size_t(-kRootRowOffset) + std::size_t(ioCopy.bufferSize) + kOutputSpare))) != nullptr &&
        CreateTable(&table, codeSize, /*withBuckets=*/false)) {
        for (int value = 0; value < kRootRowLength; ++value) storage[value] = std::uint8_t(value);
        result = Decode(ioCopy, codeSize, *table, *stack, storage - kRootRowOffset);
    }

    ReleaseTable(table);
    ReleaseStringStack(stack);
    ReleaseStorage(storage);
    return result;
}
