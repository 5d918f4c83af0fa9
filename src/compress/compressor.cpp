// SPDX-License-Identifier: MIT
// QarnCompressEx and QarnCompress: the encoder.
//
// Greedy LZW: the string matched so far (its label) is extended byte by byte
// while the table knows the longer string; on a miss the string's code is
// written, the longer string is added, and the missing byte starts a new match.
// The width grows right after the string with code 2^width is added; when the
// table is full the next miss writes a clear code at 12 bits and starts a new
// generation.
//
// Why it is fast: a byte's search starts at a slot computed from the index of
// the slot the previous search ended at and the byte alone (see StringSlots),
// so the loop runs ahead of its loads and waits on them only where a branch
// was mispredicted; a search nearly always ends at its first slot: free (a
// miss, where the string is added), known from one load of the 64 KiB of
// slots, or found, confirmed by one more load from the keys beside them. The
// hit/miss branch therefore waits for one load. The next byte's step is read
// before that branch, so that the next search's first slot is known as soon
// as it is taken, after a hit or a miss. The loop runs over the caller's
// chunk in place with its state in registers, and codes go out through a
// packer that does one store per code: into a block for the writer
// (BitPacker), or straight into QarnCompress's destination (DestinationPacker).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "../interface/chunk_reader.h"
#include "../interface/storage.h"
#include "../interface/stream_arguments.h"
#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "bit_packer.h"
#include "compressor.h"
#include "destination_packer.h"
#include "qarn.h"

namespace qarn::detail {
namespace {

std::int32_t ResultOfEndedInput(std::int32_t status) {
    if (status == QarnReadStop) return QarnInputStopped;
    return QarnInputFailed;
}

struct Chunk {
    std::int32_t status;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

// Out of line, so that the reader's arguments do not hold registers that the
// coding loop needs.
QARN_NO_INLINE Chunk NextChunk(const QarnIo& io) {
    Chunk chunk{};
    chunk.status = ReadNextChunk(io, chunk.begin, chunk.end);
    return chunk;
}

// Whether the coding loop reads a byte ahead (see Encode). That loop keeps
// more values in registers than the one-byte-at-a-time loop; 32-bit x86, with
// seven, spills them and runs it up to 15 % slower, so targets with 32-bit
// pointers run the other.
inline constexpr bool kReadAhead = sizeof(void*) >= 8;

// Runs the coding loop until the input ends or something fails; returns the
// call's result. kCheckBytes: codeSize is below 8, so not every byte is a root.
// Packer: BitPacker (blocks to the writer) or DestinationPacker (QarnCompress).
template <bool kCheckBytes, typename Packer>
std::int32_t Encode(const QarnIo& io, int codeSize, CodeTable* table, Packer packer) {
    const std::uint32_t clearCode = ResetTable(table);
    const std::uint32_t endCode = clearCode + 1;
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize));
    const std::uint32_t firstInvalidByte = clearCode;

    unsigned codeWidth = initialWidth;
    std::uint32_t widthLimit = 1u << codeWidth;
    if (!packer.Emit(clearCode, codeWidth)) return QarnCodecError;

    Chunk chunk = NextChunk(io);
    std::int32_t status = chunk.status;
    if (status != QarnReadChunk) {
        if (status != QarnReadEnd) return ResultOfEndedInput(status);
        if (!packer.Emit(endCode, codeWidth) || !packer.Finish()) return QarnCodecError;
        return QarnOk;
    }
    const std::uint8_t* byte = chunk.begin;
    const std::uint8_t* lastByte = chunk.end - 1;
    if (kCheckBytes && *byte >= firstInvalidByte) return QarnCodecError;
    // The matched string, by its label (see StringSlots) and its slot's
    // contents, which hold its code.
    std::size_t label = RootLabel(*byte);
    std::size_t matched = SlotOfCode(*byte);
    ++byte;

