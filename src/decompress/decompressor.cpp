// SPDX-License-Identifier: MIT
// QarnDecompressEx, and the same decoder writing straight into a caller's
// buffer for QarnDecompress.
//
// Each code stands for a string: a root for one byte, a string code for an
// earlier string plus one byte. The decoder adds one entry per data code after
// the first of a generation (the previous code's string plus the first byte of
// the current one), and so reaches each width switch at the same code as the
// encoder.
//
// Why it is fast: every entry knows its string's length and where a copy of it
// stands. The string of a new entry is the previous code's string followed by
// the first byte of the next one, and both were just written side by side, so
// an entry is made of two numbers and most strings are copied in 16-byte steps
// from earlier output straight to their place. Roots are copied from a row of
// the 256 byte values kept in front of the window, so a root and a string take
// the same few instructions and the same branch. A code takes one test on its
// way: whether its string has a copy and fits in the room left. A code that
// fails it is most often the code being defined (a run of one value gives one
// after another), copied from the previous string on a second short path;
// everything else (clear and end codes, invalid codes, strings whose copy has
// gone, strings near the end of the window) goes to a slow path out of line,
// so that the loop keeps its state in registers. Codes come from a word-wide
// bit buffer (bit_reader.h), a mask and a shift each.
//
// Where the output goes:
//  * QarnDecompressEx: a window of whole blocks, each handed to the writer the
//    moment it is complete. When the window is full it starts over; its last
//    4 KiB become the history in front of it, so recent strings can still be
//    copied. A string whose copy has gone is walked backwards through its
//    prefixes to the nearest one that has a copy. A string that runs past the
//    window's end is built in the StringStack and placed in two pieces.
//  * QarnDecompress: the caller's buffer, which keeps every string. A first
//    pass over the codes (output_length.h) finds how long the output is, so
//    the decoder can copy in 16-byte steps until the last bytes and write no
//    byte past the output, and touch nothing when an invalid code comes first.
//    Where that pass finds nearly a root a byte (random bytes), roots are
//    written without looking at their entries.
#include "decompressor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../interface/storage.h"
#include "../interface/stream_arguments.h"
#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "../lzw/compiler.h"
#include "bit_reader.h"
#include "output_length.h"
#include "qarn.h"
#include "string_stack.h"

namespace qarn::detail {
namespace {

// CopyString writes up to this many bytes minus one past a string's end.
constexpr std::size_t kCopySpare = 16;

// In front of the window, the last 4096 bytes of the window before (so that
// strings there can still be copied), and in front of those a row of the 256
// byte values, so that a root's string can be copied like any other.
constexpr std::int32_t kHistoryLength = 4096;
constexpr std::int32_t kRootRowLength = 256;
constexpr std::int32_t kRootRowOffset = -(kHistoryLength + kRootRowLength);
// The row, copied in whole: a loop storing a byte at a time costs a small call
// more than its decoding.
constexpr std::array<std::uint8_t, kRootRowLength> kByteValues = [] {
    std::array<std::uint8_t, kRootRowLength> values{};
    for (std::size_t value = 0; value < values.size(); ++value) values[value] = std::uint8_t(value);
    return values;
}();

// The window holds whole blocks, at least `minimum` bytes (never less than
// the history it hands on when it starts over).
std::size_t WindowSize(std::size_t blockSize, std::size_t minimum) {
    if (blockSize >= minimum) return blockSize;
    return blockSize * ((minimum + blockSize - 1) / blockSize);
}

// A repeated string this long or longer is copied with memcpy.
constexpr std::size_t kLongRepeat = 64;

// Copies `length` bytes (at least 1) forward in 16-byte steps. May read and
// write up to 15 bytes past either end; `source` must lie at least `length`
// bytes before `destination`, so every byte that counts is read before
// anything overwrites it.
QARN_FORCE_INLINE void CopyString(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) {
    std::uint8_t step[16];
    std::memcpy(step, source, 16);
    std::memcpy(destination, step, 16);
    if (length > 16) [[unlikely]] {
        for (std::size_t done = 16; done < length; done += 16) {
            std::memcpy(step, source + done, 16);
            std::memcpy(destination + done, step, 16);
        }
    }
}

// Writes the `length` bytes of the string of `code`, which has no copy, to
// `destination`: the suffixes back to its nearest prefix with a copy are
// walked and written where they belong, that prefix is copied in front of
// them. Every string on the way gets the copy being made, at `origin`.
QARN_NO_INLINE void WalkString(CodeTable& table, const std::uint8_t* window, std::uint32_t code,
                               std::size_t length, std::uint8_t* destination, std::int32_t origin) {
    CodeTableEntry* const entries = table.entries;
    std::size_t end = length;
    while (!entries[code].HasCopy()) {
        destination[--end] = entries[code].Suffix();
        entries[code] = entries[code].CopiedAt(origin);
        code = entries[code].Prefix();
    }
    std::memcpy(destination, window + entries[code].Origin(), end);
}

// What handing over the output completed so far gives: go on (kGoOn), or the
// call's result; where the output stands then.
constexpr std::int32_t kGoOn = -1;
struct Delivery {
    std::int32_t result;
    std::size_t at;
    std::size_t blockEnd;
    CodeTableEntry pending;  // moved to the history when the window started over
};

// QarnDecompressEx's output: the window of whole blocks.
class BlockWindow {
public:
    // Copies leave the window as it starts over; the decoder then walks.
    static constexpr bool kCopiesLeave = true;

