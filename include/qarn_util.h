/* SPDX-License-Identifier: MIT */
/*
 * qarn_util.h - C helpers over the four functions of qarn.h: buffer to buffer
 * with the length written, a result code's name, the compress bound as a
 * function and the version string.
 *
 * Everything here is static inline and built on QarnCompressEx and
 * QarnDecompressEx: it adds no symbol to the library, and a program that
 * uses it links against the same four functions as any other. C99 or later
 * (it compiles as C++ too).
 *
 *   size_t written;
 *   int32_t result = QarnCompressBuffer(text, length, out, sizeof out, 8, &written);
 *   if (result != QarnOk) fprintf(stderr, "%s\n", QarnResultName(result));
 */
#ifndef QARN_UTIL_H
#define QARN_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "qarn.h"

/*
 * The buffer helpers' result beside those of qarn.h: the output does not fit
 * in the destination, whose capacity bytes hold its beginning. (The library's
 * own calls report this as QarnCodecError, as they do an invalid stream.) A
 * count-only call (null destination, capacity 0) gives it, with *written 0,
 * for an output longer than SIZE_MAX bytes: no destination could hold it, and
 * its length is no size_t. Only 32-bit targets meet such outputs in practice.
 */
enum QarnBufferResult { QarnDestinationTooSmall = 6 };

/* The name of a result code: "QarnOk", "QarnCodecError", ...; "unknown result" for others. */
static inline const char* QarnResultName(int32_t result) {
    switch (result) {
        case QarnOk:
            return "QarnOk";
        case QarnInputStopped:
            return "QarnInputStopped";
        case QarnNoMemory:
            return "QarnNoMemory";
        case QarnInputFailed:
            return "QarnInputFailed";
        case QarnCodecError:
            return "QarnCodecError";
        case QarnInvalidArgument:
            return "QarnInvalidArgument";
        case QarnDestinationTooSmall:
            return "QarnDestinationTooSmall";
        default:
            return "unknown result";
    }
}

/* QARN_COMPRESS_BOUND as a function: the longest stream sourceLength bytes can
 * give, or SIZE_MAX where that does not fit in a size_t. */
static inline uint64_t QarnCompressBound(uint64_t sourceLength) { return QARN_COMPRESS_BOUND(sourceLength); }

/* The version of these headers, "1.2.0" say. The library reports none of its own. */
static inline const char* QarnVersionString(void) { return QARN_VERSION_STRING; }

/* Private to the helpers below. */
typedef struct QarnBufferCall {
    const uint8_t* source;
    size_t sourceLeft;
    uint8_t* destination; /* null: count only */
    size_t capacity;
    size_t written;
    int tooSmall;
    int tooLong; /* count only: the output goes past SIZE_MAX */
} QarnBufferCall;

static inline int32_t QARN_CALL QarnBufferRead(int32_t* chunkLength, const uint8_t** chunkData,
                                               void* context) {
    QarnBufferCall* call = (QarnBufferCall*)context;
    size_t chunk = call->sourceLeft < (size_t)INT32_MAX ? call->sourceLeft : (size_t)INT32_MAX;
    if (chunk == 0) return QarnReadEnd;
    *chunkLength = (int32_t)chunk;
    *chunkData = call->source;
    call->source += chunk;
    call->sourceLeft -= chunk;
    return QarnReadChunk;
}

static inline int32_t QARN_CALL QarnBufferWrite(int32_t length, const uint8_t* data, void* context) {
    QarnBufferCall* call = (QarnBufferCall*)context;
    size_t size = length > 0 ? (size_t)length : 0;
    size_t room;
    if (call->destination == NULL) {
        if (size > SIZE_MAX - call->written) {
            call->tooLong = 1;
            return QarnWriteRefused;
        }
        call->written += size;
        return QarnWriteAccepted;
    }
    room = call->capacity - call->written;
    if (size > room) {
        if (room > 0) memcpy(call->destination + call->written, data, room);
        call->written = call->capacity;
        call->tooSmall = 1;
        return QarnWriteRefused;
    }
    if (size > 0) memcpy(call->destination + call->written, data, size);
    call->written += size;
    return QarnWriteAccepted;
}

