/* SPDX-License-Identifier: MIT */
/* Compresses a text through a writer callback, then decodes the stream with
 * QarnDecompress into a buffer of the known length. */
#include <stdio.h>
#include <string.h>

#include "qarn.h"

struct Text {
    const char *bytes;
    int32_t length;
    int delivered;
};

struct Output {
    uint8_t bytes[QARN_COMPRESS_BOUND(256)];
    int32_t length;
};

struct Call {
    struct Text *input;
    struct Output *output;
};

/* Hands over the whole text as one chunk, then reports the end of input (2). */
static int32_t QARN_CALL ReadText(int32_t *chunkLength, const uint8_t **chunkData, void *context) {
    struct Text *text = ((struct Call *)context)->input;
    if (text->delivered) return 2;
    text->delivered = 1;
    *chunkLength = text->length;
    *chunkData = (const uint8_t *)text->bytes;
    return 1;
}

/* Appends a block to the output; refuses (0) if it does not fit. */
static int32_t QARN_CALL AppendBlock(int32_t length, const uint8_t *data, void *context) {
    struct Output *output = ((struct Call *)context)->output;
    if (length > (int32_t)sizeof output->bytes - output->length) return 0;
    memcpy(output->bytes + output->length, data, (size_t)length);
    output->length += length;
    return 1;
}

int main(void) {
    static const char message[] = "TOBEORNOTTOBEORTOBEORNOT";
    struct Text text;
    struct Output stream;
    struct Call call;
    QarnIo io;
    QarnParams params;
    uint8_t decoded[sizeof message];
    int32_t capacity = (int32_t)sizeof decoded;
    int32_t result;
    int32_t i;

    text.bytes = message;
    text.length = (int32_t)strlen(message);
    text.delivered = 0;
    stream.length = 0;
    call.input = &text;
    call.output = &stream;

    io.size = (int32_t)sizeof io;
    io.read = ReadText;
    io.write = AppendBlock;
    io.context = &call;
    io.bufferSize = 4096;
    params.reserved = 0;
    params.codeSize = 8;

    result = QarnCompressEx(&io, &params);
    if (result != QarnOk) {
        fprintf(stderr, "QarnCompressEx failed: %d\n", (int)result);
        return 1;
    }
    printf("%d bytes -> %d bytes:", (int)text.length, (int)stream.length);
    for (i = 0; i < stream.length; ++i) printf(" %02x", stream.bytes[i]);
    printf("\n");

    /* The stream does not record the decoded length: the caller knows it. */
    result = QarnDecompress(stream.length, stream.bytes, &params, &capacity, decoded);
    if (result != QarnOk || memcmp(decoded, message, (size_t)text.length) != 0) {
        fprintf(stderr, "QarnDecompress failed: %d\n", (int)result);
        return 1;
    }
    printf("decoded: %.*s\n", (int)text.length, (const char *)decoded);
    return 0;
}