    StringSlots* const strings = table->buckets;
    std::uint32_t nextCode = table->nextCode;
    // The table's own nextCode, for the next ResetTable, whichever way the loop ends.
    auto leave = [&](std::int32_t result) {
        table->nextCode = std::uint16_t(nextCode);
        return result;
    };
    // A miss: `missed`, the matched string followed by `suffix`, is added (or,
    // with the table full, a new generation begins), `suffix` starts the next
    // match, `startNext` is given its label, and then the matched string's code
    // goes out. Returns false when the writer refused. (The one-byte-at-a-time
    // loop below writes the code first, as it always did on 32-bit targets.)
    auto miss = [&](const SlotSearch& missed, std::uint32_t suffix, auto&& startNext)
                    QARN_FORCE_INLINE_LAMBDA {
                        std::uint32_t code = SlotCode(matched);
                        const unsigned width = codeWidth;
                        if (nextCode < widthLimit) [[likely]] {
                            PlaceString(strings, missed, nextCode++);
                        } else if (codeWidth < kMaxCodeWidth) {
                            // The string with code 2^width: from the next code on, one bit more.
                            PlaceString(strings, missed, nextCode++);
                            ++codeWidth;
                            widthLimit <<= 1;
                        } else {
                            // Full table, width 12: the string that missed is never
                            // added, and a clear code follows the code.
                            if (!packer.Emit(code, width)) [[unlikely]]
                                return false;
                            code = clearCode;
                            table->nextCode = std::uint16_t(nextCode);
                            ResetTable(table);
                            nextCode = table->nextCode;
                            codeWidth = initialWidth;
                            widthLimit = 1u << codeWidth;
                        }
                        matched = SlotOfCode(suffix);
                        startNext(RootLabel(suffix));
                        return packer.Emit(code, width);
                    };
    for (;;) {
        if (byte > lastByte) {
            chunk = NextChunk(io);
            status = chunk.status;
            if (status != QarnReadChunk) break;
            byte = chunk.begin;
            lastByte = chunk.end - 1;
        }
        if constexpr (kReadAhead) {
            // The first slot of the search for the matched string followed by
            // the byte at `byte`. Inside the loop the matched string is known
            // by that slot and by its own slot's contents (`matched`), which
            // hold its code; its label is needed again only at the chunk's end.
            std::size_t first = FirstSlot(label, strings->step[*byte]);
            // Every byte but the chunk's last: the next byte's step is read
            // before this byte's search is known, so that the next search's
            // first slot is at hand at once, after a hit or a miss. Its
            // contents are loaded at the top of the next byte, not here: a
            // value carried through the miss would push the packer's state out
            // of registers (GCC spills it to the stack).
            while (byte != lastByte) {
                const std::uint32_t suffix = byte[0];
                if (kCheckBytes && suffix >= firstInvalidByte) [[unlikely]]
                    return leave(QarnCodecError);
                const std::size_t nextStep = strings->step[byte[1]];
                const std::size_t value = strings->slot[first];
                ++byte;
                SlotSearch found{false, 0, first, suffix};
                if (value != 0) [[likely]] {
                    if (strings->key[value] == suffix) [[likely]] {
                        matched = value;
                        first = FirstSlot(first, nextStep);
                        continue;
                    }
                    found = ProbePastFirstSlot(strings, first, suffix);
                    if (found.found) {
                        matched = found.value;
                        first = FirstSlot(found.slot, nextStep);
                        continue;
                    }
                }
                // The string is added before its code goes out, so that the
                // next search, which may start at the slot just taken, sees it.
                const bool written = miss(found, suffix, [&](std::size_t next) QARN_FORCE_INLINE_LAMBDA {
                    first = FirstSlot(next, nextStep);
                });
                if (!written) [[unlikely]]
                    return leave(QarnCodecError);
            }
            // The chunk's last byte.
            const std::uint32_t suffix = *byte;
            if (kCheckBytes && suffix >= firstInvalidByte) [[unlikely]]
                return leave(QarnCodecError);
            ++byte;
            const std::size_t value = strings->slot[first];
            SlotSearch found{false, 0, first, suffix};
            if (value != 0)
                found = strings->key[value] == suffix ? SlotSearch{true, value, first, suffix}
                                                      : ProbePastFirstSlot(strings, first, suffix);
            if (found.found) {
                matched = found.value;
                label = found.slot;
            } else if (!miss(found, suffix,
                             [&](std::size_t next) QARN_FORCE_INLINE_LAMBDA { label = next; })) {
                return leave(QarnCodecError);
            }
        } else {
            // One byte at a time: a hit waits for nothing but its own search,
            // and a miss computes the next search's first slot from scratch.
            std::uint32_t suffix = 0;
            SlotSearch found{};
            while (byte <= lastByte) {
                suffix = *byte;
                if (kCheckBytes && suffix >= firstInvalidByte) [[unlikely]]
                    return leave(QarnCodecError);
                found = SearchSlots(strings, FirstSlot(label, strings->step[suffix]), suffix);
                if (!found.found) [[unlikely]]
                    break;
                label = found.slot;
                ++byte;
            }
            if (byte > lastByte) continue;
            ++byte;

            if (!packer.Emit(SlotCode(strings->slot[label]), codeWidth)) [[unlikely]]
                return leave(QarnCodecError);
            if (nextCode < widthLimit) [[likely]] {
                PlaceString(strings, found, nextCode++);
            } else if (codeWidth < kMaxCodeWidth) {
                PlaceString(strings, found, nextCode++);
                ++codeWidth;
                widthLimit <<= 1;
            } else {
                if (!packer.Emit(clearCode, codeWidth)) [[unlikely]]
                    return leave(QarnCodecError);
                table->nextCode = std::uint16_t(nextCode);
                ResetTable(table);
                nextCode = table->nextCode;
                codeWidth = initialWidth;
                widthLimit = 1u << codeWidth;
            }
            label = RootLabel(suffix);
        }
    }
    if (status != QarnReadEnd) return leave(ResultOfEndedInput(status));

