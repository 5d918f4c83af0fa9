/* SPDX-License-Identifier: MIT */
/*
 * qarn.h - QarnLib: LZW compression in the code-stream layout of GIF image data.
 *
 * The compressed form is a bare stream of variable-width codes: codeSize + 1 bits
 * after every clear code, growing one bit at a time up to 12 bits, packed
 * least-significant bit first. It is exactly the LZW data inside a GIF image,
 * without the code-size byte in front and without the length-prefixed
 * sub-blocks. The stream carries no header: compressor and decompressor must be
 * given the same codeSize.
 *
 * Four functions make the whole interface:
 *
 *   QarnCompressEx / QarnDecompressEx   streaming: input comes from a reader
 *                                       callback in chunks of any size, output
 *                                       goes to a writer callback in blocks of
 *                                       a size the caller chooses.
 *   QarnCompress   / QarnDecompress     memory to memory, built on the two above.
 *
 * Every call runs synchronously on the caller's thread, takes its own working
 * storage, gives it back before it returns and reports one of the result codes
 * below. The library keeps no state between calls, starts
 * no threads, takes no locks and reads no files, settings or environment.
 *
 * Threads and re-entrancy: calls on different threads are independent as long
 * as their callbacks and contexts are. A callback may itself call any of the
 * four functions; that nested call is independent of the one running it.
 *
 * Stack: a call needs less than 2 KiB of stack besides what its callbacks use
 * (0.6 to 1.3 KiB measured on x86-64 with GCC and clang, optimised or not;
 * builds with sanitizers need more), so a thread with a 16 KiB stack runs any
 * of the four functions. A nested call needs as much again on top of the
 * callback that makes it: the library sets no limit on the depth of nesting,
 * the stack is the only one.
 *
 * Leaving a call: a callback must return to the library. Leaving the call by
 * longjmp, or by a C++ exception thrown through the library's frames, loses
 * the call's working storage, which is then never given back (and the library
 * is built without exception support: where its frames carry no unwind
 * information, such an exception ends the program). To abandon a call, refuse
 * the block in the writer: the call returns QarnCodecError at once, with all
 * its storage given back. Failing the read does the same for the compressor
 * (QarnInputFailed); the decompressor takes it as the end of the input and
 * first hands over the bytes it has. qarn.hpp does exactly that for an
 * exception thrown by a C++ callback, and rethrows it once the call has
 * returned.
 *
 * Lengths: every length here is an int32_t, 0 to 2^31 - 1. A size_t or other
 * wider length converts to int32_t implicitly (C warns only under -Wconversion),
 * and to the wrong length: 2^32 + 24 becomes 24 and 3 GiB a negative number,
 * which QarnCompress takes for an empty input, both with QarnOk. Check a wider
 * length before passing it, or use the helpers of qarn_util.h, which take
 * size_t lengths of any size and hand them over in pieces that fit.
 *
 * This header is plain C (C89 with <stdint.h>) and may be included from C++.
 */
#ifndef QARN_H
#define QARN_H

#include <stdint.h>

#define QARN_VERSION_MAJOR 1
#define QARN_VERSION_MINOR 2
#define QARN_VERSION_PATCH 0
#define QARN_VERSION_STRING "1.2.0"

/*
 * QARN_CALL is the calling convention of the four functions and of the two
 * callback types: the C default (cdecl). A build for another convention changes
 * this one definition.
 */
#if defined(_WIN32) && !defined(_WIN64)
#define QARN_CALL __cdecl
#else
#define QARN_CALL
#endif

/*
 * QARN_API marks the four exported functions. While the library itself is
 * built, QARN_BUILDING_LIBRARY is defined and the functions are exported;
 * everything else in the library is hidden. (The Windows DLL names its exports
 * in a .def file instead.) Users of the static library on Windows define
 * QARN_STATIC.
 */
#if defined(_WIN32)
#if defined(QARN_BUILDING_LIBRARY)
#define QARN_API __declspec(dllexport)
#elif defined(QARN_STATIC)
#define QARN_API
#else
#define QARN_API __declspec(dllimport)
#endif
#elif defined(QARN_BUILDING_LIBRARY) && defined(__GNUC__)
#define QARN_API __attribute__((visibility("default")))
#else
#define QARN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Result codes, returned by all four functions. The values are fixed for good.
 */
