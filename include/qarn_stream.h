/* SPDX-License-Identifier: MIT */
/*
 * qarn_stream.h - QarnStream: reusable, resumable LZW decoder and encoder
 * objects for the code stream of qarn.h.
 *
 * QarnLib's four calls are stateless: each takes its storage, pulls all of its
 * input through a reader and gives everything back before it returns. The
 * objects here are for programs that cannot work that way:
 *
 *   - input that arrives piece by piece (an event loop, a network, an image
 *     pipeline): give the object what has arrived and come back with more;
 *     it never blocks and never calls back;
 *   - streams back to back in a container: QarnDecode says exactly where a
 *     stream ended, so the next one starts at input + *inputUsed;
 *   - many small streams (GIF frames): one object is made once and reset for
 *     every stream, so a stream pays for its codes and little else.
 *
 * The streams are exactly those of qarn.h: what QarnEncode writes is byte for
 * byte what QarnCompressEx writes for the same input, and what QarnDecode
 * gives is what QarnDecompressEx gives, however input and output are split.
 * Both libraries run the same decoder and the same encoder.
 *
 * A call gives the object a slice of input (input, inputLength) and a slice of
 * room for output (output, outputCapacity). It uses what input it can, writes
 * what output it can, reports both counts, and returns one of:
 *
 *   QarnOk               the stream is complete (see each function)
 *   QarnNeedInput        every input byte was used and the stream goes on:
 *                        call again with more input
 *   QarnNeedOutput       the output slice is full and more output is
 *                        waiting: call again with more room. It wins over
 *                        QarnNeedInput when both hold.
 *   QarnCodecError       the stream (decoder) or the input (encoder) is
 *                        invalid; see each function
 *   QarnInvalidArgument  an argument is unusable; nothing was used or written
 *   QarnNoMemory         Create only: storage could not be had
 *
 * Slices may be split anywhere: one byte of input, an output capacity of 0 or
 * 1, input given with no room for output or the other way round. A null
 * pointer with a length of 0 is an empty slice. *inputUsed and *outputWritten
 * are always set when their pointers are not null (0 on a refusal). The
 * object reads its input slice and writes its output slice only during the
 * call, and keeps neither pointer: between calls the caller may move, free or
 * reuse both.
 *
 * Storage: Create takes all the storage an object will ever need, from the C
 * library's malloc (KERNEL32's GlobalAlloc on Windows);
 * Reset, QarnDecode and QarnEncode never allocate, and Destroy gives it
 * back. Objects are independent of each other and of QarnLib's calls;
 * one object is used by one thread at a time (none of these functions takes a
 * lock). No callback, no global state, no file, setting or environment.
 *
 * Stack: a call needs less than 2 KiB of stack.
 *
 * This header is plain C (C99) and may be included from C++; qarn_stream.hpp
 * holds the C++ classes over it.
 */
#ifndef QARN_STREAM_H
#define QARN_STREAM_H

#include <stddef.h>
#include <stdint.h>

#include "qarn.h"

/*
 * QARN_STREAM_API marks QarnStream's exported functions, as QARN_API does for
 * QarnLib's: exported while the library itself is built
 * (QARN_STREAM_BUILDING_LIBRARY), everything else hidden. Users of the static
 * library on Windows define QARN_STREAM_STATIC.
 */
#if defined(_WIN32)
#if defined(QARN_STREAM_BUILDING_LIBRARY)
#define QARN_STREAM_API __declspec(dllexport)
#elif defined(QARN_STREAM_STATIC)
#define QARN_STREAM_API
#else
#define QARN_STREAM_API __declspec(dllimport)
#endif
#elif defined(QARN_STREAM_BUILDING_LIBRARY) && defined(__GNUC__)
#define QARN_STREAM_API __attribute__((visibility("default")))
#else
#define QARN_STREAM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Results besides those of qarn.h (QarnOk, QarnNoMemory, QarnCodecError,
 * QarnInvalidArgument). Neither is a failure: they say what the object waits
 * for. The values are fixed for good and differ from every result of qarn.h
 * and qarn_util.h.
 */
enum QarnStreamResult {
    /* Every input byte was used and the stream goes on. */
    QarnNeedInput = 16,
    /* The output slice is full and more output is waiting. */
    QarnNeedOutput = 17
};

/* The objects, opaque. */
typedef struct QarnDecoder QarnDecoder;
typedef struct QarnEncoder QarnEncoder;