    if (!kReadAhead) matched = strings->slot[label];
    if (!packer.Emit(SlotCode(matched), codeWidth) || !packer.Emit(endCode, codeWidth) || !packer.Finish())
        return leave(QarnCodecError);
    return leave(QarnOk);
}

// A reader that hands over one buffer as one chunk, then ends the input.
struct OneChunk {
    const std::uint8_t* data;
    std::int32_t length;
};

std::int32_t QARN_CALL ReadOneChunk(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                    void* context) {
    auto* chunk = static_cast<OneChunk*>(context);
    if (chunk->length <= 0) return QarnReadEnd;
    *chunkLength = chunk->length;
    *chunkData = chunk->data;
    chunk->length = 0;
    return QarnReadChunk;
}

QarnIo ReaderOf(OneChunk& chunk) {
    QarnIo io{};
    io.read = ReadOneChunk;
    io.context = &chunk;
    return io;
}

struct ByteCount {
    std::int32_t count;
    std::int32_t enough;
};

// Counts the bytes of a stream handed over one by one, and stops it once
// there are enough.
std::int32_t QARN_CALL CountByte(std::int32_t, const std::uint8_t*, void* context) {
    auto* bytes = static_cast<ByteCount*>(context);
    return ++bytes->count < bytes->enough ? QarnWriteAccepted : QarnWriteRefused;
}

// The source holds a byte that is no root (at `invalid`), so the call fails
// there with QarnCodecError. A streaming call would by then have handed the
// destination its first capacity bytes if the codes written before that byte
// reach them, and nothing otherwise: first count them, without writing, then
// write them if they do.
std::int32_t CompressUpToInvalidByte(const std::uint8_t* source, std::int32_t length, std::int32_t invalid,
                                     int codeSize, CodeTable* table, std::uint8_t* destination,
                                     std::int32_t capacity, std::uint8_t* spare) {
    OneChunk whole{source, length};
    ByteCount bytes{0, capacity};
    const OutputBlock counted{spare, 1, CountByte, &bytes};
    Encode<true>(ReaderOf(whole), codeSize, table, BitPacker(counted));
    if (bytes.count < capacity) return QarnCodecError;
    // The bytes before the invalid one give a stream longer than the capacity,
    // which stops at the capacity with its first bytes in place.
    OneChunk before{source, invalid};
    const Destination into{destination, std::size_t(capacity), spare};
    Encode<false>(ReaderOf(before), codeSize, table, DestinationPacker(into));
    return QarnCodecError;
}

}  // namespace

