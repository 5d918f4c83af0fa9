/* SPDX-License-Identifier: MIT */
/* Decodes a bare code stream (codeSize 8) from standard input as its bytes
 * arrive, never waiting inside the library; what follows the stream is left. */
#include <stdio.h>

#include "qarn_stream.h"

int main(void) {
    static uint8_t in[4096], out[16384];
    QarnDecoder* decoder;
    int32_t result = QarnNeedInput;
    size_t length, at, used, written;
    if (QarnDecoderCreate(8, &decoder) != QarnOk) return 2;
    while (result == QarnNeedInput && (length = fread(in, 1, sizeof in, stdin)) > 0) {
        at = 0;
        do {
            result = QarnDecode(decoder, in + at, length - at, &used, out, sizeof out, &written);
            fwrite(out, 1, written, stdout);
            at += used;
        } while (result == QarnNeedOutput);
    }
    QarnDecoderDestroy(decoder);
    fprintf(stderr, "%s\n",
            result == QarnOk          ? "complete"
            : result == QarnNeedInput ? "truncated"
                                      : "invalid");
    return result == QarnOk ? 0 : 1;
}
