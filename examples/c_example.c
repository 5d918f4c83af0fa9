/* SPDX-License-Identifier: MIT */
/* Compresses a text into a buffer and decodes it again, with the helpers of
 * qarn_util.h, which report the length written and tell a destination that is
 * too small from a stream that is not valid. */
#include <stdio.h>
#include <string.h>

#include "qarn_util.h"

int main(void) {
    static const char text[] = "TOBEORNOTTOBEORTOBEORNOT";
    const size_t length = sizeof text - 1;
    uint8_t stream[QARN_COMPRESS_BOUND(sizeof text)];
    uint8_t decoded[sizeof text];
    size_t streamLength, decodedLength, i;
    int32_t result;

    /* codeSize 8: any bytes. */
    result = QarnCompressBuffer(text, length, stream, sizeof stream, 8, &streamLength);
    if (result != QarnOk) {
        fprintf(stderr, "compress: %s\n", QarnResultName(result));
        return 1;
    }
    printf("%d bytes -> %d bytes:", (int)length, (int)streamLength);
    for (i = 0; i < streamLength; ++i) printf(" %02x", stream[i]);
    printf("\n");

    result = QarnDecompressBuffer(stream, streamLength, decoded, sizeof decoded, 8, &decodedLength);
    if (result != QarnOk || decodedLength != length || memcmp(decoded, text, length) != 0) {
        fprintf(stderr, "decompress: %s\n", QarnResultName(result));
        return 1;
    }
    printf("decoded: %.*s\n", (int)decodedLength, (const char*)decoded);

    /* Ten bytes of room: the first ten are written, and the result says so. */
    result = QarnDecompressBuffer(stream, streamLength, decoded, 10, 8, &decodedLength);
    printf("into 10 bytes: %s, %d written\n", QarnResultName(result), (int)decodedLength);
    return 0;
}