    BlockWindow(const QarnIo& io, std::uint8_t* window, std::size_t windowSize, CodeTable& table)
        : io_(io),
          window_(window),
          windowSize_(windowSize),
          blockSize_(std::size_t(io.bufferSize)),
          table_(table) {}

    std::uint8_t* Window() const { return window_; }
    std::size_t FirstBlockEnd() const { return blockSize_; }
    // Room for a string copied in 16-byte steps that does not complete the
    // block (the window's end, where a block ends, has kCopySpare bytes after it).
    static std::size_t Room(std::size_t at, std::size_t blockEnd) { return blockEnd - at - 1; }
    // Room for a string written in place; the rest goes in pieces.
    std::size_t Space(std::size_t at) const { return windowSize_ - at; }
    // The slow path's copies too may take 16-byte steps.
    static constexpr bool kExactSlowCopies = false;

    void StartGeneration(std::uint32_t firstCode) { firstCode_ = firstCode; }

    // Hands over every block the output up to `at` completed and starts the
    // window over at its end.
    QARN_NO_INLINE Delivery Deliver(std::size_t at, std::size_t blockEnd, CodeTableEntry pending,
                                    std::uint32_t nextCode) {
        while (at >= blockEnd) {
            if (!HandOver(window_ + blockEnd - blockSize_, blockSize_))
                return {QarnCodecError, at, blockEnd, pending};
            if (blockEnd == windowSize_) {
                StartOver(nextCode);
                pending = Relocated(pending);
                at -= windowSize_;
                blockEnd = blockSize_;
            } else {
                blockEnd += blockSize_;
            }
        }
        return {kGoOn, at, blockEnd, pending};
    }

    // The block being filled, if it holds anything.
    std::int32_t Finish(std::size_t at, std::size_t blockEnd) {
        const std::size_t blockStart = blockEnd - blockSize_;
        if (at > blockStart && !HandOver(window_ + blockStart, at - blockStart)) return QarnCodecError;
        return QarnOk;
    }

private:
    bool HandOver(const std::uint8_t* block, std::size_t length) {
        return io_.write(std::int32_t(length), block, io_.context) == QarnWriteAccepted;
    }

    // Where a copy stands once the window starts over: in the history, or nowhere.
    CodeTableEntry Relocated(CodeTableEntry entry) const {
        const std::int64_t origin = entry.Origin();
        if (origin >= std::int64_t(windowSize_) - kHistoryLength)
            return entry.CopiedAt(std::int32_t(origin - std::int64_t(windowSize_)));
        return entry.Uncopied(0);
    }

    // An entry losing its copy keeps its last byte for walks.
    void Forget(std::uint32_t code) {
        const CodeTableEntry entry = table_.entries[code];
        table_.entries[code] = entry.Uncopied(window_[entry.Origin() + std::int32_t(entry.Length()) - 1]);
    }

