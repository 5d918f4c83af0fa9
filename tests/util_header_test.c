/* SPDX-License-Identifier: MIT */
/* The helpers of qarn_util.h, from C99: lengths written, a destination that is
 * too small told from an invalid stream, counting without a destination, the
 * code sizes refused, the names, the bound and the version. Prints each failed
 * check; exits 1 if any. */
#include <stdio.h>
#include <string.h>

#include "qarn_util.h"

/* Checks the one-call buffer helpers against a short text with its known code stream, then against
   a long generated input. Each group function passes its conditions through CHECK to Check, which
   prints a failed one, adds it to failures and lets the run go on. main calls the groups in turn
   and makes the exit status from the count. */
static int failures = 0;

static void Check(int ok, const char* what, int line) {
    if (ok) return;
    printf("line %d: %s\n", line, what);
    ++failures;
}
#define CHECK(condition) Check((condition) != 0, #condition, __LINE__)

static const char kText[] = "TOBEORNOTTOBEORTOBEORNOT";
/* Eighteen 9-bit codes: the clear code, nine single letters, seven string codes and the end code.
   That is 162 bits, which fill 20 bytes and 2 bits of the 21st. */
static const uint8_t kStream[21] = {0x00, 0xa9, 0x3c, 0x11, 0x52, 0xe4, 0x89, 0x14, 0x27, 0x4f, 0xa8,
                                    0x08, 0x24, 0x68, 0x70, 0x61, 0xc1, 0x83, 0x09, 0x03, 0x02};

static void Compression(void) {
    uint8_t out[64];
    size_t written = 99;
    /* The fill value stays wherever nothing is written, so the byte after the reported length
       shows that the helper stopped there. */
    memset(out, 0xee, sizeof out);
    CHECK(QarnCompressBuffer(kText, 24, out, sizeof out, 8, &written) == QarnOk);
    CHECK(written == 21 && memcmp(out, kStream, 21) == 0 && out[21] == 0xee);
    CHECK(QarnCompressBuffer(kText, 24, out, 21, 8, &written) == QarnOk && written == 21);

    memset(out, 0xee, sizeof out);
    CHECK(QarnCompressBuffer(kText, 24, out, 20, 8, &written) == QarnDestinationTooSmall);
    CHECK(written == 20 && memcmp(out, kStream, 20) == 0 && out[20] == 0xee);
    CHECK(QarnCompressBuffer(kText, 24, NULL, 0, 8, &written) == QarnOk && written == 21);
    /* An empty input still gives a clear code and an end code: 18 bits, so 3 bytes. */
    CHECK(QarnCompressBuffer(NULL, 0, out, sizeof out, 8, &written) == QarnOk && written == 3);
    CHECK(QarnCompressBuffer(kText, 24, out, sizeof out, 1, &written) == QarnInvalidArgument && written == 0);
    CHECK(QarnCompressBuffer(NULL, 5, out, sizeof out, 8, NULL) == QarnInvalidArgument);
    CHECK(QarnCompressBuffer(kText, 24, NULL, 5, 8, NULL) == QarnInvalidArgument);
    /* "T" is 0x54, above the roots of codeSize 4. */
    CHECK(QarnCompressBuffer(kText, 24, out, sizeof out, 4, &written) == QarnCodecError);
}