/*
 * QarnDecoderCreate: make a decoder for streams of codeSize bits per root
 * symbol (2 to 11, as QarnParams.codeSize; 8 for arbitrary bytes), ready for
 * its first stream.
 *
 * QarnOk, with *decoder set. QarnInvalidArgument for a null decoder pointer or
 * a codeSize outside 2 to 11; QarnNoMemory when storage could not be had; with
 * both, *decoder is set to NULL (when the pointer is not null).
 *
 * Storage: one block of about 297 KiB (mostly its output window), taken
 * here once; only as much of it is ever written as the output reaches.
 */
QARN_STREAM_API int32_t QarnDecoderCreate(int32_t codeSize, QarnDecoder** decoder);

/*
 * QarnDecoderReset: forget the stream in hand, whatever state it is in
 * (complete, failed or half read), and start a new one with codeSize 2 to 11.
 * Never allocates; costs about what the last stream's codes did, and little
 * for a short one.
 *
 * QarnInvalidArgument for a null decoder or a codeSize outside 2 to 11; the
 * decoder is then unchanged.
 */
QARN_STREAM_API int32_t QarnDecoderReset(QarnDecoder* decoder, int32_t codeSize);

/*
 * QarnDecode: decode from the input slice into the output slice.
 *
 *   decoder         the decoder
 *   input           the next bytes of the stream; null with inputLength 0
 *   inputLength     bytes at input
 *   inputUsed       set to the number of input bytes used (from the start)
 *   output          where decoded bytes go; null with outputCapacity 0
 *   outputCapacity  bytes of room at output
 *   outputWritten   set to the number of bytes written (from the start)
 *
 * Results:
 *   QarnOk          the end code has been read and all of the stream's output
 *                   written. *inputUsed counts the input up to and including
 *                   the byte that holds the end code's last bit, so a next
 *                   stream starts at input + *inputUsed. (An end code that
 *                   the decoder reads one bit wider than it was written, see
 *                   QarnCompressEx in qarn.h, ends at the last bit it was
 *                   written with.) Later calls return QarnOk and use and
 *                   write nothing, until Reset.
 *   QarnNeedInput   every input byte was used (*inputUsed is inputLength),
 *                   all output so far is written, and the stream goes on. A
 *                   stream that simply stops is truncated: everything its
 *                   complete codes stand for has been written, as
 *                   QarnDecompressEx does at the end of its input.
 *   QarnNeedOutput  the output slice is full and at least one more byte of
 *                   output is waiting; the input used so far is counted.
 *   QarnCodecError  an invalid code: above the next free code, or equal to it
 *                   with no code before it since the last clear code. All
 *                   output of the codes before it has been written (when it
 *                   did not fit, QarnNeedOutput came first); the decoder
 *                   stays failed, answering QarnCodecError and using and
 *                   writing nothing, until Reset.
 *   QarnInvalidArgument
 *                   a null decoder, inputUsed or outputWritten; a null input
 *                   with a positive inputLength; a null output with a
 *                   positive outputCapacity. Both counts 0, nothing changes.
 *
 * Whatever the split of input and output, the bytes written, one call after
 * another, and the last result are those of QarnDecompressEx with bufferSize 1
 * for the same stream and codeSize: the decoder accepts exactly what
 * QarnDecompressEx accepts (see qarn.h).
 *
 * The decoder copies later strings from output it has kept for itself, never
 * from the caller's slices: the caller may change or reuse its output bytes
 * at once.
 */
QARN_STREAM_API int32_t QarnDecode(QarnDecoder* decoder, const uint8_t* input, size_t inputLength,
                                   size_t* inputUsed, uint8_t* output, size_t outputCapacity,
                                   size_t* outputWritten);

/* QarnDecoderDestroy: give the decoder's storage back. NULL is ignored. */
QARN_STREAM_API void QarnDecoderDestroy(QarnDecoder* decoder);

/*
 * QarnEncoderCreate: make an encoder for codeSize 2 to 11, at level 0, ready
 * for its first stream. Results and *encoder as for QarnDecoderCreate.
 *
 * Storage: one block of about 520 KiB, taken here once, enough for every
 * level.
 */
QARN_STREAM_API int32_t QarnEncoderCreate(int32_t codeSize, QarnEncoder** encoder);