enum QarnResult {
    /* The whole input was coded and every block was accepted by the writer. */
    QarnOk = 0,
    /* QarnCompressEx only: the reader returned 0 (stop). */
    QarnInputStopped = 1,
    /* Working storage could not be had. No callback was called. */
    QarnNoMemory = 2,
    /* QarnCompressEx only: the reader returned a status other than 0, 1 and 2,
     * or status 1 with a negative length or with a null chunk of positive length. */
    QarnInputFailed = 3,
    /* The writer refused a block; or the compressor met an input byte at or
     * above 2^codeSize; or the decompressor met an invalid code. */
    QarnCodecError = 4,
    /* An argument is unusable (see each function). Returned before any storage
     * is taken, any callback is called or any destination byte is touched. */
    QarnInvalidArgument = 5
};

/*
 * Reader statuses, returned by a QarnReadProc. Any value other than the first
 * three is a failure, as QarnReadFailed is. The values are fixed for good.
 */
enum QarnReadStatus {
    /* QarnCompressEx stops with QarnInputStopped; QarnDecompressEx ends the input. */
    QarnReadStop = 0,
    /* A chunk was delivered through the out-parameters. */
    QarnReadChunk = 1,
    /* End of input. */
    QarnReadEnd = 2,
    /* QarnCompressEx fails with QarnInputFailed; QarnDecompressEx ends the input. */
    QarnReadFailed = 3
};

/*
 * Writer statuses, returned by a QarnWriteProc. Any value other than
 * QarnWriteAccepted refuses the block, as QarnWriteRefused does.
 */
enum QarnWriteStatus { QarnWriteAccepted = 1, QarnWriteRefused = 2 };

/*
 * Reader callback: hands over the next chunk of input.
 *
 *   chunkLength  where the reader stores the chunk's length in bytes, at most
 *                2^31 - 1 (an int32_t: cut a longer input into chunks)
 *   chunkData    where the reader stores the address of the chunk's first byte
 *   context      QarnIo.context, unchanged
 *
 * Statuses (enum QarnReadStatus):
 *   1 QarnReadChunk  a chunk was delivered through both out-parameters. A length
 *                    of 0 is allowed and delivers nothing: the engine simply
 *                    calls the reader again, however often that happens, so a
 *                    reader that hands out empty chunks for ever keeps the call
 *                    going for ever.
 *   2 QarnReadEnd    end of input. The out-parameters are not looked at.
 *   0 QarnReadStop   QarnCompressEx: stop, the call returns QarnInputStopped.
 *                    QarnDecompressEx: end of input, like 2.
 *   3 QarnReadFailed, and any other value:
 *                    QarnCompressEx: failure, the call returns QarnInputFailed.
 *                    QarnDecompressEx: end of input, like 2.
 *
 * Status 1 with a negative length, or with a null chunkData and a positive
 * length, is a failed read: QarnCompressEx returns QarnInputFailed,
 * QarnDecompressEx ends the input as with 2. The chunk is not touched.
 *
 * After any status other than 1 the reader is not called again. The chunk
 * belongs to the caller: the engine reads it in place, never writes it and never
 * copies it as a whole. It must stay readable and unchanged until the reader is
 * called again or the engine call returns. How the input is cut into chunks
 * never changes the output.
 */
typedef int32_t(QARN_CALL* QarnReadProc)(int32_t* chunkLength, const uint8_t** chunkData, void* context);

/*
 * Writer callback: takes the next block of output.
 *
 *   length   number of bytes in the block, 0 to QarnIo.bufferSize (an int32_t
 *            that is never negative)
 *   data     the block; it lies in the engine's own buffer and is valid only
 *            during this call (copy what must be kept)
 *   context  QarnIo.context, unchanged
 *
 * Return 1 (QarnWriteAccepted) to accept the block. Any other status
 * (QarnWriteRefused, say) refuses it: the engine stops
 * at once and returns QarnCodecError; blocks accepted before stay delivered and
 * nothing more is handed over.
 *
 * Every block but the last is exactly bufferSize bytes long. The compressor's
 * last block is made even when it is empty; the decompressor never passes an
 * empty block.
 *
 * The writer may be called before the reader: with bufferSize 1 and codeSize 7
 * or more, the compressor's clear code at the start of the stream fills the
 * first block before any input is asked for.
 */