static inline int32_t QarnBufferRun(int32_t(QARN_CALL* engine)(const QarnIo*, const QarnParams*),
                                    const void* source, size_t sourceLength, void* destination,
                                    size_t capacity, int codeSize, size_t* written) {
    QarnBufferCall call;
    QarnIo io;
    QarnParams params;
    int32_t result;
    if (written != NULL) *written = 0;
    /* The decoder reads only the low 8 bits of codeSize: 264 would pass for 8. */
    if (codeSize < 2 || codeSize > 11) return QarnInvalidArgument;
    if ((source == NULL && sourceLength > 0) || (destination == NULL && capacity > 0))
        return QarnInvalidArgument;
    call.source = (const uint8_t*)source;
    call.sourceLeft = sourceLength;
    call.destination = (uint8_t*)destination;
    call.capacity = capacity;
    call.written = 0;
    call.tooSmall = 0;
    call.tooLong = 0;
    io.size = (int32_t)sizeof io;
    io.read = QarnBufferRead;
    io.write = QarnBufferWrite;
    io.context = &call;
    /* The engine's block: small for a small destination, 64 KiB at most; 64 KiB
     * for counting, which has no destination to fit and counts in fewer calls. */
    io.bufferSize = (int32_t)(destination == NULL || capacity > 65536 ? 65536
                              : capacity < 4096                       ? 4096
                                                                      : capacity);
    params.reserved = 0;
    params.codeSize = codeSize;
    result = engine(&io, &params);
    if (call.tooLong) return QarnDestinationTooSmall; /* a length that is no size_t is never reported */
    if (written != NULL) *written = call.written;
    return call.tooSmall ? QarnDestinationTooSmall : result;
}

/*
 * QarnCompressBuffer: compress sourceLength bytes at source into the stream at
 * destination, a buffer of capacity bytes, with the given codeSize (2 to 11;
 * 8 for arbitrary bytes). *written (if written is not null) receives the
 * stream's length. A capacity of QarnCompressBound(sourceLength) always
 * suffices.
 *
 * Results: QarnOk; QarnDestinationTooSmall, with the stream's first capacity
 * bytes written; QarnCodecError for an input byte at or above 2^codeSize;
 * QarnInvalidArgument for a codeSize outside 2 to 11, or a null source or
 * destination with a length above 0; QarnNoMemory.
 *
 * A null destination with capacity 0 writes nothing and puts the stream's
 * length in *written; a stream longer than SIZE_MAX bytes (from an input of
 * more than 2/3 of SIZE_MAX) gives QarnDestinationTooSmall with *written 0.
 */
static inline int32_t QarnCompressBuffer(const void* source, size_t sourceLength, void* destination,
                                         size_t capacity, int codeSize, size_t* written) {
    return QarnBufferRun(QarnCompressEx, source, sourceLength, destination, capacity, codeSize, written);
}

/*
 * QarnDecompressBuffer: decode the stream of streamLength bytes at stream into
 * destination, a buffer of capacity bytes. *written receives the decoded
 * length. Bytes after the end code are ignored; a stream cut short decodes as
 * far as it goes.
 *
 * Results: QarnOk; QarnDestinationTooSmall, with the output's first capacity
 * bytes written; QarnCodecError for an invalid stream; QarnInvalidArgument
 * and QarnNoMemory as above.
 *
 * A null destination with capacity 0 writes nothing and puts the decoded
 * length in *written: the capacity a second call needs. An output longer than
 * SIZE_MAX bytes (4 GiB on 32-bit targets) gives QarnDestinationTooSmall with
 * *written 0, after counting stops there.
 */
static inline int32_t QarnDecompressBuffer(const void* stream, size_t streamLength, void* destination,
                                           size_t capacity, int codeSize, size_t* written) {
    return QarnBufferRun(QarnDecompressEx, stream, streamLength, destination, capacity, codeSize, written);
}

#endif /* QARN_UTIL_H */
