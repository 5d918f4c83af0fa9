// SPDX-License-Identifier: MIT
// The decoder's step, and the three outputs it runs into.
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
// gone, strings that complete a block or reach the end of the output) goes to
// a slow path out of line, so that the loop keeps its state in registers.
// Codes come from a word-wide bit buffer (bit_reader.h), a mask and a shift
// each. The rules of the stream (the clear and end codes, the narrow end
// code, invalid codes, the width's growth, the full table) live in the slow
// path alone, but for the addition and growth of the common code.
#include "decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "../lzw/compiler.h"
#include "bit_reader.h"

namespace qarn::detail {
namespace {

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
QARN_NO_INLINE void WalkString(CodeTableEntry* entries, const std::uint8_t* window, std::uint32_t code,
                               std::size_t length, std::uint8_t* destination, std::int32_t origin) {
    std::size_t end = length;
    while (!entries[code].HasCopy()) {
        destination[--end] = entries[code].Suffix();
        entries[code] = entries[code].CopiedAt(origin);
        code = entries[code].Prefix();
    }
    std::memcpy(destination, window + entries[code].Origin(), end);
}

// A large QarnDecompress's output: the first outputLength bytes of the
// caller's buffer, valid as the measuring pass found.
class CallerBuffer {
public:
    using Entry = CodeTableEntry;
    static constexpr bool kCopies = true;
    static constexpr bool kCopiesLeave = false;
    // Near its end a 16-byte step would reach past the output, or past the
    // buffer; the slow path copies exactly what it needs.
    static constexpr bool kExactSlowCopies = true;

    CallerBuffer(std::uint8_t* buffer, std::size_t outputLength)
        : buffer_(buffer),
          outputLength_(outputLength),
          copyEnd_(outputLength >= kCopySpare ? outputLength - (kCopySpare - 1) : 0) {}

    std::uint8_t* Window() const { return buffer_; }
    // 16-byte steps stay within the output, which later strings overwrite.
    std::size_t Room(std::size_t at, std::size_t) const { return at < copyEnd_ ? copyEnd_ - at : 0; }
    std::size_t Space(std::size_t at) const { return outputLength_ - at; }
    void CountGeneration(std::uint32_t) {}
    void CountCode() {}

private:
    std::uint8_t* const buffer_;
    const std::size_t outputLength_;
    const std::size_t copyEnd_;
};

// The measuring pass's entry: the string's length alone, so that the table
// takes a quarter of the room and stays in the nearest cache.
struct LengthEntry {
    std::uint16_t length;

    constexpr std::uint32_t CopyLength() const { return length; }
    constexpr std::uint32_t Length() const { return length; }
};

// The pending entry as the loop keeps it, and back.
template <class Pending>
constexpr Pending Narrowed(CodeTableEntry entry) {
    if constexpr (std::is_same_v<Pending, CodeTableEntry>)
        return entry;
    else
        return entry.CopyLength();
}
constexpr CodeTableEntry Widened(CodeTableEntry entry) { return entry; }
constexpr CodeTableEntry Widened(std::size_t length) { return CodeTableEntry{length}; }

// An entry to be stored, from the pending one.
QARN_FORCE_INLINE void Store(CodeTableEntry* entries, std::size_t code, CodeTableEntry pending) {
    entries[code] = pending;
}
QARN_FORCE_INLINE void Store(LengthEntry* entries, std::size_t code, CodeTableEntry pending) {
    entries[code] = {std::uint16_t(pending.packed)};
}

// The measuring pass: lengths only. Its one block ends past the limit.
class NoOutput {
public:
    using Entry = LengthEntry;
    // Nothing is copied, so nothing leaves a window or is copied exactly.
    static constexpr bool kCopies = false;