static void Decompression(void) {
    /* Read as 9-bit codes: 256 (clear), 65, 260, 257 (end). After a clear and one literal, the
       next code to be defined is 258, so 260 has no string yet. */
    static const uint8_t invalid[5] = {0x00, 0x83, 0x10, 0x0c, 0x08}; /* code 260 before it exists */
    uint8_t out[64];
    size_t written = 99;
    memset(out, 0xee, sizeof out);
    CHECK(QarnDecompressBuffer(kStream, 21, out, sizeof out, 8, &written) == QarnOk);
    CHECK(written == 24 && memcmp(out, kText, 24) == 0 && out[24] == 0xee);
    CHECK(QarnDecompressBuffer(kStream, 21, out, 24, 8, &written) == QarnOk && written == 24);

    memset(out, 0xee, sizeof out);
    CHECK(QarnDecompressBuffer(kStream, 21, out, 23, 8, &written) == QarnDestinationTooSmall);
    CHECK(written == 23 && memcmp(out, kText, 23) == 0 && out[23] == 0xee);
    /* A real pointer with capacity 0 is a destination that is too small. NULL with capacity 0,
       checked below, asks for the length and succeeds. */
    CHECK(QarnDecompressBuffer(kStream, 21, out, 0, 8, &written) == QarnDestinationTooSmall && written == 0);
    CHECK(QarnDecompressBuffer(invalid, 5, out, sizeof out, 8, &written) == QarnCodecError);
    CHECK(QarnDecompressBuffer(kStream, 21, NULL, 0, 8, &written) == QarnOk && written == 24);
    /* 19 bytes hold 16 whole codes, which ends the stream before the last string code "OT" and the
       end code. The 22 bytes decoded so far are still a success: a missing end code is no error. */
    CHECK(QarnDecompressBuffer(kStream, 19, out, sizeof out, 8, &written) == QarnOk && written == 22);
    CHECK(QarnDecompressBuffer(kStream, 21, out, sizeof out, 12, &written) == QarnInvalidArgument);
}

/* Streams longer than the helpers' 64 KiB block, which their writer gets in pieces. */
static void LongStreams(void) {
    static uint8_t input[300000], stream[QARN_COMPRESS_BOUND(300000)], output[300000];
    size_t i, streamLength = 0, outputLength = 0;
    uint32_t state = 1;
    for (i = 0; i < sizeof input; ++i) {
        state = state * 1103515245u + 12345u;
        /* The top 5 bits of the state give values 0 to 31, and the fixed seed gives the same input
           on each run. */
        input[i] = (uint8_t)(state >> 27);
    }
    CHECK(QarnCompressBuffer(input, sizeof input, stream, sizeof stream, 8, &streamLength) == QarnOk);
    CHECK(streamLength > 65536 && streamLength <= QarnCompressBound(sizeof input));
    CHECK(QarnDecompressBuffer(stream, streamLength, output, sizeof output, 8, &outputLength) == QarnOk);
    CHECK(outputLength == sizeof input && memcmp(output, input, sizeof input) == 0);
    CHECK(QarnDecompressBuffer(stream, streamLength, output, 100000, 8, &outputLength) ==
          QarnDestinationTooSmall);
    CHECK(outputLength == 100000 && memcmp(output, input, 100000) == 0);
}

/* Regression: codeSize 264 and -248 have the low 8 bits of 8, which the
 * decoder reads, and decoded with QarnOk. */
static void CodeSizesOutsideTwoToEleven(void) {
    static const int refused[] = {-248, -1, 0, 1, 12, 258, 264, 0x7fffffff};
    uint8_t out[64];
    size_t i, written;
    for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        written = 99;
        CHECK(QarnDecompressBuffer(kStream, 21, out, sizeof out, refused[i], &written) ==
              QarnInvalidArgument);
        CHECK(written == 0);
        CHECK(QarnDecompressBuffer(kStream, 21, NULL, 0, refused[i], &written) == QarnInvalidArgument);
        CHECK(QarnCompressBuffer(kText, 24, out, sizeof out, refused[i], &written) == QarnInvalidArgument);
        CHECK(written == 0);
    }
}

/* Regression: a count-only call added block lengths without a check, so on
 * 32-bit targets an output of 4.3 GB was counted as 12 MB with QarnOk. */
static void CountingStopsBeforeSizeMax(void) {
    static const uint8_t block[100] = {0};
    QarnBufferCall call;
    memset(&call, 0, sizeof call);
    call.written = SIZE_MAX - 100;
    CHECK(QarnBufferWrite(100, block, &call) == QarnWriteAccepted && call.written == SIZE_MAX);
    CHECK(QarnBufferWrite(1, block, &call) == QarnWriteRefused);
    CHECK(call.written == SIZE_MAX && call.tooLong);
}

