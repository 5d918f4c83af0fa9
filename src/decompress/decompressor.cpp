// QarnDecompressEx: the decoder.
//
// Each code stands for a string: a root for one byte, a string code for an
// earlier string plus one byte. The decoder adds one entry per data code after
// the first of a generation (the previous code's string plus the first byte of
// the current one), and so reaches each width switch at the same code as the
// encoder.
//
// Why it is fast: every entry knows its string's length and where the string
// last stood whole in the output block. The string of a new entry is the
// previous code's string followed by the first byte of the next one, and both
// were just written side by side, so most strings are copied in 16-byte steps
// from earlier output straight to their place in the block, instead of being
// walked byte by byte through their prefixes; a long run costs a memcpy per
// code. Strings whose bytes have left the block (it was handed to the writer
// since) are walked backwards straight into the block. Only a string that does
// not fit in the room left goes through the StringStack, to be handed over in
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

// Copies `length` bytes forward in 16-byte steps. May read and write up to 15
// bytes past either end; `source` must lie at least `length` bytes before
// `destination`, so every byte that counts is read before anything overwrites it.
[[gnu::always_inline]] inline void CopyString(std::uint8_t* destination, const std::uint8_t* source,
                                              std::size_t length) {
    std::uint8_t step[16];
    for (std::size_t done = 0; done < length; done += 16) {
        std::memcpy(step, source + done, 16);
        std::memcpy(destination + done, step, 16);
    }
}

// Writes the string of `code` (of `length` bytes) backwards from its last byte.
inline void WalkString(const CodeTableEntry* entries, std::uint32_t code, std::uint8_t* destination,
                       std::size_t length) {
    std::uint8_t* byte = destination + length;
    for (;;) {
        const CodeTableEntry& entry = entries[code];
        *--byte = entry.suffix;
        if (byte == destination) return;
        code = entry.prefix;
    }
}

constexpr std::uint32_t kNeverWider = 0x10000;

std::uint32_t WidthLimit(unsigned codeWidth) { return codeWidth < kMaxCodeWidth ? 1u << codeWidth : kNeverWider; }

bool HandOver(const QarnIo& io, const std::uint8_t* block, std::size_t length) {
    return io.write(std::int32_t(length), block, io.context) == 1;
}

// Decodes until the end code, the end of the input or a failure; returns the
// call's result. `block` is the output block, with the row of the 256 byte
// values right before it.
std::int32_t Decode(const QarnIo& io, int codeSize, CodeTable* table, StringStack* stack, std::uint8_t* block) {
    BitReader reader(io);
    CodeTableEntry* const entries = table->entries;
    const std::uint32_t clearCode = ResetTable(table);
    const std::uint32_t endCode = clearCode + 1;
    const std::uint32_t firstCode = clearCode + 2;
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize));
    const std::size_t blockSize = std::size_t(io.bufferSize);
    std::uint8_t* const blockEnd = block + blockSize;

    std::uint8_t* out = block;  // where the next byte goes; below blockEnd between codes
    // Entries whose code minus firstCode lies below this were added before the
    // block was last handed over, so their origins point at bytes that are gone.
    // Roots wrap around to large values and always stay copyable.
    std::uint32_t copyableFrom = 0;
    unsigned codeWidth;
    std::uint32_t nextCode;
    std::uint32_t widthLimit;  // nextCode at which the width grows
    std::uint32_t previousCode;
    std::size_t previousLength;
    std::uint8_t previousFirstByte;
    std::int32_t previousStart;  // where the previous string stands whole in the block, or kNoOrigin
    std::uint32_t code;