    // The window's last bytes become the history: copies there move with
    // them, all others in the window or the old history are gone.
    void StartOver(std::uint32_t nextCode) {
        CodeTableEntry* const entries = table_.entries;
        for (std::uint32_t code = firstCode_; code < nextCode; ++code) {
            if (!entries[code].HasCopy()) continue;
            const CodeTableEntry moved = Relocated(entries[code]);
            if (moved.HasCopy())
                entries[code] = moved;
            else
                Forget(code);
        }
        std::memcpy(window_ - kHistoryLength, window_ + windowSize_ - kHistoryLength, kHistoryLength);
    }

    const QarnIo& io_;
    std::uint8_t* const window_;
    const std::size_t windowSize_;
    const std::size_t blockSize_;
    CodeTable& table_;
    std::uint32_t firstCode_ = 0;
};

// QarnDecompress's output: the first outputLength bytes of the caller's
// buffer, whose length the first pass found; the result is known already.
class CallerBuffer {
public:
    static constexpr bool kCopiesLeave = false;

    CallerBuffer(std::uint8_t* buffer, std::size_t outputLength, std::int32_t result)
        : buffer_(buffer),
          outputLength_(outputLength),
          result_(result),
          copyEnd_(outputLength >= kCopySpare ? outputLength - (kCopySpare - 1) : 0) {}

    std::uint8_t* Window() const { return buffer_; }
    std::size_t FirstBlockEnd() const { return outputLength_; }
    // 16-byte steps stay within the output, which later strings overwrite.
    std::size_t Room(std::size_t at, std::size_t) const { return at < copyEnd_ ? copyEnd_ - at : 0; }
    std::size_t Space(std::size_t at) const { return outputLength_ - at; }
    // Near its end a 16-byte step would reach past the output, or past the
    // buffer; the slow path copies exactly what it needs.
    static constexpr bool kExactSlowCopies = true;

    void StartGeneration(std::uint32_t) {}