    std::uint8_t* Window() const { return nullptr; }
    // Lengths alone never overrun anything: the room only tells the codes the
    // slow path takes (see Decode); the limit is looked at at each widening.
    static std::size_t Room(std::size_t, std::size_t) { return kMostRoom; }
    static std::size_t Space(std::size_t) { return std::numeric_limits<std::size_t>::max(); }
    // Data codes counted off the fast path: the generations before this one
    // and the codes of a full table, which add nothing.
    void CountGeneration(std::uint32_t codes) { codes_ += codes; }
    void CountCode() { ++codes_; }
    std::size_t Codes() const { return codes_; }

private:
    std::size_t codes_ = 0;
};

struct SlowStep {
    DecoderState state;
    bool stop;  // the step stops with `step`
    Step step;
};

// Where a slow step leaves the stream: at its end code, whose last bit the
// bit reader has just taken (or one bit before it, for an end code written
// one bit narrower than read), counted in bits from the slice's start.
std::size_t EndBits(std::size_t bitsTaken, std::uint32_t code, unsigned width, std::uint32_t nextCode,
                    std::uint32_t endCode) {
    const bool narrow =
        BitReader::IsNarrowEndCode(code & ((1u << (width - 1)) - 1), width - 1, width, nextCode, endCode);
    return bitsTaken - (narrow ? 1 : 0);
}

// One code that the fast paths of Decode do not take: the clear and end codes,
// invalid codes, a generation's first code, the codes of a full table, strings
// whose copy has gone (walked) and strings that do not fit in the room left
// (placed exactly; a string that reaches the end of a caller's output is cut
// there). Out of line and given the state by value, so that the loop keeps its
// own in registers.
template <class Output>
QARN_NO_INLINE SlowStep DecodeSlowly(Output& output, DecoderCore& core, DecoderState state,
                                     std::uint32_t code) {
    auto* const entries = reinterpret_cast<typename Output::Entry*>(core.entries);
    const CodeValues& codes = core.codes;
    std::uint8_t* const window = output.Window();
    auto& [at, blockEnd, room, pending, nextCode, codeWidth] = state;

    if (code == codes.clear) {
        output.CountGeneration(nextCode - codes.first);
        StartGeneration(codes, state);
        return {state, false, Step::kNeedInput};
    }
    if (code == codes.end) return {state, true, Step::kEnd};
    const bool hasPrevious = pending.packed != 0;
    const bool repeated = code >= nextCode;
    if (repeated && (code != nextCode || !hasPrevious)) {
        // An end code written one bit narrower than it is read here, with a 1
        // in the bit it lacks.
        if (nextCode == 1u << (codeWidth - 1) && code == codes.end + nextCode)
            return {state, true, Step::kEnd};
        return {state, true, Step::kInvalid};
    }
    const typename Output::Entry entry = entries[repeated ? 0 : code];
    // The code being defined (repeated) stands for the previous string plus
    // that string's own first byte; its entry is added before it is built,
    // like every other's. A full table adds nothing.
    const std::size_t stringLength = repeated ? pending.Length() : entry.Length();
    if (hasPrevious && nextCode < kTableSize) {
        Store(entries, nextCode, pending);
        if (++nextCode > CodeMaskTable[codeWidth] && codeWidth < kMaxCodeWidth) ++codeWidth;
    } else {
        output.CountCode();
    }

    // In place, or up to the end of a caller's output.
    const std::size_t placed = std::min(stringLength, output.Space(at));
    if constexpr (Output::kCopies) {
        std::uint8_t* const string = window + at;
        constexpr bool exactly = Output::kExactSlowCopies;
        const bool whole = placed == stringLength;
        if (repeated) {
            const std::uint8_t* previous = window + pending.Origin();
            const std::size_t copied = std::min(stringLength - 1, placed);
            if (copied >= kLongRepeat || exactly)
                std::memcpy(string, previous, copied);
            else
                CopyString(string, previous, copied);
            if (whole) string[copied] = previous[0];
        } else if (entry.HasCopy()) {
            if (exactly)
                std::memcpy(string, window + entry.Origin(), placed);
            else
                CopyString(string, window + entry.Origin(), placed);
        } else if (code < codes.clear) {
            // A root without a copy: in the caller's buffer roots get theirs
            // where they are first written.
            string[0] = std::uint8_t(code);
            entries[code] = CodeTableEntry::Copy(std::int32_t(at), 1);
        } else if constexpr (Output::kCopiesLeave) {
            WalkString(entries, window, code, stringLength, string, std::int32_t(at));
        }
    }
    pending = CodeTableEntry::Copy(std::int32_t(at), std::uint32_t(stringLength) + 1, code);
    // The measuring pass stores the next addition's length at once (see Decode).
    if constexpr (!Output::kCopies) Store(entries, nextCode, pending);
    at += placed;
    if (at >= blockEnd) return {state, true, Step::kOutputFull};
    room = nextCode < kTableSize ? std::min(output.Room(at, blockEnd), kMostRoom) : 0;
    return {state, false, Step::kNeedInput};
}

// Gives back the whole bytes of the slice that the bit buffer holds untaken,
// so that a step that stops before its slice is used up leaves the slice's
// rest to the next step, or to whatever follows the stream.
QARN_NO_INLINE BitBuffer GiveBackWholeBytes(BitBuffer buffer, InputSlice& input, const std::uint8_t* next) {
    const std::size_t loaded = std::size_t(next - input.next);
    const std::size_t back = std::min<std::size_t>(buffer.count / 8, loaded);
    buffer.count -= unsigned(8 * back);
    buffer.bits &= (BitWord(1) << buffer.count) - 1;
    input.next = next - back;
    return buffer;
}

// Decodes from the slice until the step stops (see decoder.h). Offsets in the
// output are what the entries' origins hold. With kLiterals a root is written
// without looking at its entry: faster where nearly every code is a root
// (random bytes), slower where roots and strings mix, as the branch between
// them is then often mispredicted.
template <bool kLiterals = false, class Output>
Step Decode(DecoderCore& core, InputSlice& input, Output& output) {
    auto* const entries = reinterpret_cast<typename Output::Entry*>(core.entries);
    std::uint8_t* const window = output.Window();
    const CodeValues codes = core.codes;
    // Without copies an entry is its length alone, known as soon as the code
    // before it is: stored at once, it lets the code being defined take the
    // common path. (With copies, the entry's copy starts where the next
    // string does, known one code later.)
    constexpr bool kEager = !Output::kCopies;

    // The state of DecoderState, in locals whose address is never taken.
    BitReader reader(core.buffer, input.next, std::size_t(input.end - input.next));
    std::size_t at = core.state.at, blockEnd = core.state.blockEnd, room = core.state.room;
    // The measuring pass's pending entry is a length: one register on 32-bit targets, not two.
    using Pending = std::conditional_t<Output::kCopies, CodeTableEntry, std::size_t>;
    Pending pending = Narrowed<Pending>(core.state.pending);
    std::size_t nextCode = core.state.nextCode;  // as wide as a register, so that it indexes as it is
    unsigned codeWidth = core.state.codeWidth;
    // Codes, masks and lengths as wide as a register too, so that none is widened to index or add.
    std::size_t codeMask = CodeMaskTable[codeWidth];

    auto leave = [&](Step step) {
        core.state = {at, blockEnd, room, Widened(pending), std::uint32_t(nextCode), codeWidth};
        if (step == Step::kNeedInput) {
            core.buffer = reader.Buffer();
            input.next = reader.Next();
        } else {
            core.buffer = GiveBackWholeBytes(reader.Buffer(), input, reader.Next());
        }
        return step;
    };

    for (;;) {
        if (!reader.Holds(codeWidth)) [[unlikely]] {
            if (!reader.Fill()) {
                const Supply supply = reader.FillSlowly(codeWidth, std::uint32_t(nextCode), codes.end);
                if (supply == Supply::kNeedInput) return leave(Step::kNeedInput);
                if (supply == Supply::kEndCode) {
                    core.endBits = std::size_t(reader.Next() - input.begin) * 8;
                    return leave(Step::kEnd);
                }
            }
        }
        const std::size_t code = reader.Take(codeWidth, codeMask);
        std::size_t length;
        if (kLiterals && code < codes.clear && room != 0) {
            window[at] = std::uint8_t(code);
            length = 1;
        } else {
            const typename Output::Entry entry = entries[code];
            length = entry.CopyLength();
            // A string with a copy that fits in the room left: most codes.
            // Codes not defined yet (the code this one defines among them)
            // fail the first test; the clear and end codes, strings whose copy
            // has gone and strings that would complete a block the second, as
            // their entries hold 0 or kNoCopy or the room is short.
            if (code < nextCode + (kEager ? 1 : 0) && length - 1 < room) [[likely]] {
                if constexpr (Output::kCopies) CopyString(window + at, window + entry.Origin(), length);
            } else if (code == nextCode && Widened(pending).CopyLength() - 1 < room) {
                // The code being defined: the previous string and its own
                // first byte, which a run of one value gives code after code.
                length = Widened(pending).CopyLength();
                if constexpr (Output::kCopies) {
                    const std::uint8_t* const previous = window + pending.Origin();
                    const std::size_t copied = length - 1;
                    if (copied >= kLongRepeat)
                        std::memcpy(window + at, previous, copied);
                    else
                        CopyString(window + at, previous, copied);
                    window[at + copied] = previous[0];
                }
            } else {
                const SlowStep step = DecodeSlowly(
                    output, core, {at, blockEnd, room, Widened(pending), std::uint32_t(nextCode), codeWidth},
                    std::uint32_t(code));
                at = step.state.at, blockEnd = step.state.blockEnd, room = step.state.room;
                pending = Narrowed<Pending>(step.state.pending), nextCode = step.state.nextCode;
                codeWidth = step.state.codeWidth;
                codeMask = CodeMaskTable[codeWidth];
                if (step.stop) [[unlikely]] {
                    if (step.step == Step::kEnd) {
                        const std::size_t taken = std::size_t(reader.Next() - input.begin) * 8;
                        const BitBuffer buffer = reader.Buffer();
                        // The end code's last bit may lie in a byte an earlier slice held.
                        core.endBits = taken >= buffer.count
                                           ? EndBits(taken - buffer.count, std::uint32_t(code), codeWidth,
                                                     std::uint32_t(nextCode), codes.end)
                                           : 0;
                    }
                    return leave(step.step);
                }
                continue;
            }
        }
        if constexpr (Output::kCopies) room -= length;
        if constexpr (!kEager) Store(entries, nextCode, pending);
        if (++nextCode > codeMask) [[unlikely]] {
            if (codeWidth < kMaxCodeWidth)
                codeMask = CodeMaskTable[++codeWidth];
            else
                room = 0;
            // The measuring pass's limit, passed by at most the codes of one width.
            if constexpr (!Output::kCopies)
                if (at + length >= blockEnd) {
                    at += length;
                    return leave(Step::kOutputFull);
                }
        }
        // Only the window's copies leave, and walks need the prefix; the
        // measuring pass needs lengths alone.
        if constexpr (Output::kCopies)
            pending = CodeTableEntry::Copy(std::int32_t(at), std::uint32_t(length) + 1,
                                           Output::kCopiesLeave ? std::uint32_t(code) : 0);
        else
            pending = length + 1;
        if constexpr (kEager) Store(entries, nextCode, Widened(pending));
        at += length;
    }
}

}  // namespace

Step DecodeIntoWindow(DecoderCore& core, InputSlice& input, OutputWindow& output) {
    return Decode(core, input, output);
}

OutputLength MeasureOutput(DecoderCore& core, const std::uint8_t* stream, std::size_t streamLength,
                           int codeSize, std::size_t limit) {
    StartStream(core, codeSize, Roots::kInRow, limit + 1);
    // The same storage, as lengths: a root's is 1, the clear and end codes' 0.
    auto* const lengths = reinterpret_cast<LengthEntry*>(core.entries);
    for (std::uint32_t code = 0; code < core.codes.clear; ++code) lengths[code] = {1};
    lengths[core.codes.clear] = lengths[core.codes.end] = {0};
    NoOutput output;
    InputSlice input = SliceOf(stream, streamLength);
    const Step step = Decode(core, input, output);
    const std::size_t codes = output.Codes() + (core.state.nextCode - core.codes.first);
    return {core.state.at, step != Step::kInvalid, codes};
}

void DecodeIntoBuffer(DecoderCore& core, const std::uint8_t* stream, std::size_t streamLength, int codeSize,
                      std::uint8_t* buffer, std::size_t outputLength, bool literals) {
    StartStream(core, codeSize, Roots::kUncopied, outputLength);
    CallerBuffer output(buffer, outputLength);
    InputSlice input = SliceOf(stream, streamLength);
    if (literals)
        Decode<true>(core, input, output);
    else
        Decode(core, input, output);
}

}  // namespace qarn::detail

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
//  * Zero-filled entries, so that a code not defined yet fails the fast
//    path's test by its entry alone (a zero-filled block per call, and every
//    generation's entries cleared again at its clear code), in place of the
//    test of the code against nextCode: text through 64 KiB blocks 19.3
//    instructions a byte against 17.8 with the test, and every small call
//    paying for 32 KiB of zeros.
//  * The measuring pass over the decoder's own 64-bit entries: 70 % slower
//    than over 16-bit lengths on a 3.7 MB frame of a large screen, for 20 %
//    more instructions; with the lengths, and each stored as soon as it is
//    known, it runs as fast as the separate pass it replaced.