newGeneration:
    nextCode = firstCode;
    codeWidth = initialWidth;
    widthLimit = WidthLimit(codeWidth);
    copyableFrom = 0;
    // The first code of a generation adds nothing; any code but a root, a clear
    // code or the end code is above the next free code or equal to it with no
    // code before it.
    do {
        if (!reader.ReadCode(codeWidth, code)) goto finish;
    } while (code == clearCode);
    if (code == endCode) goto finish;
    if (code >= nextCode) return QarnCodecError;
    previousCode = code;
    previousLength = 1;
    previousFirstByte = std::uint8_t(code);
    previousStart = std::int32_t(out - block);
    *out++ = previousFirstByte;
    if (out == blockEnd) {
        if (!HandOver(io, block, blockSize)) return QarnCodecError;
        out = block;
        previousStart = kNoOrigin;
    }

    for (;;) {
        if (!reader.ReadCode(codeWidth, code)) goto finish;
        std::size_t length;
        std::int32_t origin;
        bool definedNow = false;  // the code of the entry this very code adds
        if ((code >= nextCode) | (code - clearCode < 2)) [[unlikely]] {
            if (code == clearCode) goto newGeneration;
            if (code == endCode) goto finish;
            if (code != nextCode) {
                // An end code written one bit narrower than it is read here,
                // with a 1 in the bit it lacks.
                if (nextCode == widthLimit >> 1 && code == endCode + nextCode) goto finish;
                return QarnCodecError;
            }
            // The previous string followed by its own first byte.
            definedNow = true;
            length = previousLength + 1;
            origin = previousStart;
        } else {
            const CodeTableEntry& entry = entries[code];
            length = entry.length;
            origin = code - firstCode >= copyableFrom ? entry.origin : kNoOrigin;
        }

        const bool direct = length <= std::size_t(blockEnd - out);
        std::uint8_t firstByte;
        if (direct && origin != kNoOrigin && !definedNow) [[likely]] {
            CopyString(out, block + origin, length);
            firstByte = block[origin];
        } else {
            // Built where it is going when it fits, else in the stack.
            std::uint8_t* const string =
                direct ? out : stack->Storage() + (stack->top = std::uint16_t(stack->capacity - length));
            if (definedNow) {
                if (origin != kNoOrigin)
                    CopyString(string, block + origin, previousLength);
                else
                    WalkString(entries, previousCode, string, previousLength);
                string[previousLength] = previousFirstByte;
            } else if (origin != kNoOrigin) {
                CopyString(string, block + origin, length);
            } else {
                WalkString(entries, code, string, length);
            }
            firstByte = string[0];
        }

        if (nextCode < kTableSize) [[likely]] {
            entries[nextCode] = CodeTableEntry{previousStart, std::uint16_t(previousCode),
                                               std::uint16_t(previousLength + 1), firstByte};
            if (++nextCode == widthLimit) [[unlikely]]
                widthLimit = WidthLimit(++codeWidth);
        }
        previousCode = code;
        previousLength = length;
        previousFirstByte = firstByte;

        if (direct) [[likely]] {
            previousStart = std::int32_t(out - block);
            out += length;
            if (out != blockEnd) [[likely]]
                continue;
            if (!HandOver(io, block, blockSize)) return QarnCodecError;
            out = block;
        } else {
            // Handed over in pieces at block boundaries.
            const std::uint8_t* pending = stack->Storage() + stack->top;
            std::size_t left = length;
            do {
                const std::size_t piece = std::min(left, std::size_t(blockEnd - out));
                std::memcpy(out, pending, piece);
                out += piece;
                pending += piece;
                left -= piece;
                if (out == blockEnd) {
                    if (!HandOver(io, block, blockSize)) return QarnCodecError;
                    out = block;
                }
            } while (left != 0);
            stack->top = stack->capacity;
        }
        previousStart = kNoOrigin;
        copyableFrom = nextCode - firstCode;
    }

finish:
    if (out != block && !HandOver(io, block, std::size_t(out - block))) return QarnCodecError;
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
    std::uint8_t* storage = nullptr;  // the row of byte values, then the output block
    CodeTable* table = nullptr;
    std::int32_t result = QarnNoMemory;
    if (CreateStringStack(&stack, kStringStackCapacity) &&
        (storage = static_cast<std::uint8_t*>(
             AcquireStorage(kRootRowLength + std::size_t(ioCopy.bufferSize) + kOutputSpare))) != nullptr &&
        CreateTable(&table, codeSize, /*withBuckets=*/false)) {
        for (int value = 0; value < kRootRowLength; ++value) storage[value] = std::uint8_t(value);
        result = Decode(ioCopy, codeSize, table, stack, storage + kRootRowLength);
    }

    ReleaseTable(table);
    ReleaseStringStack(stack);
    ReleaseStorage(storage);
    return result;
}
