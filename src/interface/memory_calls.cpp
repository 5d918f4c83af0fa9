// SPDX-License-Identifier: MIT
// The memory calls' shared argument checks, and QarnDecompress: one caller
// buffer into another, through the streaming call with a built-in reader and
// writer.
//
// The reader hands over the whole source as one chunk; the destination's
// capacity is also the engine's block size, so output that fits goes out in a
// single block and any block past the capacity is refused, which ends the call.
// QarnDecompress's engine writes a large destination straight in place.
// (QarnCompress, in compress_calls.cpp, always does.)
#include <cstdint>
#include <cstring>

#include "../decompress/decompressor.h"
#include "memory_arguments.h"
#include "qarn.h"

namespace qarn::detail {
namespace {

struct MemoryContext {
    std::int32_t sourceRemaining;
    const std::uint8_t* sourcePosition;
    std::int32_t destinationRemaining;
    std::uint8_t* destinationPosition;
};

std::int32_t QARN_CALL MemoryReader(std::int32_t* chunkLength, const std::uint8_t** chunkData,
                                    void* context) {
    auto* memory = static_cast<MemoryContext*>(context);
    if (memory->sourceRemaining <= 0) return QarnReadEnd;
    *chunkLength = memory->sourceRemaining;
    *chunkData = memory->sourcePosition;
    memory->sourcePosition += memory->sourceRemaining;
    memory->sourceRemaining = 0;
    return QarnReadChunk;
}

std::int32_t QARN_CALL MemoryWriter(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* memory = static_cast<MemoryContext*>(context);
    if (memory->destinationRemaining < length) return QarnWriteRefused;
    if (length > 0) std::memcpy(memory->destinationPosition, data, std::size_t(length));
    memory->destinationRemaining -= length;
    memory->destinationPosition += length;
    return QarnWriteAccepted;
}

bool Overlap(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength) {
    const auto aStart = reinterpret_cast<std::uintptr_t>(a);
    const auto bStart = reinterpret_cast<std::uintptr_t>(b);
    return aLength != 0 && bLength != 0 && aStart < bStart + bLength && bStart < aStart + aLength;
}

}  // namespace

bool ReadMemoryArguments(std::int32_t sourceLength, const std::uint8_t* source, const QarnParams* params,
                         const std::int32_t* destinationCapacity, const std::uint8_t* destination,
                         MemoryArguments& arguments) {
    if (params == nullptr || destinationCapacity == nullptr) return false;
    const std::int32_t capacity = *destinationCapacity;  // read once, never written
    const std::int32_t sourceBytes = sourceLength > 0 ? sourceLength : 0;
    if (capacity <= 0 || destination == nullptr || (sourceBytes > 0 && source == nullptr) ||
        Overlap(source, std::size_t(sourceBytes), destination, std::size_t(capacity)))
        return false;
    arguments = {sourceBytes, capacity};
    return true;
}

namespace {

using StreamingCall = int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

std::int32_t RunInMemory(StreamingCall engine, std::int32_t sourceLength, const std::uint8_t* source,
                         const QarnParams* params, const std::int32_t* destinationCapacity,
                         std::uint8_t* destination) {
    MemoryArguments arguments;
    if (!ReadMemoryArguments(sourceLength, source, params, destinationCapacity, destination, arguments))
        return QarnInvalidArgument;

    MemoryContext memory{arguments.sourceLength, source, arguments.capacity, destination};
    QarnIo io{};
    io.size = std::int32_t(sizeof(QarnIo));
    io.read = MemoryReader;
    io.write = MemoryWriter;
    io.context = &memory;
    io.bufferSize = arguments.capacity;
    return engine(&io, params);
}

}  // namespace
}  // namespace qarn::detail

namespace qarn::detail {
namespace {

// QarnDecompress's engine: a large destination is written in place, not
// handed over in blocks to MemoryWriter, so that no buffer as large as the
// destination is needed; a small one takes the streaming call's way, through
// a window no larger than the destination needs, as every byte acquired is
// zero-filled and a small call pays for little else.
std::int32_t QARN_CALL DecompressIntoDestination(const QarnIo* io, const QarnParams* params) {
    const auto& memory = *static_cast<const MemoryContext*>(io->context);
    if (memory.destinationRemaining <= kLargestWindowedDestination)
        return DecompressInBlocks(io, params, /*minimumWindow=*/0);
    return DecompressIntoBuffer(memory.sourcePosition, memory.sourceRemaining, params->codeSize,
                                memory.destinationPosition, memory.destinationRemaining);
}

}  // namespace
}  // namespace qarn::detail

extern "C" QARN_API int32_t QARN_CALL QarnDecompress(int32_t sourceLength, const uint8_t* source,
                                                     const QarnParams* params,
                                                     const int32_t* destinationCapacity,
                                                     uint8_t* destination) {
    return qarn::detail::RunInMemory(qarn::detail::DecompressIntoDestination, sourceLength, source, params,
                                     destinationCapacity, destination);
}