/* The bound at n, checked against what it must be: SIZE_MAX, or a value at
 * least 3n/2 that the formula gives where it does not overflow. */
static void CheckBoundAt(uint64_t n, uint64_t* previous, int line) {
    const uint64_t bound = QarnCompressBound(n);
    Check(bound == QARN_COMPRESS_BOUND(n), "the function and the macro agree", line);
    Check(bound <= SIZE_MAX, "the bound fits in a size_t", line);
    Check(bound >= *previous, "a longer input has no smaller bound", line);
    *previous = bound;
    if (bound == SIZE_MAX) {
        /* 3/2 of n and n/2047 reach SIZE_MAX only from about 2/3 * 2047/2048 of it. */
        Check(n >= (uint64_t)SIZE_MAX / 3 * 2 / 2048 * 2047 - 8, "saturated only where it must be", line);
        return;
    }
    Check(bound - n >= n / 2, "at least 3/2 of the input", line);
    if (n < (uint64_t)6e18)
        Check(bound == ((n + n / 2047 + 3) * 3 + 1) / 2, "the formula where it does not overflow", line);
}

/* Regression: the bound wrapped above about 6.15e18: QarnCompressBound(SIZE_MAX)
 * was 13517399174677251 on 64-bit targets, below its argument. */
static void BoundSaturatesAtSizeMax(void) {
    uint64_t n, previous = 0;
    int shift;
    CHECK(QarnCompressBound(SIZE_MAX) == SIZE_MAX);
    CHECK(QARN_COMPRESS_BOUND(SIZE_MAX) == SIZE_MAX);
    CHECK(QarnCompressBound(UINT64_MAX) == SIZE_MAX);
    /* Every power of two and the values beside it, and a fine sweep around
     * where the bound reaches SIZE_MAX. */
    for (n = 0; n < 3; ++n) CheckBoundAt(n, &previous, __LINE__);
    for (shift = 2; shift < 64; ++shift) {
        n = (uint64_t)1 << shift;
        CheckBoundAt(n - 1, &previous, __LINE__);
        CheckBoundAt(n, &previous, __LINE__);
        CheckBoundAt(n + 1, &previous, __LINE__);
    }
    previous = 0;
    for (n = (uint64_t)SIZE_MAX / 3 * 2 / 2048 * 2047 - 4096;
         n < (uint64_t)SIZE_MAX / 3 * 2 / 2048 * 2047 + 4096; ++n)
        CheckBoundAt(n, &previous, __LINE__);
    CheckBoundAt(UINT64_MAX, &previous, __LINE__);
}

static void NamesBoundAndVersion(void) {
    CHECK(strcmp(QarnResultName(QarnOk), "QarnOk") == 0);
    CHECK(strcmp(QarnResultName(QarnCodecError), "QarnCodecError") == 0);
    CHECK(strcmp(QarnResultName(QarnInvalidArgument), "QarnInvalidArgument") == 0);
    CHECK(strcmp(QarnResultName(QarnDestinationTooSmall), "QarnDestinationTooSmall") == 0);
    CHECK(strcmp(QarnResultName(-1), "unknown result") == 0);
    CHECK(QarnCompressBound(24) == QARN_COMPRESS_BOUND(24) && QarnCompressBound(0) == 5);
    CHECK(strcmp(QarnVersionString(), QARN_VERSION_STRING) == 0);
}

int main(void) {
    Compression();
    Decompression();
    LongStreams();
    CodeSizesOutsideTwoToEleven();
    CountingStopsBeforeSizeMax();
    BoundSaturatesAtSizeMax();
    NamesBoundAndVersion();
    if (failures == 0) printf("all checks passed\n");
    return failures == 0 ? 0 : 1;
}