typedef int32_t(QARN_CALL* QarnWriteProc)(int32_t length, const uint8_t* data, void* context);

/*
 * The streaming calls' I/O record. Owned by the caller; the engines copy it
 * once at entry and never read it again, so changes made during the call (from
 * a callback, say) have no effect on it. The library never writes it.
 */
typedef struct QarnIo {
    /* Size of the record in bytes. Never read. QarnCompress and QarnDecompress
     * store sizeof(QarnIo) in the record they fill: 20 on 32-bit targets,
     * 40 on 64-bit ones. */
    int32_t size;
    /* Input callback. Must not be null. */
    QarnReadProc read;
    /* Output callback. Must not be null. */
    QarnWriteProc write;
    /* Passed unchanged as the last argument of every read and write call. */
    void* context;
    /* Size of the output blocks in bytes, 1 to 2^31 - 1 (an int32_t: a wider
     * value converted to it may turn negative, which is refused, or small).
     * The engine's buffer takes about this much memory for the length of the
     * call. */
    int32_t bufferSize;
} QarnIo;

/*
 * The coding parameters. Give the same value to the compressor and to the
 * decompressor of one stream: the stream does not record codeSize.
 */
typedef struct QarnParams {
    /* Never read. */
    uint32_t reserved;
    /* Bits per root symbol, 2 to 11; 8 for arbitrary bytes. With codeSize
     * below 8 every input byte must be below 2^codeSize (GIF colour indices).
     * The compressor reads all 32 bits; the decompressor reads only the low 8
     * bits, so for values 2 to 11 both see the same number. */
    int32_t codeSize;
} QarnParams;

/*
 * QARN_COMPRESS_BOUND(n): the largest stream QarnCompressEx can write for n
 * input bytes, for every codeSize. Every code is at most 12 bits and stands for
 * at least one input byte, and a clear code follows at most every 2047 codes.
 * A bound above SIZE_MAX, which no buffer could hold, is given as SIZE_MAX
 * (from n of about 2/3 of SIZE_MAX on: 2.86e9 on 32-bit targets), so the value
 * always fits in a size_t and never wraps to a small number. The macro may
 * evaluate n more than once; in C it is a constant expression for a constant n.
 *
 * With n + n/2047 + 3 codes at 12 bits, the stream is codes * 3/2 bytes,
 * written as codes + (codes + 1)/2 so that no step overflows; the largest n
 * whose bound fits is the largest whose codes reach no more than 2/3 of SIZE_MAX.
 */
#define QARN_BOUND_CODES_LIMIT_ (SIZE_MAX / 3u * 2u + SIZE_MAX % 3u * 2u / 3u - 3u)
#define QARN_BOUND_LARGEST_INPUT_ (QARN_BOUND_CODES_LIMIT_ - (QARN_BOUND_CODES_LIMIT_ + 1u) / 2048u)
#if defined(__cplusplus) && (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) >= 201103L
/* In C++ a constant expression without C-style casts, which -Wold-style-cast
 * reports (and without a cast to the argument's own type, -Wuseless-cast). */
#define QARN_COMPRESS_BOUND(n) (QarnCompressBoundOf(n))
extern "C++" {
constexpr uint64_t QarnCompressBoundOfCodes(uint64_t codes) { return codes + (codes + 1u) / 2u; }
template <class Count>
constexpr uint64_t QarnCompressBoundOf(Count n) {
    return static_cast<uint64_t>(n) > uint64_t{QARN_BOUND_LARGEST_INPUT_}
               ? uint64_t{SIZE_MAX}
               : QarnCompressBoundOfCodes(static_cast<uint64_t>(n) + static_cast<uint64_t>(n) / 2047u + 3u);
}
}
#else
#define QARN_COMPRESS_BOUND(n)                            \
    ((uint64_t)(n) > (uint64_t)QARN_BOUND_LARGEST_INPUT_  \
         ? (uint64_t)SIZE_MAX                             \
         : ((uint64_t)(n) + (uint64_t)(n) / 2047u + 3u) + \
               (((uint64_t)(n) + (uint64_t)(n) / 2047u + 3u) + 1u) / 2u)