    // The whole output is written.
    Delivery Deliver(std::size_t at, std::size_t blockEnd, CodeTableEntry pending, std::uint32_t) const {
        return {result_, at, blockEnd, pending};
    }
    std::int32_t Finish(std::size_t, std::size_t) const { return result_; }

private:
    std::uint8_t* const buffer_;
    const std::size_t outputLength_;
    const std::int32_t result_;
    const std::size_t copyEnd_;
};

// The code values of a call's codeSize.
struct CodeValues {
    explicit CodeValues(int codeSize)
        : clear(ClearCode(codeSize)),
          end(EndCode(codeSize)),
          first(FirstStringCode(codeSize)),
          initialWidth(unsigned(InitialCodeWidth(codeSize))) {}
    std::uint32_t clear, end, first;
    unsigned initialWidth;
};

// Where the decoder stands between two codes.
struct DecoderState {
    std::size_t at;        // where the next string goes in the window; below blockEnd
    std::size_t blockEnd;  // the end of the block being filled
    // Room left for a string copied in 16-byte steps that does not complete a
    // block, at most kMostRoom. 0 sends every code to the slow path: the
    // first code of a generation, which adds nothing, and all codes once the
    // table is full.
    std::size_t room;
    // The entry the next data code adds: the previous code's string, where it
    // stands, and one byte more, the next string's first; with its prefix, the
    // previous code. Zero before a generation's first code.
    CodeTableEntry pending;
    std::uint32_t nextCode;
    unsigned codeWidth;
};

// An entry without a copy holds kNoCopy in its length, which fails the fast
// path's test as long as the room is below it.
constexpr std::size_t kMostRoom = CodeTableEntry::kNoCopy - 1;

struct SlowStep {
    DecoderState state;
    std::int32_t result;  // kGoOn, or the call's result
};

// One code that the fast paths of Decode do not take: the clear and end codes,
// invalid codes, a generation's first code, the codes of a full table, strings
// whose copy has gone (walked) and strings that do not fit in the room left
// (placed exactly, or in pieces past the window's end, the blocks handed over
// as they fill). Out of line and given the state by value, so that the loop
// keeps its own in registers.
template <class Output>
QARN_NO_INLINE SlowStep DecodeSlowly(Output& output, CodeTable& table, StringStack& stack,
                                     const CodeValues& codes, DecoderState state, std::uint32_t code) {
    CodeTableEntry* const entries = table.entries;
    std::uint8_t* const window = output.Window();
    auto& [at, blockEnd, room, pending, nextCode, codeWidth] = state;

    if (code == codes.clear) {
        // The codes the last generation defined are not defined again.
        std::memset(static_cast<void*>(entries + codes.first), 0,
                    (nextCode + 1 - codes.first) * sizeof(CodeTableEntry));
        nextCode = codes.first;
        codeWidth = codes.initialWidth;
        pending = CodeTableEntry{0};
        room = 0;
        output.StartGeneration(codes.first);
        return {state, kGoOn};
    }
    if (code == codes.end) return {state, output.Finish(at, blockEnd)};
    const CodeTableEntry entry = entries[code];
    const bool hasPrevious = pending.packed != 0;
    const bool repeated = code >= nextCode;
    if (repeated && (code != nextCode || !hasPrevious)) {
        // An end code written one bit narrower than it is read here, with a 1
        // in the bit it lacks.
        if (nextCode == 1u << (codeWidth - 1) && code == codes.end + nextCode)
            return {state, output.Finish(at, blockEnd)};
        return {state, QarnCodecError};
    }
    // The code being defined (repeated) stands for the previous string plus
    // that string's own first byte; its entry is added before it is built,
    // like every other's. A full table adds nothing.
    const std::size_t stringLength = repeated ? pending.Length() : entry.Length();
    if (hasPrevious && nextCode < kTableSize) {
        entries[nextCode] = pending;
        if (++nextCode > CodeMaskTable[codeWidth] && codeWidth < kMaxCodeWidth) ++codeWidth;
    }

    const bool inPlace = stringLength <= output.Space(at);
    std::uint8_t* const string = inPlace ? window + at : stack.Storage();
    constexpr bool exactly = Output::kExactSlowCopies;
    if (repeated) {
        const std::uint8_t* previous = window + pending.Origin();
        const std::size_t copied = stringLength - 1;
        if (copied >= kLongRepeat || exactly)
            std::memcpy(string, previous, copied);
        else
            CopyString(string, previous, copied);
        string[copied] = previous[0];
    } else if (entry.HasCopy()) {
        if (exactly)
            std::memcpy(string, window + entry.Origin(), stringLength);
        else
            CopyString(string, window + entry.Origin(), stringLength);
    } else if (code < codes.clear) {
        // A root without a copy: in the caller's buffer roots get theirs
        // where they are first written.
        string[0] = std::uint8_t(code);
        if (inPlace) entries[code] = CodeTableEntry::Copy(std::int32_t(at), 1);
    } else if constexpr (Output::kCopiesLeave) {
        WalkString(table, window, code, stringLength, string, std::int32_t(at));
    }
    pending = CodeTableEntry::Copy(std::int32_t(at), std::uint32_t(stringLength) + 1, code);

    // In place, or past the end of the window in pieces, the blocks handed
    // over as they fill. The window is longer than any string, so the string
    // ends up whole across the history and the window's start.
    const std::uint8_t* piece = string;
    std::size_t left = stringLength;
    for (;;) {
        const std::size_t placed = inPlace ? left : std::min(left, output.Space(at));
        if (!inPlace) std::memcpy(window + at, piece, placed);
        at += placed;
        piece += placed;
        left -= placed;
        if (at >= blockEnd) {
            const Delivery delivery = output.Deliver(at, blockEnd, pending, nextCode);
            if (delivery.result != kGoOn) return {state, delivery.result};
            at = delivery.at, blockEnd = delivery.blockEnd, pending = delivery.pending;
        }
        if (left == 0) break;
    }
    room = nextCode < kTableSize ? std::min(output.Room(at, blockEnd), kMostRoom) : 0;
    return {state, kGoOn};
}

// Decodes until the end code, the end of the input, a failure or, for the
// caller's buffer, the end of the output; returns the call's result. Offsets
// in the output window are what the entries' origins hold. With kLiterals a
// root is written without looking at its entry: faster where nearly every
// code is a root (random bytes), slower where roots and strings mix, as the
// branch between them is then often mispredicted.
template <bool kLiterals = false, class Output>
std::int32_t Decode(BitReader reader, Output& output, CodeTable& table, StringStack& stack, int codeSize) {
    CodeTableEntry* const entries = table.entries;
    std::uint8_t* const window = output.Window();
    const CodeValues codes(codeSize);

    // The state of DecoderState, in locals whose address is never taken. A
    // new table holds no string codes, so the first generation needs no
    // clearing.
    std::size_t at = 0, blockEnd = output.FirstBlockEnd(), room = 0;
    CodeTableEntry pending{0};
    std::size_t nextCode = codes.first;  // as wide as a register, so that it indexes as it is
    unsigned codeWidth = codes.initialWidth;
    std::uint32_t codeMask = CodeMaskTable[codeWidth];
    output.StartGeneration(codes.first);

    for (;;) {
        if (!reader.Holds(codeWidth)) [[unlikely]] {
            if (!reader.Fill() &&
                reader.FillSlowly(codeWidth, std::uint32_t(nextCode), codes.end) != BitReader::Supply::kCode)
                return output.Finish(at, blockEnd);
        }
        const std::uint32_t code = reader.Take(codeWidth, codeMask);
        std::uint32_t length;
        if (kLiterals && code < codes.clear && room != 0) {
            window[at] = std::uint8_t(code);
            length = 1;
        } else {
            const CodeTableEntry entry = entries[code];
            length = entry.CopyLength();
            // A string with a copy that fits in the room left: most codes. The
            // clear and end codes, codes not defined yet (the code this one
            // defines among them), strings whose copy has gone and strings
            // that would complete a block all fail this one test, as their
            // entries hold 0 or kNoCopy or the room is short.
            if (length - 1 < room) [[likely]] {
                CopyString(window + at, window + entry.Origin(), length);
            } else if (code == nextCode && pending.CopyLength() - 1 < room) {
                // The code being defined: the previous string and its own
                // first byte, which a run of one value gives code after code.
                length = pending.CopyLength();
                const std::uint8_t* const previous = window + pending.Origin();
                const std::size_t copied = length - 1;
                if (copied >= kLongRepeat)
                    std::memcpy(window + at, previous, copied);
                else
                    CopyString(window + at, previous, copied);
                window[at + copied] = previous[0];
            } else {
                const SlowStep step =
                    DecodeSlowly(output, table, stack, codes,
                                 {at, blockEnd, room, pending, std::uint32_t(nextCode), codeWidth}, code);
                if (step.result != kGoOn) return step.result;
                at = step.state.at, blockEnd = step.state.blockEnd, room = step.state.room;
                pending = step.state.pending, nextCode = step.state.nextCode;
                codeWidth = step.state.codeWidth;
                codeMask = CodeMaskTable[codeWidth];
                continue;
            }
        }
        room -= length;
        entries[nextCode] = pending;
        if (++nextCode > codeMask) [[unlikely]] {
            if (codeWidth < kMaxCodeWidth)
                codeMask = CodeMaskTable[++codeWidth];
            else
                room = 0;
        }
        // Only the window's copies leave, and walks need the prefix.
        pending = CodeTableEntry::Copy(std::int32_t(at), length + 1, Output::kCopiesLeave ? code : 0);
        at += length;
    }
}

// Working storage of a call: the StringStack, the block the output or the
// first pass needs, and the table; each released on the way out if acquired.
struct Storage {
    StringStack* stack = nullptr;
    std::uint8_t* block = nullptr;
    CodeTable* table = nullptr;

