/* SPDX-License-Identifier: MIT */
/* A C90 program using the public header: compresses and decompresses through
 * the shared library and checks the result. */
#include <stdio.h>
#include <string.h>

#include "qarn.h"

/* Feeds one fixed text to QarnCompressEx through two callbacks, compares the collected stream with
   the expected bytes, then has QarnDecompress turn those expected bytes back into the text. The
   callbacks reach main's state only through the context array of two pointers. The exit status is
   1 at the first mismatch, otherwise 0. */
static const char text[] = "TOBEORNOTTOBEORTOBEORNOT";
static const uint8_t expected[21] = {0x00, 0xa9, 0x3c, 0x11, 0x52, 0xe4, 0x89, 0x14, 0x27, 0x4f, 0xa8,
                                     0x08, 0x24, 0x68, 0x70, 0x61, 0xc1, 0x83, 0x09, 0x03, 0x02};

struct Sink {
    uint8_t bytes[64];
    int32_t length;
};

static int32_t QARN_CALL ReadOnce(int32_t* chunkLength, const uint8_t** chunkData, void* context) {
    int* done = (int*)((void**)context)[0];
    if (*done) return QarnReadEnd;
    *done = 1;
    *chunkLength = (int32_t)strlen(text);
    *chunkData = (const uint8_t*)text;
    return QarnReadChunk;
}

static int32_t QARN_CALL Collect(int32_t length, const uint8_t* data, void* context) {
    struct Sink* sink = (struct Sink*)((void**)context)[1];
    /* Checked before the copy: with 60 bytes held, a block of 5 is refused and nothing of it is
       stored. */
    if (sink->length + length > (int32_t)sizeof sink->bytes) return QarnWriteRefused;
    memcpy(sink->bytes + sink->length, data, (size_t)length);
    sink->length += length;
    return QarnWriteAccepted;
}

int main(void) {
    QarnParams params;
    QarnIo io;
    struct Sink sink;
    int done = 0;
    void* context[2];
    uint8_t decoded[64];
    int32_t capacity = 64;
    int32_t result;

    params.reserved = 0;
    params.codeSize = 8;
    sink.length = 0;
    /* The callbacks cast these slots by position, so the order here must match theirs. */
    context[0] = &done;
    context[1] = &sink;
    io.size = (int32_t)sizeof io;
    io.read = ReadOnce;
    io.write = Collect;
    io.context = context;
    io.bufferSize = 64;

    result = QarnCompressEx(&io, &params);
    /* The length is tested before memcmp, which could otherwise read sink bytes that were never
       written. */
    if (result != QarnOk || sink.length != 21 || memcmp(sink.bytes, expected, 21) != 0) {
        fprintf(stderr, "QarnCompressEx: result %d, %d bytes\n", (int)result, (int)sink.length);
        return 1;
    }
    result = QarnDecompress(21, expected, &params, &capacity, decoded);
    /* The capacity goes in by pointer and must still be 64 after the call. */
    if (result != QarnOk || memcmp(decoded, text, 24) != 0 || capacity != 64) {
        fprintf(stderr, "QarnDecompress: result %d\n", (int)result);
        return 1;
    }
    printf("C consumer: %d stream bytes, round trip ok\n", (int)sink.length);
    return 0;
}