#endif

/*
 * QarnCompressEx: compress the bytes that io->read delivers into the code
 * stream, handed to io->write in blocks of io->bufferSize bytes.
 *
 * The stream begins with a clear code and ends with the end code; the last
 * byte is completed with zero bits. Every block handed over while coding is
 * exactly bufferSize bytes long and is handed over as soon as a code reaches
 * its end. When the reader reports the end of input (status 2) the rest of the
 * stream goes out in one last block of 0 to bufferSize bytes, an empty block
 * included. A code may run across several blocks when bufferSize is 1.
 *
 * The end code has the width of the code before it: the compressor widens the
 * codes only when it adds a string, and it adds none for the last code. When
 * the last string added brought the table to 2^width codes, a decoder (which
 * adds each string one code later) widens first and reads the end code one bit
 * wider than it was written. The missing top bit is one of the zero bits that
 * complete the last byte, unless the stream ends exactly on a byte boundary
 * (about one stream in a few thousand). Such a stream is one bit short for raw
 * LZW readers that want the end code whole: Go's compress/lzw, weezl and Wuffs
 * reject it. GIF decoders, which stop after width x height pixels, and
 * QarnDecompressEx read it. A caller whose streams go to those readers adds
 * one zero byte after the last block: they then read the end code whole, and
 * they, GIF decoders and QarnDecompressEx all ignore a byte after the end code.
 *
 * Results:
 *   QarnOk               the reader returned 2 and the writer accepted the stream
 *   QarnInputStopped     the reader returned 0
 *   QarnInputFailed      the reader failed (see QarnReadProc)
 *   QarnCodecError       the writer refused a block, or an input byte was at or
 *                        above 2^codeSize (codeSize below 8)
 *   QarnNoMemory         working storage could not be had; no callback called
 *   QarnInvalidArgument  io, params, io->read or io->write null, bufferSize 0
 *                        or negative, or codeSize outside 2 to 11
 *
 * Whatever the result, blocks accepted before it stay delivered and nothing
 * more is handed over. Working storage: one block of bufferSize bytes plus
 * about 89 KiB, the same for every stream.
 */
QARN_API int32_t QARN_CALL QarnCompressEx(const QarnIo* io, const QarnParams* params);

/*
 * QarnDecompressEx: decode the code stream that io->read delivers, handing the
 * bytes to io->write in blocks of exactly io->bufferSize bytes, with the rest in
 * one shorter, non-empty last block.
 *
 * Decoding stops at the end code: the reader is never called after the chunk
 * that holds the end code's last bit, so input after the stream is never
 * requested. When the reader ends the input first (any status other than 1),
 * the bytes of every complete code are delivered and the result is QarnOk; the
 * bits of an incomplete last code are dropped.
 *
 * The writer must not change the bytes of the block it is given (to map colour
 * indices in place, say): the decoder copies later strings from the output it
 * has handed over, so such a change would corrupt what follows. Copy the block
 * first. (Not relying on it would cost a copy of every block.)
 *
 * What the decoder accepts besides the streams QarnCompressEx writes:
 *   - a stream that does not begin with a clear code;
 *   - a full table read on at 12 bits until a clear code comes (deferred clear);
 *   - clear codes anywhere, also twice in a row or just before the end code;
 *   - an end code written one bit narrower than the decoder reads it, whatever
 *     the extra bit holds (the bytes after such a stream may be anything);
 *   - root codes at or above 256 with codeSize 9 to 11 (their low 8 bits);
 *   - strings of any length the table allows (up to 4091 bytes);
 *   - chunks of any length, a code spread over any number of chunks.
 *
 * Results:
 *   QarnOk               the end code was read or the reader ended the input,
 *                        and the writer accepted every block
 *   QarnCodecError       an invalid code (above the next free code, or equal to
 *                        it with no code before it since the last clear code),
 *                        or the writer refused a block
 *   QarnNoMemory         working storage could not be had; no callback called
 *   QarnInvalidArgument  io, params, io->read or io->write null, bufferSize 0
 *                        or negative, or the low 8 bits of codeSize outside 2 to 11
 *
 * Working storage: one block, taken at the start and given back before the
 * call returns: an output window of bufferSize bytes (or, below 256 KiB, the
 * smallest whole number of blocks that reaches 256 KiB) plus about 41 KiB, the
 * same for every stream. It is not zero-filled, and the call writes only as
 * much of the window as its output reaches, so a short stream costs little
 * more than a short one should.
 */
