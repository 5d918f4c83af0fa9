// SPDX-License-Identifier: MIT
// QarnCompressEx: the encoder.
//
// Greedy LZW: the string matched so far (prefixCode) is extended byte by byte
// while the table knows the longer string; on a miss the prefix's code is
// written, the longer string is added, and the missing byte starts a new match.
// The width grows right after the string with code 2^width is added; when the
// table is full the next miss writes a clear code at 12 bits and starts a new
// generation.
//
// Why it is fast: each input byte costs, nearly always, one probe of a 32 KiB
// slot array that stays in cache, and one byte's search waits on the previous
// one only for that load and two ALU operations (see BucketOf); a miss reuses
// the slot its search ended in for the addition. The loop runs over the
// caller's chunk in place with its state in registers, and codes go out through
// a packer that does one store per code.
#include <cstddef>
#include <cstdint>

#include "../interface/chunk_reader.h"
#include "../interface/storage.h"
#include "../interface/stream_arguments.h"
#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "bit_packer.h"
#include "qarn.h"

namespace qarn::detail {
namespace {

std::int32_t ResultOfEndedInput(std::int32_t status) {
    if (status == QarnReadStop) return QarnInputStopped;
    return QarnInputFailed;
}

// Runs the coding loop until the input ends or something fails; returns the
// call's result. kCheckBytes: codeSize is below 8, so not every byte is a root.
template <bool kCheckBytes>
std::int32_t Encode(const QarnIo& io, int codeSize, CodeTable* table, const OutputBlock& block) {
    BitPacker packer(block);
    const std::uint32_t clearCode = ResetTable(table);
    const std::uint32_t endCode = clearCode + 1;
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize));
    const std::uint32_t firstInvalidByte = clearCode;

    unsigned codeWidth = initialWidth;
    std::uint32_t widthLimit = 1u << codeWidth;
    if (!packer.Emit(clearCode, codeWidth)) return QarnCodecError;

    const std::uint8_t* byte = nullptr;
    const std::uint8_t* chunkEnd = nullptr;
    std::int32_t status = ReadNextChunk(io, byte, chunkEnd);
    if (status != QarnReadChunk) {
        if (status != QarnReadEnd) return ResultOfEndedInput(status);
        if (!packer.Emit(endCode, codeWidth) || !packer.HandOverLastBlock()) return QarnCodecError;
        return QarnOk;
    }
    if (kCheckBytes && *byte >= firstInvalidByte) return QarnCodecError;
    // The matched string goes by its id (see IdOfCode) inside the loop.
    std::uint32_t prefixId = IdOfCode(*byte++, clearCode);

    std::uint32_t* const slots = table->buckets;
    std::uint32_t nextCode = table->nextCode;
    for (;;) {
        for (; byte != chunkEnd; ++byte) {
            const std::uint32_t suffix = *byte;
            if (kCheckBytes && suffix >= firstInvalidByte) [[unlikely]]
                return QarnCodecError;
            const std::uint32_t key = StringKey(prefixId, suffix);
            const SlotProbe probe = ProbeSlots(slots, key, BucketOf(prefixId, SuffixHash(suffix)));
            if (probe.value != 0) {
                prefixId = probe.value & 0xFFF;
                continue;
            }

            if (!packer.Emit(CodeOfId(prefixId, clearCode), codeWidth)) [[unlikely]]
                return QarnCodecError;
            if (nextCode < kTableSize) [[likely]] {
                slots[probe.slot] = key << 12 | IdOfCode(nextCode, clearCode);
                ++nextCode;
                if (nextCode > widthLimit) [[unlikely]] {
                    ++codeWidth;
                    widthLimit <<= 1;
                }
            } else {
                // Full table, width 12: the string that missed is never added.
                if (!packer.Emit(clearCode, codeWidth)) [[unlikely]]
                    return QarnCodecError;
                table->nextCode = std::uint16_t(nextCode);
                ResetTable(table);
                nextCode = table->nextCode;
                codeWidth = initialWidth;
                widthLimit = 1u << codeWidth;
            }
            prefixId = IdOfCode(suffix, clearCode);
        }

        status = ReadNextChunk(io, byte, chunkEnd);
        if (status != QarnReadChunk) break;
    }
    if (status != QarnReadEnd) return ResultOfEndedInput(status);

    if (!packer.Emit(CodeOfId(prefixId, clearCode), codeWidth) || !packer.Emit(endCode, codeWidth) ||
        !packer.HandOverLastBlock())
        return QarnCodecError;
    return QarnOk;
}

}  // namespace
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
    const std::int32_t result = codeSize < 8 ? Encode<true>(ioCopy, codeSize, table, output)
                                             : Encode<false>(ioCopy, codeSize, table, output);

    ReleaseTable(table);
    ReleaseStorage(block);
    return result;
}