/*
 * QarnEncoderReset: forget the stream in hand, whatever state it is in, and
 * start a new one with codeSize 2 to 11, at the level set last. Never
 * allocates; costs about what the last stream used, and little for a short
 * one. QarnInvalidArgument for a null encoder or a codeSize outside 2 to 11;
 * the encoder is then unchanged.
 */
QARN_STREAM_API int32_t QarnEncoderReset(QarnEncoder* encoder, int32_t codeSize);

/*
 * QarnEncoderSetLevel: how hard the encoder works for a smaller stream, from
 * 0 to 9. Level 0 writes exactly QarnCompressEx's stream. Higher levels choose
 * where to put clear codes, which every decoder accepts anywhere: smaller
 * streams, slower encoding, decoded to the same bytes by QarnLib, giflib and
 * every GIF decoder. The level holds for this stream and the ones after it
 * (Reset keeps it).
 *
 * Where level 0 would clear a full table, a higher level may try both, going
 * on with the full table and starting afresh, over up to 10240 more input
 * bytes, and keeps the better. While such a trial runs, the stream's bytes
 * from where it began are held back (at most about 15 KiB of them, with
 * QarnNeedInput as usual); they come out once it decides, or at the finish.
 * Level 9 also holds back the stream of its first 65536 input bytes (at most
 * about 96 KiB) until more input comes or the finish: a stream that ends
 * there is written again with narrower codes, or as level 0 writes it, when
 * that is smaller.
 * The stream depends on the input, codeSize and level alone, never on how
 * input and output are split, and it never needs more room than
 * QARN_COMPRESS_BOUND.
 *
 * QarnInvalidArgument for a null encoder, a level outside 0 to 9, or a stream
 * that has already taken input or been finished since Create or Reset; the
 * level is then unchanged.
 */
QARN_STREAM_API int32_t QarnEncoderSetLevel(QarnEncoder* encoder, int32_t level);

/*
 * QarnEncode: encode the input slice into the output slice.
 *
 *   encoder, input, inputLength, inputUsed, output, outputCapacity,
 *   outputWritten   as for QarnDecode
 *   finish          0: more input may follow. Non-zero: the input given is
 *                   the last of the stream.
 *
 * With finish 0, the encoder uses input and writes every complete byte of the
 * stream as soon as there is room: at level 0 it holds nothing back that
 * QarnCompressEx with a bufferSize of 1 would already have handed over (the
 * code of the string it is matching goes out only once a byte that does not
 * extend it comes, or at the finish); above it, only a trial's bytes wait
 * longer (QarnEncoderSetLevel). Results:
 *   QarnNeedInput   every input byte was used and every complete byte written
 *   QarnNeedOutput  the output slice is full and complete bytes are waiting
 *
 * With finish non-zero the encoder uses the input, then writes the code being
 * matched, the end code and the last byte, completed with zero bits:
 *   QarnOk          the whole stream is written. Later calls return QarnOk
 *                   and use and write nothing, until Reset.
 *   QarnNeedOutput  the output slice filled first: call again with more room,
 *                   the input not yet used, and finish. Once all input has
 *                   been used under finish, the stream takes no more: later
 *                   calls, with finish or without, use none of their input
 *                   (*inputUsed 0) and go on writing the rest of the stream,
 *                   with QarnNeedOutput or QarnOk.
 *
 * An input byte at or above 2^codeSize (codeSize below 8) gives
 * QarnCodecError with *inputUsed stopping before it; every complete byte of
 * the stream before it has been written (when it did not fit, QarnNeedOutput
 * came first). The encoder then stays failed, answering QarnCodecError and
 * using and writing nothing, until Reset. QarnInvalidArgument as for
 * QarnDecode.
 *
 * Whatever the split of input and output, the bytes written, one call after
 * another, are the same for every split at any level; at level 0 they are
 * byte for byte what QarnCompressEx with a bufferSize of 1 hands over for the
 * same input and codeSize (for a valid input: its whole stream).
 * QARN_COMPRESS_BOUND of the input's length bounds them at every level.
 */
QARN_STREAM_API int32_t QarnEncode(QarnEncoder* encoder, const uint8_t* input, size_t inputLength,
                                   size_t* inputUsed, uint8_t* output, size_t outputCapacity,
                                   size_t* outputWritten, int32_t finish);

/* QarnEncoderDestroy: give the encoder's storage back. NULL is ignored. */
QARN_STREAM_API void QarnEncoderDestroy(QarnEncoder* encoder);

#ifdef __cplusplus
}
#endif

#endif /* QARN_STREAM_H */