    bool Acquire(std::size_t blockBytes, int codeSize) {
        return CreateStringStack(&stack, kStringStackCapacity) &&
               (block = static_cast<std::uint8_t*>(AcquireStorage(blockBytes))) != nullptr &&
               CreateTable(&table, codeSize, /*withBuckets=*/false);
    }
    ~Storage() {
        ReleaseTable(table);
        ReleaseStringStack(stack);
        ReleaseStorage(block);
    }
};

}  // namespace

std::int32_t DecompressIntoBuffer(const std::uint8_t* source, std::int32_t sourceLength,
                                  std::int32_t codeSize, std::uint8_t* destination, std::int32_t capacity) {
    const int size = std::uint8_t(codeSize);
    if (!IsValidCodeSize(size)) return QarnInvalidArgument;
    Storage storage;
    if (!storage.Acquire(kOutputLengthTableBytes, size)) return QarnNoMemory;

    const std::size_t streamLength = sourceLength > 0 ? std::size_t(sourceLength) : 0;
    const std::size_t limit = std::size_t(capacity);
    const OutputLength output =
        MeasureOutput(source, streamLength, size, limit, reinterpret_cast<std::uint16_t*>(storage.block));
    const std::int32_t result = output.valid && output.bytes <= limit ? QarnOk : QarnCodecError;
    // An invalid code before the output reaches the capacity leaves the buffer untouched.
    const std::size_t written = output.valid || output.bytes >= limit ? std::min(output.bytes, limit) : 0;
    if (written == 0) return result;
    CallerBuffer buffer(destination, written, result);
    const BitReader reader(source, streamLength);
    // Nearly a root for every byte: the measuring pass has told which way is faster.
    if (output.bytes - output.bytes / 5 <= output.codes)
        return Decode<true>(reader, buffer, *storage.table, *storage.stack, size);
    return Decode(reader, buffer, *storage.table, *storage.stack, size);
}

std::int32_t DecompressInBlocks(const QarnIo* io, const QarnParams* params, std::size_t minimumWindow) {
    if (!AreUsableStreamArguments(io, params)) return QarnInvalidArgument;
    const int codeSize = std::uint8_t(params->codeSize);
    if (!IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    const QarnIo ioCopy = *io;

    // The row of byte values, the history, the window and the bytes copies may overrun.
    const std::size_t windowSize =
        WindowSize(std::size_t(ioCopy.bufferSize), std::max<std::size_t>(minimumWindow, kHistoryLength));
    Storage storage;
    if (!storage.Acquire(std::size_t(-kRootRowOffset) + windowSize + kCopySpare, codeSize))
        return QarnNoMemory;
    std::memcpy(storage.block, kByteValues.data(), kByteValues.size());
    std::uint8_t* const window = storage.block - kRootRowOffset;
    const std::uint64_t firstRoot = CodeTableEntry::Copy(kRootRowOffset, 1).packed;
    for (std::uint32_t code = 0; code < ClearCode(codeSize); ++code)
        storage.table->entries[code].packed =
            firstRoot + (std::uint64_t(code & 0xFF) << CodeTableEntry::kHighShift);

    BlockWindow output(ioCopy, window, windowSize, *storage.table);
    return Decode(BitReader(ioCopy), output, *storage.table, *storage.stack, codeSize);
}

}  // namespace qarn::detail

extern "C" QARN_API int32_t QARN_CALL QarnDecompressEx(const QarnIo* io, const QarnParams* params) {
    // Strings outlive tiny blocks in a window of 16 KiB; they would otherwise be walked.
    return qarn::detail::DecompressInBlocks(io, params, 16 * 1024);
}

// Tried and measured, and left out (callgrind instructions per byte of 1 MiB,
// peers' harness MB/s):
//  * A test for the block's end after every code: folding it into the room of
//    the fast path's one test (so a string that completes a block takes the
//    slow path), together with the full table, took random bytes from 56.3 to
//    52.4 instructions a byte.
//  * Walking a string without a copy down to its root, or twice (once to find
//    the nearest copy, once to write), without giving the strings on the way a
//    copy: image data through 64 KiB blocks ran at 1155 MB/s, against 1812
//    with the walk above (two runs).
//  * memcpy for long strings in the common copy: a loss on every input but the
//    long run; it stays in the path of the code being defined, where the long
//    run's strings are.
//  * QarnDecompress into a block the size of the destination, copied over at
//    the end: each byte written twice and storage as large as the
//    destination; on a long run 8630 MB/s against 28115 in place.
//  * Zeroing the last generation's entries costs little, but glibc's memset
//    uses rep stosb at that size, which callgrind counts byte by byte: about
//    8 of random bytes' 48 instructions a byte there are that (and 10 of the
//    61 of QarnDecompress, whose first pass clears its lengths too).
//  * The bit buffer filled for a fixed count of codes (4), taken in a counted
//    inner loop, in place of the test of the bits left before each code: the
//    test gave random bytes through blocks 381 MB/s against 360 and text 907
//    against 848, image data the same (one alternating run, busy machine).
//  * The slow path out of line with the code being defined on it: image data
//    through blocks 1317 MB/s against 1643 with that code on a short path of
//    its own (one run); the first round found the same (1330 against about
//    1900), with random bytes 8 % faster.
//  * QarnDecompress's roots written as the rest, through their entries,
//    where the first pass finds at most 1.25 bytes a code: random bytes 67
//    instructions a byte against 61 with the short path for roots.
