// SPDX-License-Identifier: MIT
#include "qarn_codec.h"

#include <algorithm>
#include <climits>

#include "qarn.h"

namespace qarn::bench {
namespace {

// What the two callbacks share during one engine call: ReadChunk advances next and remaining,
// WriteBlock appends to out. The chunk size must be at least 1, since 0 would hand over empty
// chunks and never reach the end.
struct StreamContext {
    const std::uint8_t* next;
    std::size_t remaining;
    std::size_t chunkSize;
    OutputBuffer* out;
};

std::int32_t QARN_CALL ReadChunk(std::int32_t* chunkLength, const std::uint8_t** chunkData, void* context) {
    auto* stream = static_cast<StreamContext*>(context);
    if (stream->remaining == 0) return QarnReadEnd;
    const std::size_t length = std::min(stream->chunkSize, stream->remaining);
    *chunkLength = std::int32_t(length);
    *chunkData = stream->next;
    // The chunk handed over points into the caller's input and nothing is copied, so the input has
    // to stay in place and unchanged until the engine returns.
    stream->next += length;
    stream->remaining -= length;
    return QarnReadChunk;
}

// A block that does not fit is refused whole, so `out` then holds just the blocks accepted before
// it.
std::int32_t QARN_CALL WriteBlock(std::int32_t length, const std::uint8_t* data, void* context) {
    return static_cast<StreamContext*>(context)->out->Append(data, std::size_t(length)) ? QarnWriteAccepted
                                                                                        : QarnWriteRefused;
}

// Serves both directions, as the compressing and decompressing engines have the same signature.
std::int32_t RunStreaming(std::int32_t(QARN_CALL* engine)(const QarnIo*, const QarnParams*),
                          const std::uint8_t* input, std::size_t length, const StreamSettings& settings,
                          OutputBuffer& out) {
    out.Clear();
    // Chunk lengths are reported as 32-bit integers, so a larger chunk size is cut to INT32_MAX.
    // The context lives on this stack frame and is valid only for the engine call below.
    StreamContext context{input, length, std::min<std::size_t>(settings.chunkSize, INT32_MAX), &out};
    const QarnIo io{sizeof(QarnIo), ReadChunk, WriteBlock, &context, settings.bufferSize};
    const QarnParams params{0, settings.codeSize};
    return engine(&io, &params);
}

// Saturates where a plain cast could turn negative: a buffer of 3 GiB is offered as 2147483647
// bytes.
std::int32_t Capacity(std::size_t bytes) { return std::int32_t(std::min<std::size_t>(bytes, INT32_MAX)); }

}  // namespace

std::int32_t StreamCompress(const std::uint8_t* input, std::size_t length, const StreamSettings& settings,
                            OutputBuffer& out, const QarnCalls& calls) {
    return RunStreaming(calls.compressEx, input, length, settings, out);
}

std::int32_t StreamDecompress(const std::uint8_t* stream, std::size_t length, const StreamSettings& settings,
                              OutputBuffer& out, const QarnCalls& calls) {
    return RunStreaming(calls.decompressEx, stream, length, settings, out);
}

std::size_t CompressBound(std::size_t length) { return std::size_t(QARN_COMPRESS_BOUND(length)); }

std::int32_t MemoryCompress(const std::uint8_t* input, std::size_t length, OutputBuffer& out,
                            const QarnCalls& calls) {
    out.Clear();
    // The second value is the codeSize, 8 as in the default StreamSettings, so memory and
    // streaming figures compare like with like.
    const QarnParams params{0, 8};
    const std::int32_t capacity = Capacity(out.Capacity());
    return calls.compress(Capacity(length), input, &params, &capacity, out.Data());
}

std::int32_t MemoryDecompress(const std::uint8_t* stream, std::size_t length, std::size_t decodedLength,
                              OutputBuffer& out, const QarnCalls& calls) {
    out.Clear();
    const QarnParams params{0, 8};
    // The smaller of the two keeps the call inside the buffer even when the caller asks for more
    // than it holds.
    const std::int32_t capacity = Capacity(std::min(decodedLength, out.Capacity()));
    const std::int32_t result = calls.decompress(Capacity(length), stream, &params, &capacity, out.Data());
    // The call wrote through Data(), which leaves the length alone, so it is set here. The value
    // is the capacity offered, not a count from the library; after a failure the buffer stays
    // empty.
    if (result == QarnOk) out.SetLength(std::size_t(capacity));
    return result;
}

}  // namespace qarn::bench