QARN_API int32_t QARN_CALL QarnDecompressEx(const QarnIo* io, const QarnParams* params);

/*
 * QarnCompress: compress sourceLength bytes at source into the code stream at
 * the start of destination.
 *
 *   sourceLength         number of source bytes, up to 2^31 - 1; 0 or negative
 *                        means empty input. An int32_t: a size_t above
 *                        INT32_MAX converts to another length (2^32 + 24 to 24,
 *                        3 GiB to a negative one, so an empty input) and the
 *                        call codes that length with QarnOk. Check the length
 *                        first, or call QarnCompressBuffer of qarn_util.h,
 *                        which takes a size_t.
 *   source               the input, only read; may be null when empty
 *   params               the coding parameters
 *   destinationCapacity  points to the destination's capacity, an int32_t of 1
 *                        to 2^31 - 1; read once, never written
 *   destination          at least capacity writable bytes
 *
 * The stream is written straight into the destination; the call's working
 * storage is one block of about 89 KiB, whatever the capacity and the source. A stream that fits is written
 * whole and the result is QarnOk; the destination's bytes after it keep their
 * contents. A stream longer than the capacity gives QarnCodecError with its
 * first capacity bytes in the destination, and nothing written past them. The
 * results are those of QarnCompressEx with the whole source as one chunk and
 * bufferSize the capacity, the first block copied to the destination and any
 * further non-empty one refused. The stream's length is not reported: the
 * decompressor finds its end by itself, so the whole destination can be
 * handed to QarnDecompress.
 *
 * QarnInvalidArgument: params or destinationCapacity null, a capacity of 0 or
 * below, destination null, source null with a positive sourceLength, source
 * and destination overlapping, or a codeSize outside 2 to 11.
 * QarnCompress never returns QarnInputStopped or QarnInputFailed.
 */
QARN_API int32_t QARN_CALL QarnCompress(int32_t sourceLength, const uint8_t* source, const QarnParams* params,
                                        const int32_t* destinationCapacity, uint8_t* destination);

/*
 * QarnDecompress: decode the code stream at the start of source into the bytes
 * it stands for, at the start of destination. The arguments are those of
 * QarnCompress, int32_t lengths included: QarnDecompressBuffer of qarn_util.h
 * takes size_t ones.
 *
 * Source bytes within sourceLength after the end code may be read (up to 8 of
 * them) and never change the result or the output, so a source may hold more
 * than the stream. Output that fits gives QarnOk and leaves the destination's
 * later bytes as they were; output longer than the capacity gives
 * QarnCodecError with its first capacity bytes in the destination; an invalid
 * code gives QarnCodecError and leaves the destination untouched, unless the
 * output had reached the capacity before it. The decoded length is reported
 * nowhere: the caller must know it. QarnInvalidArgument as for QarnCompress,
 * with the decompressor's codeSize rule.
 *
 * Unlike QarnCompress, the call does not take a block as large as the
 * capacity: a destination larger than 64 KiB is written in place, after a
 * first pass over the codes that finds how long the output is. Working
 * storage: one block, at most 105 KiB (33 KiB for a destination larger than
 * 64 KiB), not zero-filled.
 */
QARN_API int32_t QARN_CALL QarnDecompress(int32_t sourceLength, const uint8_t* source,
                                          const QarnParams* params, const int32_t* destinationCapacity,
                                          uint8_t* destination);

#ifdef __cplusplus
}
#endif

#endif /* QARN_H */