std::int32_t CompressToDestination(std::int32_t sourceLength, const std::uint8_t* source,
                                   const QarnParams* params, std::int32_t capacity,
                                   std::uint8_t* destination) {
    if (!IsValidCodeSize(params->codeSize)) return QarnInvalidArgument;
    const int codeSize = params->codeSize;
    const std::int32_t length = sourceLength > 0 ? sourceLength : 0;

    auto* spare = static_cast<std::uint8_t*>(AcquireStorage(DestinationPacker::kSpareBytes));
    if (spare == nullptr) return QarnNoMemory;
    CodeTable* table = nullptr;
    if (!CreateTable(&table, codeSize, /*withBuckets=*/true)) {
        ReleaseStorage(spare);
        return QarnNoMemory;
    }

    std::int32_t result;
    const std::uint8_t* invalid =
        codeSize < 8 ? std::find_if(source, source + length,
                                    [&](std::uint8_t byte) { return byte >= ClearCode(codeSize); })
                     : source + length;
    if (invalid != source + length) {
        result = CompressUpToInvalidByte(source, length, std::int32_t(invalid - source), codeSize, table,
                                         destination, capacity, spare);
    } else {
        OneChunk whole{source, length};
        const Destination into{destination, std::size_t(capacity), spare};
        result = Encode<false>(ReaderOf(whole), codeSize, table, DestinationPacker(into));
    }

    ReleaseTable(table);
    ReleaseStorage(spare);
    return result;
}

}  // namespace qarn::detail

extern "C" QARN_API int32_t QARN_CALL QarnCompressEx(const QarnIo* io, const QarnParams* params) {
    using namespace qarn::detail;
    if (!AreUsableStreamArguments(io, params) || !IsValidCodeSize(params->codeSize))
        return QarnInvalidArgument;
    const QarnIo ioCopy = *io;
    const int codeSize = params->codeSize;

    const std::size_t blockSize = std::size_t(ioCopy.bufferSize);
    auto* block = static_cast<std::uint8_t*>(AcquireStorage(blockSize + BitPacker::kSpareBytes));
    if (block == nullptr) return QarnNoMemory;
    CodeTable* table = nullptr;
    if (!CreateTable(&table, codeSize, /*withBuckets=*/true)) {
        ReleaseStorage(block);
        return QarnNoMemory;
    }

    const OutputBlock output{block, blockSize, ioCopy.write, ioCopy.context};
    const std::int32_t result = codeSize < 8 ? Encode<true>(ioCopy, codeSize, table, BitPacker(output))
                                             : Encode<false>(ioCopy, codeSize, table, BitPacker(output));

    ReleaseTable(table);
    ReleaseStorage(block);
    return result;
}

// Tried on the coding loop and measured slower (instruction counts under
// callgrind, and throughput, on the corpora of bench/ and the peers' harness):
//  * slots labelled by code, the next probe computed from the loaded slot:
//    every byte's search then waits for the previous one's load (the engine
//    before this one);
//  * a byte step of 0 for byte 0: strings ending in 0 crowd the roots' slots,
//    and machine code meets twice the collisions;
//  * 16384 slots: 5 to 16 % slower on large inputs than 32768, with slots of
//    2 bytes as with slots of 4;
//  * 32768 slots of 4 bytes, each holding code, byte and distance: 5 to 9 %
//    faster on large inputs than these slots before the free-slot test below,
//    but a 1 KiB call about 10 % slower, every call acquiring 136 KiB
//    zero-filled where this takes 88.5 KiB;
//  * the key tested before the free slot: the hit/miss branch then waits for
//    two loads, 8 to 14 % slower on text and machine code;
//  * answering that branch from other data: a bitmap of taken slots (4 KiB,
//    in the first-level cache; up to 28 % slower), or a 4-bit tag of the byte
//    in the slot (no gain): both cost more instructions than they save;
//  * keys of 2 bytes, with far distances in a second array: 4 % slower;
//  * prefetching the slot where the next string would start after a miss:
//    5 to 15 % slower;
//  * one loop for hits and misses with the hit marked likely: the compiler
//    then keeps the packer's state on the stack, and the miss path is the
//    main one on random data; the inner loop for hits avoids both.
// Measured slower on a prototype of this loop: a first slot at label + step
// (strings of the same bytes in another order meet; chains of over 1,600
// slots on palettized data), a branch-free hit/miss step, and loading the
// next byte's first slot by hand before the current slot's test.
