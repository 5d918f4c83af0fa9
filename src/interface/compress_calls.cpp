// SPDX-License-Identifier: MIT
// QarnCompressEx and QarnCompress: the encoder's step driven by the reader
// and the writer, and straight into the caller's destination.
//
// Each call takes one block of working storage, of undefined contents: the
// string slots, then the output block (QarnCompressEx) or the destination
// packer's spare bytes (QarnCompress). One block, so that a call's storage
// goes back to the allocator in one piece: a block of QarnCompressEx's size
// is mapped for the first call and comes from the heap for the later ones,
// where blocks acquired apart would make the allocator give memory back to
// the system at every call and take it again at the next.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "../compress/encoder.h"
#include "chunk_reader.h"
#include "memory_arguments.h"
#include "qarn.h"
#include "storage.h"
#include "stream_arguments.h"

namespace qarn::detail {
namespace {

// A call's storage: the slots, then `extraBytes` more.
struct CallStorage {
    explicit CallStorage(std::size_t extraBytes)
        : block(AcquireUnfilledStorage(sizeof(StringSlots) + extraBytes)),
          strings(static_cast<StringSlots*>(block)),
          bytes(block != nullptr ? reinterpret_cast<std::uint8_t*>(strings + 1) : nullptr) {}
    ~CallStorage() { ReleaseStorage(block); }
    CallStorage(const CallStorage&) = delete;
    CallStorage& operator=(const CallStorage&) = delete;

    void* const block;
    StringSlots* const strings;
    std::uint8_t* const bytes;
};

std::int32_t ResultOfEndedInput(std::int32_t status) {
    if (status == QarnReadStop) return QarnInputStopped;
    return QarnInputFailed;
}

// Hands every full block of the packer to the writer. Returns false when the
// writer refused one.
bool HandOverFullBlocks(const QarnIo& io, BitPacker& packer) {
    const std::size_t size = packer.Size();
    std::size_t handedOver = 0;
    do {
        if (io.write(std::int32_t(size), packer.Data() + handedOver, io.context) != QarnWriteAccepted)
            return false;
        handedOver += size;
    } while (packer.CompleteBytes() - handedOver >= size);
    packer.Drop(handedOver);
    return true;
}

std::int32_t CompressThroughCallbacks(const QarnIo& io, int codeSize, StringSlots* strings,
                                      std::uint8_t* block) {
    EncoderCore core;
    core.strings = strings;
    BitPacker packer(block, std::size_t(io.bufferSize));
    StartStream(core, codeSize, packer);
    const std::uint8_t* byte = nullptr;
    const std::uint8_t* end = nullptr;
    for (;;) {
        // With one-byte blocks the clear code fills one before the reader is asked.
        if (packer.Full() && !HandOverFullBlocks(io, packer)) return QarnCodecError;
        const Step step = Encode(core, byte, end, packer);
        if (step == Step::kInvalid) return QarnCodecError;
        if (step == Step::kNeedInput) {
            const std::int32_t status = ReadNextChunk(io, byte, end);
            if (status == QarnReadEnd) break;
            if (status != QarnReadChunk) return ResultOfEndedInput(status);
        }
    }
    Finish(core, packer);
    if (packer.Full() && !HandOverFullBlocks(io, packer)) return QarnCodecError;
    const bool accepted =
        io.write(std::int32_t(packer.WrittenBytes()), packer.Data(), io.context) == QarnWriteAccepted;
    return accepted ? QarnOk : QarnCodecError;
}

// The whole source, of roots only, into the destination.
std::int32_t CompressWhole(const std::uint8_t* source, std::size_t length, int codeSize, StringSlots* strings,
                           const Destination& into) {
    EncoderCore core;
    core.strings = strings;
    DestinationPacker packer(into);
    StartStream(core, codeSize, packer);
    core.checkBytes = false;
    const std::uint8_t* byte = source;
    if (Encode(core, byte, source + length, packer) == Step::kOutputFull) return QarnCodecError;
    Finish(core, packer);
    return packer.Finish() ? QarnOk : QarnCodecError;
}

// The source holds a byte that is no root (at `invalid`), so the call fails
// there with QarnCodecError. A streaming call would by then have handed the
// destination its first capacity bytes if the codes written before that byte
// reach them, and nothing otherwise: first count them, without writing, then
// write them if they do.
std::int32_t CompressUpToInvalidByte(const std::uint8_t* source, const std::uint8_t* invalid, int codeSize,
                                     StringSlots* strings, const Destination& into) {
    EncoderCore core;
    core.strings = strings;
    // The spare bytes as a block of 8 with 8 spare bytes of its own.
    BitPacker counter(into.spare, DestinationPacker::kSpareBytes - BitPacker::kSpareBytes);
    StartStream(core, codeSize, counter);
    std::size_t counted = 0;
    const std::uint8_t* byte = source;
    while (counted + counter.CompleteBytes() < into.capacity) {
        if (counter.Full()) {
            counted += counter.CompleteBytes();
            counter.Drop(counter.CompleteBytes());
        }
        if (Encode(core, byte, invalid + 1, counter) == Step::kInvalid) break;
    }
    if (counted + counter.CompleteBytes() >= into.capacity) {
        // The stream before the invalid byte and its last codes are longer
        // than the capacity, so it stops there with its first bytes in place.
        CompressWhole(source, std::size_t(invalid - source), codeSize, strings, into);
    }
    return QarnCodecError;
}

std::int32_t CompressToDestination(const std::uint8_t* source, std::size_t length, int codeSize,
                                   std::uint8_t* destination, std::size_t capacity) {
    CallStorage storage(DestinationPacker::kSpareBytes);
    if (storage.block == nullptr) return QarnNoMemory;
    const Destination into{destination, capacity, storage.bytes};
    const std::uint8_t* const end = source + length;
    const std::uint8_t* invalid =
        codeSize < 8
            ? std::find_if(source, end, [&](std::uint8_t byte) { return byte >= ClearCode(codeSize); })
            : end;
    if (invalid != end) return CompressUpToInvalidByte(source, invalid, codeSize, storage.strings, into);
    return CompressWhole(source, length, codeSize, storage.strings, into);
}

}  // namespace
}  // namespace qarn::detail

extern "C" QARN_API int32_t QARN_CALL QarnCompressEx(const QarnIo* io, const QarnParams* params) {
    using namespace qarn::detail;
    if (!AreUsableStreamArguments(io, params) || !IsValidCodeSize(params->codeSize))
        return QarnInvalidArgument;
    const QarnIo ioCopy = *io;
    CallStorage storage(std::size_t(ioCopy.bufferSize) + BitPacker::kSpareBytes);
    if (storage.block == nullptr) return QarnNoMemory;
    return CompressThroughCallbacks(ioCopy, params->codeSize, storage.strings, storage.bytes);
}

extern "C" QARN_API int32_t QARN_CALL QarnCompress(int32_t sourceLength, const uint8_t* source,
                                                   const QarnParams* params,
                                                   const int32_t* destinationCapacity, uint8_t* destination) {
    using namespace qarn::detail;
    MemoryArguments arguments;
    if (!ReadMemoryArguments(sourceLength, source, params, destinationCapacity, destination, arguments) ||
        !IsValidCodeSize(params->codeSize))
        return QarnInvalidArgument;
    return CompressToDestination(source, std::size_t(arguments.sourceLength), params->codeSize, destination,
                                 std::size_t(arguments.capacity));
}
