// SPDX-License-Identifier: MIT
// qarn.hpp - the C++ interface of QarnLib, header-only, C++17 or later.
//
// Everything here is built on the streaming calls of qarn.h; the shared
// library exports nothing more.
//
//   qarn::compress(input, code_size)                        -> std::vector<std::uint8_t>
//   qarn::decompress(stream, code_size, outputLimit)        -> std::vector<std::uint8_t>
//   qarn::decompress(stream, code_size, keep_first{n})      the first n bytes; decoding stops there
//   qarn::compress_into / decompress_into                   into a caller's buffer, returning the length
//   qarn::compress_stream / decompress_stream               any reader and writer callables, or
//                                                           std::istream / std::ostream
//   qarn::gif::compress_stream(reader, writer, code_size)   GIF image data, streamed
//   qarn::gif::sub_block_writer / sub_block_reader          GIF image data framing over any callables
//   qarn::gif::compress / decompress                        GIF image data in memory
//   qarn::compress_bound(n)                                 the longest stream n bytes can give
//                                                           (SIZE_MAX where that is no size_t)
//
// The code size is a type of its own, qarn::code_size{bits}, so that a length
// is never taken for one: compress(buffer, length) compresses `length` bytes.
// Input is anything contiguous with a data() and a size() and 1-byte elements
// (std::vector<std::uint8_t>, std::string, std::string_view, std::span, a C
// array of bytes, ...), or a pointer and a length. A C array of char is
// refused at compile time: a string literal would bring its terminating NUL.
//
// Failures are thrown as qarn::error, which carries the C result code and says
// what went wrong in its kind() and what(). Every call also has a form that
// takes std::nothrow first and returns a qarn::outcome instead of throwing;
// with exceptions off (-fno-exceptions) only those forms exist. An exception
// thrown by a reader or writer callable never passes through the C library:
// it is caught, the call is made to end at once, and the same exception is
// rethrown once the C call has returned.
//
// Decoding reads ahead: a reader is asked for up to stream_buffer_size bytes
// at a time, and the streaming interface does not report how much of them
// the decoder used. Bytes after a stream's end code may therefore have been
// taken from the reader (from an std::istream, say) and are lost to the
// caller. Streams that lie back to back need framing around each of them, as
// GIF's sub-blocks give (qarn::gif::sub_block_reader stops at the terminator).
//
// Threads: every function here may run on any number of threads at once; the
// callables of one call are called on the caller's thread, one at a time.
#ifndef QARN_HPP
#define QARN_HPP

#if !defined(__cplusplus) || (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "qarn.hpp needs C++17 or later; C and older C++ include qarn.h"
#endif

// QARN_HPP_EXCEPTIONS: 1 when the compiler has exceptions on. Without them the
// throwing forms are left out and the std::nothrow forms remain.
#ifndef QARN_HPP_EXCEPTIONS
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#define QARN_HPP_EXCEPTIONS 1
#else
#define QARN_HPP_EXCEPTIONS 0
#endif
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#if QARN_HPP_EXCEPTIONS
#include <exception>
#include <stdexcept>
#endif

#include "qarn.h"

namespace qarn {

// The LZW code size: the bits of a root symbol, 2 to 11. 8 codes arbitrary
// bytes; below 8 every byte must be below 2^bits. In a GIF it is the image's
// minimum code size byte: 2 for 2 and 4 colours, up to 8 for 256 (see
// gif::code_size_for). Checked when a call uses it.
class code_size {
public:
    constexpr explicit code_size(int bits) noexcept : bits_(bits) {}
    constexpr int bits() const noexcept { return bits_; }
    constexpr bool valid() const noexcept { return bits_ >= 2 && bits_ <= 11; }
    friend constexpr bool operator==(code_size a, code_size b) noexcept { return a.bits_ == b.bits_; }
    friend constexpr bool operator!=(code_size a, code_size b) noexcept { return a.bits_ != b.bits_; }

private:
    int bits_;
};

inline constexpr code_size default_code_size{8};
// decompress's outputLimit when there is none.
inline constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();
// The block size of the engines and the chunk size of the stream readers here.
inline constexpr std::size_t stream_buffer_size = 64 * 1024;

// For decompression: keep the first `count` bytes of the output and stop
// decoding there, with success; a stream that ends sooner gives fewer. (GIF
// frames may carry more data than width x height.) The engine's blocks are
// sized to end at the last kept byte, so the stream beyond it is not decoded
// and an invalid code there goes unseen. (Only a count above 64 KiB without a
// divisor from 4 KiB to 64 KiB, which a width x height rarely lacks, lets
// decoding run on up to 64 KiB past it.)
struct keep_first {
    std::size_t count;
};

// The longest stream QarnCompressEx writes for `length` input bytes, at any code
// size; SIZE_MAX where that does not fit in a size_t.
constexpr std::uint64_t compress_bound(std::uint64_t length) noexcept { return QARN_COMPRESS_BOUND(length); }

// What went wrong, finer than the C result codes: QarnCodecError alone stands
// for a corrupt stream, a refused block and a byte the code size cannot hold.
enum class error_kind {
    invalid_argument,       // QarnInvalidArgument: codeSize not 2 to 11, a null buffer, ...
    no_memory,              // QarnNoMemory: working storage could not be had
    read_failed,            // QarnInputFailed: the reader failed (an std::istream failed)
    read_stopped,           // QarnInputStopped: a C reader asked to stop
    invalid_stream,         // QarnCodecError from decompression: an invalid code
    invalid_input,          // QarnCodecError from compression: a byte at or above 2^codeSize
    write_failed,           // QarnCodecError: the writer refused a block (an std::ostream failed)
    destination_too_small,  // QarnCodecError: compress_into / decompress_into ran out of room
    output_limit_exceeded,  // QarnCodecError: decompressing would exceed the output limit
    none,                   // QarnOk: nothing went wrong
};

// The name of a C result code: "QarnOk", "QarnCodecError", ...
inline const char* result_name(std::int32_t result) noexcept {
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
        default:
            return "unknown result";
    }
}

inline const char* describe(error_kind kind) noexcept {
    switch (kind) {
        case error_kind::invalid_argument:
            return "invalid argument";
        case error_kind::no_memory:
            return "out of memory";
        case error_kind::read_failed:
            return "reading the input failed";
        case error_kind::read_stopped:
            return "the reader stopped the call";
        case error_kind::invalid_stream:
            return "invalid stream";
        case error_kind::invalid_input:
            return "input byte too large for the code size";
        case error_kind::write_failed:
            return "writing the output failed";
        case error_kind::destination_too_small:
            return "destination too small";
        case error_kind::output_limit_exceeded:
            return "output limit exceeded";
        case error_kind::none:
            return "no error";
    }
    return "unknown error";
}

// Byte counts of one streaming call.
struct stream_totals {
    std::uint64_t bytes_read = 0;     // delivered by the reader; after an end code, may include more
    std::uint64_t bytes_written = 0;  // handed to the writer
};

// What a std::nothrow form reports: the C result code, what went wrong, and
// the bytes read and written (for the _into forms, bytes_written is the
// length written to the destination).
struct outcome {
    std::int32_t result = QarnOk;
    error_kind kind = error_kind::none;
    const char* detail = "";  // a few words more about a failure, or empty
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_written = 0;

    constexpr explicit operator bool() const noexcept { return result == QarnOk; }
    const char* message() const noexcept { return describe(kind); }
    constexpr stream_totals totals() const noexcept { return {bytes_read, bytes_written}; }
};

#if QARN_HPP_EXCEPTIONS
class error : public std::runtime_error {
public:
    // what() reads "qarn: <what went wrong> (<C result name>)", then ": detail" if given.
    error(std::int32_t result, error_kind kind, const std::string& detail = std::string())
        : std::runtime_error(std::string("qarn: ") + describe(kind) + " (" + result_name(result) + ")" +
                             (detail.empty() ? std::string() : ": " + detail)),
          result_(result),
          kind_(kind) {}

    // The C result code the call ended with (never QarnOk).
    std::int32_t result() const noexcept { return result_; }
    error_kind kind() const noexcept { return kind_; }

private:
    std::int32_t result_;
    error_kind kind_;
};
#endif

// Reads an std::istream until its end. A stream that has already failed
// (!in: a file that did not open, say) or fails while it is read is a failed
// read, error_kind::read_failed. Decoding may take bytes past the end code
// from the stream.
class istream_reader {
public:
    explicit istream_reader(std::istream& in) : in_(in) {}
    std::ptrdiff_t operator()(std::uint8_t* buffer, std::size_t capacity) {
        if (ended_) return 0;
        if (!in_) return -1;
        in_.read(reinterpret_cast<char*>(buffer), std::streamsize(capacity));
        const std::streamsize got = in_.gcount();
        if (in_.bad()) return -1;
        // The short read at the end sets failbit with eofbit: that is the end.
        if (in_.eof())
            ended_ = true;
        else if (in_.fail())
            return -1;
        return std::ptrdiff_t(got);
    }

private:
    std::istream& in_;
    bool ended_ = false;
};

// Writes to an std::ostream; a failed write refuses the block, error_kind::write_failed.
class ostream_writer {
public:
    explicit ostream_writer(std::ostream& out) : out_(out) {}
    bool operator()(const std::uint8_t* data, std::size_t length) {
        return bool(out_.write(reinterpret_cast<const char*>(data), std::streamsize(length)));
    }

private:
    std::ostream& out_;
};

namespace gif {
template <class Writer>
class sub_block_writer;
}  // namespace gif

namespace detail {

enum class direction { compress, decompress };

using engine_call = std::int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

inline engine_call engine_of(direction way) {
    return way == direction::compress ? QarnCompressEx : QarnDecompressEx;
}

inline constexpr std::size_t kLargestChunk = std::size_t(std::numeric_limits<std::int32_t>::max());
inline constexpr const char* kBadCodeSize = "codeSize is not 2 to 11";
inline constexpr const char* kBadGifCodeSize = "a GIF code size is 2 to 8";
inline constexpr const char* kOtherCodeSize = "the sub_block_writer frames another code size";

// GIF's colour tables have 2 to 256 entries: its code-size byte is 2 to 8.
constexpr bool is_gif_code_size(code_size size) noexcept { return size.bits() >= 2 && size.bits() <= 8; }

// A count known to fit; a cast in a template, since on 64-bit targets a plain
// one would be to the same type (-Wuseless-cast).
template <class Count>
constexpr std::size_t to_size(Count count) noexcept {
    return static_cast<std::size_t>(count);
}

// What a call's callbacks leave behind for the caller's thread.
struct call_state {
    code_size size = default_code_size;
    std::size_t output_limit = no_limit;
    bool keep_first = false;   // at output_limit, stop decoding with success instead of failing
    bool kept_enough = false;  // the writer refused because keep_first's count was reached
    std::size_t capacity = 0;  // of an _into form's destination, for the message
    outcome failure;           // the first failure a callback found; result QarnOk while none
#if QARN_HPP_EXCEPTIONS
    std::exception_ptr thrown;  // the first exception a callable threw, rethrown after the call
#endif
    stream_totals totals;

    bool stopped() const noexcept {
#if QARN_HPP_EXCEPTIONS
        if (thrown) return true;
#endif
        return failure.result != QarnOk;
    }
    void fail(std::int32_t result, error_kind kind, const char* detail) noexcept {
        if (failure.result != QarnOk) return;
        failure.result = result;
        failure.kind = kind;
        failure.detail = detail;
    }
};

inline outcome failed(std::int32_t result, error_kind kind, const char* detail) noexcept {
    outcome out;
    out.result = result;
    out.kind = kind;
    out.detail = detail;
    return out;
}

// The engine hands over a block only once it is full: blocks that end at the
// last byte keep_first wants let decoding stop right there.
constexpr std::size_t block_ending_at(std::size_t count) {
    if (count == 0) return 1;
    if (count <= stream_buffer_size) return count;
    const std::size_t fewest = count / stream_buffer_size + (count % stream_buffer_size != 0 ? 1 : 0);
    for (std::size_t parts = fewest; parts < fewest + 4096 && count / parts >= 4096; ++parts)
        if (count % parts == 0) return count / parts;
    return stream_buffer_size;
}

// Runs one engine call with the given callbacks, then rethrows what a callable
// threw, or reports what a callback found or the engine's result.
inline outcome run(direction way, QarnReadProc read, QarnWriteProc write, void* context,
                   std::size_t bufferSize, call_state& state) {
    if (!state.size.valid()) return failed(QarnInvalidArgument, error_kind::invalid_argument, kBadCodeSize);
    QarnIo io{};
    io.size = std::int32_t(sizeof(QarnIo));
    io.read = read;
    io.write = write;
    io.context = context;
    if (state.keep_first) bufferSize = block_ending_at(state.output_limit);
    io.bufferSize = std::int32_t(bufferSize < kLargestChunk ? bufferSize : kLargestChunk);
    const QarnParams params{0, state.size.bits()};
    const std::int32_t result = engine_of(way)(&io, &params);

#if QARN_HPP_EXCEPTIONS
    if (state.thrown) std::rethrow_exception(state.thrown);
#endif
    outcome out = state.failure;
    out.bytes_read = state.totals.bytes_read;
    out.bytes_written = state.totals.bytes_written;
    if (out.result != QarnOk) return out;
    switch (result) {
        case QarnOk:
            break;
        case QarnInputStopped:
            out.kind = error_kind::read_stopped;
            break;
        case QarnNoMemory:
            out.kind = error_kind::no_memory;
            break;
        case QarnInputFailed:
            out.kind = error_kind::read_failed;
            break;
        case QarnInvalidArgument:
            out.kind = error_kind::invalid_argument;
            break;
        default:
            // The writer refused on purpose: keep_first's bytes are all there.
            if (state.kept_enough) return out;
            out.kind = way == direction::compress ? error_kind::invalid_input : error_kind::invalid_stream;
            break;
    }
    out.result = result;
    return out;
}

// A reader over bytes in memory: hands them over in place, in the largest
// chunks a reader may deliver.
struct memory_source {
    const std::uint8_t* position;
    std::size_t remaining;
    call_state* state;

    static std::int32_t QARN_CALL read(std::int32_t* length, const std::uint8_t** data,
                                       void* context) noexcept {
        auto* source = static_cast<memory_source*>(context);
        if (source->remaining == 0) return QarnReadEnd;
        const std::size_t chunk = source->remaining < kLargestChunk ? source->remaining : kLargestChunk;
        *length = std::int32_t(chunk);
        *data = source->position;
        source->position += chunk;
        source->remaining -= chunk;
        source->state->totals.bytes_read += chunk;
        return QarnReadChunk;
    }
};

template <class Reader>
using reader_result = std::invoke_result_t<Reader&, std::uint8_t*, std::size_t>;

// Calls `reader(buffer, capacity) -> bytes stored` (0 = end of input, below 0 =
// failure) into its own buffer.
template <class Reader>
struct callable_source {
    Reader& reader;
    std::uint8_t* buffer;
    std::size_t capacity;
    call_state* state;

    std::int32_t next(std::int32_t* length, const std::uint8_t** data) {
        const auto got = reader(buffer, capacity);
        if constexpr (std::is_signed_v<decltype(got)>) {
            if (got < 0) {
                state->fail(QarnInputFailed, error_kind::read_failed, "the reader failed");
                return QarnReadFailed;
            }
        }
        const auto stored = static_cast<std::size_t>(got);
        if (stored == 0) return QarnReadEnd;
        if (stored > capacity) {
            state->fail(QarnInputFailed, error_kind::read_failed,
                        "the reader returned more bytes than it was asked for");
            return QarnReadFailed;
        }
        *length = std::int32_t(stored);
        *data = buffer;
        state->totals.bytes_read += stored;
        return QarnReadChunk;
    }

    static std::int32_t QARN_CALL read(std::int32_t* length, const std::uint8_t** data,
                                       void* context) noexcept {
        auto* source = static_cast<callable_source*>(context);
        // After a failure the decompressor would take any status for the end of
        // its input and finish; the sink refuses what it hands over then.
        if (source->state->stopped()) return QarnReadFailed;
#if QARN_HPP_EXCEPTIONS
        try {
            return source->next(length, data);
        } catch (...) {
            source->state->thrown = std::current_exception();
            return QarnReadFailed;
        }
#else
        return source->next(length, data);
#endif
    }
};

// Calls `writer(data, length)` for every non-empty block, within the output
// limit. A writer returning bool refuses a block with false.
template <class Writer>
struct callable_sink {
    Writer& writer;
    call_state* state;

    bool deliver(const std::uint8_t* data, std::size_t size) {
        if constexpr (std::is_void_v<std::invoke_result_t<Writer&, const std::uint8_t*, std::size_t>>) {
            writer(data, size);
        } else if (!writer(data, size)) {
            state->fail(QarnCodecError, error_kind::write_failed, "the writer refused a block");
            return false;
        }
        state->totals.bytes_written += size;
        return true;
    }

    std::int32_t take(std::int32_t length, const std::uint8_t* data) {
        if (length <= 0) return QarnWriteAccepted;
        const std::size_t size = std::size_t(length);
        // Counted in 64 bits: a 32-bit target may stream more than its size_t counts.
        const std::uint64_t limit = state->output_limit == no_limit ? ~std::uint64_t(0) : state->output_limit;
        const std::uint64_t room = limit - state->totals.bytes_written;
        if (!state->keep_first) {
            if (size <= room) return deliver(data, size) ? QarnWriteAccepted : QarnWriteRefused;
            state->fail(QarnCodecError, error_kind::output_limit_exceeded, "");
            return QarnWriteRefused;
        }
        if (size < room) return deliver(data, size) ? QarnWriteAccepted : QarnWriteRefused;
        // The last byte kept: refusing ends the engine at once, before it decodes more.
        if (room > 0 && !deliver(data, to_size(room))) return QarnWriteRefused;
        state->kept_enough = true;
        return QarnWriteRefused;
    }

    static std::int32_t QARN_CALL write(std::int32_t length, const std::uint8_t* data,
                                        void* context) noexcept {
        auto* sink = static_cast<callable_sink*>(context);
        if (sink->state->stopped()) return QarnWriteRefused;
#if QARN_HPP_EXCEPTIONS
        try {
            return sink->take(length, data);
        } catch (...) {
            sink->state->thrown = std::current_exception();
            return QarnWriteRefused;
        }
#else
        return sink->take(length, data);
#endif
    }
};

// One context for both callbacks of a call.
template <class Source, class Sink>
struct source_and_sink {
    Source* source;
    Sink* sink;
    static std::int32_t QARN_CALL read(std::int32_t* length, const std::uint8_t** data,
                                       void* context) noexcept {
        return Source::read(length, data, static_cast<source_and_sink*>(context)->source);
    }
    static std::int32_t QARN_CALL write(std::int32_t length, const std::uint8_t* data,
                                        void* context) noexcept {
        return Sink::write(length, data, static_cast<source_and_sink*>(context)->sink);
    }
};

template <class Source, class Sink>
outcome run_with(direction way, Source& source, Sink& sink, std::size_t bufferSize, call_state& state) {
    source_and_sink<Source, Sink> context{&source, &sink};
    return run(way, context.read, context.write, &context, bufferSize, state);
}

template <class Source, class Writer>
outcome run_to_writer(direction way, Source& source, Writer& writer, std::size_t bufferSize,
                      call_state& state) {
    callable_sink<Writer> sink{writer, &state};
    return run_with(way, source, sink, bufferSize, state);
}

template <class Writer>
outcome run_from_memory(direction way, const void* input, std::size_t length, Writer& writer,
                        std::size_t bufferSize, call_state& state) {
    if (input == nullptr && length != 0)
        return failed(QarnInvalidArgument, error_kind::invalid_argument, "null input of positive length");
    memory_source source{static_cast<const std::uint8_t*>(input), length, &state};
    return run_to_writer(way, source, writer, bufferSize, state);
}

// Allocating the stream buffer may throw std::bad_alloc; a std::nothrow form
// reports that as QarnNoMemory.
template <class Body>
outcome reporting_bad_alloc(Body&& body) {
#if QARN_HPP_EXCEPTIONS
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return failed(QarnNoMemory, error_kind::no_memory, "");
    }
#else
    return body();
#endif
}

template <class Reader, class Writer>
outcome run_streaming(direction way, Reader& reader, Writer& writer, call_state& state) {
    if constexpr (std::is_base_of_v<std::istream, Reader>) {
        istream_reader adapted(reader);
        return run_streaming(way, adapted, writer, state);
    } else if constexpr (std::is_base_of_v<std::ostream, Writer>) {
        ostream_writer adapted(writer);
        return run_streaming(way, reader, adapted, state);
    } else {
        if (!state.size.valid())
            return failed(QarnInvalidArgument, error_kind::invalid_argument, kBadCodeSize);
        return reporting_bad_alloc([&] {
            std::vector<std::uint8_t> buffer(stream_buffer_size);
            callable_source<Reader> source{reader, buffer.data(), buffer.size(), &state};
            return run_to_writer(way, source, writer, stream_buffer_size, state);
        });
    }
}

// Anything contiguous with 1-byte elements: std::data and std::size apply.
template <class Range, class = void>
struct is_byte_range : std::false_type {};
template <class Range>
struct is_byte_range<Range, std::void_t<decltype(std::data(std::declval<const Range&>())),
                                        decltype(std::size(std::declval<const Range&>()))>>
    : std::bool_constant<sizeof(*std::data(std::declval<const Range&>())) == 1 &&
                         std::is_trivially_copyable_v<
                             std::remove_reference_t<decltype(*std::data(std::declval<const Range&>()))>>> {};

template <class Range>
using if_byte_range = std::enable_if_t<is_byte_range<Range>::value, int>;

// A C array of the characters string literals are made of.
template <class Range>
inline constexpr bool is_char_array = std::is_array_v<Range> &&
                                      (std::is_same_v<std::remove_cv_t<std::remove_extent_t<Range>>, char>
#if defined(__cpp_char8_t)
                                       ||
                                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<Range>>, char8_t>
#endif
                                      );

template <class Range>
const void* data_of(const Range& range) {
    static_assert(!is_char_array<Range>,
                  "qarn: a char array is taken for a string literal, whose terminating NUL would be coded; "
                  "pass a std::string_view, or a pointer and a length");
    return static_cast<const void*>(std::data(range));
}

template <class Stream>
inline constexpr bool is_istream =
    std::is_base_of_v<std::istream, std::remove_cv_t<std::remove_reference_t<Stream>>>;
template <class Stream>
inline constexpr bool is_ostream =
    std::is_base_of_v<std::ostream, std::remove_cv_t<std::remove_reference_t<Stream>>>;

template <class Reader, class = void>
struct is_reader_callable : std::false_type {};
template <class Reader>
struct is_reader_callable<Reader, std::enable_if_t<std::is_invocable_v<Reader&, std::uint8_t*, std::size_t>>>
    : std::is_integral<std::invoke_result_t<Reader&, std::uint8_t*, std::size_t>> {};

// A reader is an std::istream or a callable; a writer an std::ostream or a callable.
template <class Reader>
using if_reader = std::enable_if_t<is_istream<Reader> || is_reader_callable<Reader>::value, int>;
template <class Writer>
using if_writer =
    std::enable_if_t<is_ostream<Writer> || std::is_invocable_v<Writer&, const std::uint8_t*, std::size_t>,
                     int>;

template <class Writer>
struct is_sub_block_writer : std::false_type {};
template <class Writer>
struct is_sub_block_writer<gif::sub_block_writer<Writer>> : std::true_type {};
// A writer that frames already would frame twice (and unqualified calls would
// find both compress_streams).
template <class Writer>
using if_unframed_writer =
    std::enable_if_t<!is_sub_block_writer<std::remove_cv_t<std::remove_reference_t<Writer>>>::value,
                     if_writer<Writer>>;

// Bytes into a caller's buffer of `capacity`; past it the bytes that fit are
// written and the block is refused.
struct buffer_writer {
    std::uint8_t* destination;
    std::size_t capacity;
    call_state* state;
    std::size_t written = 0;
    bool operator()(const std::uint8_t* data, std::size_t length) noexcept {
        const std::size_t room = capacity - written;
        const std::size_t n = length < room ? length : room;
        if (n > 0) std::memcpy(destination + written, data, n);
        written += n;
        if (n == length) return true;
        state->fail(QarnCodecError, error_kind::destination_too_small, "");
        return false;
    }
};

struct vector_writer {
    std::vector<std::uint8_t>& output;
    void operator()(const std::uint8_t* data, std::size_t length) {
        output.insert(output.end(), data, data + length);
    }
};

inline outcome run_into(direction way, const void* input, std::size_t length, std::uint8_t* destination,
                        std::size_t capacity, call_state& state) {
    if (destination == nullptr && capacity != 0)
        return failed(QarnInvalidArgument, error_kind::invalid_argument, "null destination");
    state.capacity = capacity;
    buffer_writer writer{destination, capacity, &state};
    outcome out = run_from_memory(way, input, length, writer, stream_buffer_size, state);
    out.bytes_written = writer.written;
    return out;
}

inline outcome run_to_vector(direction way, const void* input, std::size_t length,
                             std::vector<std::uint8_t>& output, std::size_t bufferSize, call_state& state) {
    return reporting_bad_alloc([&] {
        output.clear();
        vector_writer writer{output};
        return run_from_memory(way, input, length, writer, bufferSize, state);
    });
}

// The engine's block takes memory for the whole call: small for small inputs
// (a stream that outgrows it simply takes more blocks).
constexpr std::size_t compress_block_for(std::size_t length) {
    return length < stream_buffer_size - 16 ? length + 16 : stream_buffer_size;
}

inline call_state state_for(code_size size, std::size_t outputLimit = no_limit) {
    call_state state;
    state.size = size;
    state.output_limit = outputLimit;
    return state;
}

inline call_state state_for(code_size size, keep_first keep) {
    call_state state = state_for(size, keep.count);
    state.keep_first = true;
    return state;
}

#if QARN_HPP_EXCEPTIONS
// Throws the failure an outcome reports, with the numbers that explain it.
inline void throw_if_failed(const outcome& out, const call_state& state) {
    if (out) return;
    std::string detail = out.detail;
    if (detail == kBadCodeSize)
        detail = "codeSize " + std::to_string(state.size.bits()) + " is not 2 to 11";
    else if (detail == kBadGifCodeSize)
        detail = "GIF code size " + std::to_string(state.size.bits()) + " is not 2 to 8";
    else if (out.kind == error_kind::output_limit_exceeded)
        detail = "more than " + std::to_string(state.output_limit) + " bytes";
    else if (out.kind == error_kind::destination_too_small)
        detail = "room for " + std::to_string(state.capacity) + " bytes";
    throw error(out.result, out.kind, detail);
}

template <class Run>
auto throwing(call_state state, Run&& body) {
    const outcome out = body(state);
    throw_if_failed(out, state);
    return out;
}
#endif

// The code size a compression runs at: a sub_block_writer's own, else the one given, else 8.
template <class Writer>
code_size code_size_for_writing(const Writer& writer, const code_size* given) {
    if constexpr (is_sub_block_writer<Writer>::value) {
        return code_size{writer.code_size_byte()};
    } else {
        return given != nullptr ? *given : default_code_size;
    }
}

// Compression. A gif::sub_block_writer as the writer decides the code size
// (another one given is refused), and the call that completes the stream
// completes its framing, or abandons it on failure, so that no caller can
// forget either.
template <class Reader, class Writer>
outcome compress_streaming(Reader& reader, Writer& writer, const code_size* given) {
    const code_size size = code_size_for_writing(writer, given);
    call_state state = state_for(size);
    if constexpr (!is_sub_block_writer<Writer>::value) {
        return run_streaming(direction::compress, reader, writer, state);
    } else {
        if (!is_gif_code_size(size) || (given != nullptr && *given != size)) {
            writer.abandon();
            return failed(QarnInvalidArgument, error_kind::invalid_argument,
                          is_gif_code_size(size) ? kOtherCodeSize : kBadGifCodeSize);
        }
        outcome out;
#if QARN_HPP_EXCEPTIONS
        try {
            out = run_streaming(direction::compress, reader, writer, state);
        } catch (...) {
            writer.abandon();
            throw;
        }
#else
        out = run_streaming(direction::compress, reader, writer, state);
#endif
        if (!out) {
            writer.abandon();
        } else if (!writer.finish()) {
            out.result = QarnCodecError;
            out.kind = error_kind::write_failed;
            out.detail = "the writer refused a block";
        }
        return out;
    }
}

}  // namespace detail

// ---- Memory to memory ------------------------------------------------------

// Compresses `length` bytes at `input` into `output` (replacing its contents).
inline outcome compress(std::nothrow_t, const void* input, std::size_t length,
                        std::vector<std::uint8_t>& output, code_size size = default_code_size) {
    detail::call_state state = detail::state_for(size);
    return detail::run_to_vector(detail::direction::compress, input, length, output,
                                 detail::compress_block_for(length), state);
}

template <class Range, detail::if_byte_range<Range> = 0>
outcome compress(std::nothrow_t, const Range& input, std::vector<std::uint8_t>& output,
                 code_size size = default_code_size) {
    return compress(std::nothrow, detail::data_of(input), std::size(input), output, size);
}

// Decodes the stream at `stream` into `output` (bytes after its end code are
// ignored). outputLimit guards against streams that expand very far:
// producing more fails with error_kind::output_limit_exceeded.
inline outcome decompress(std::nothrow_t, const void* stream, std::size_t length,
                          std::vector<std::uint8_t>& output, code_size size = default_code_size,
                          std::size_t outputLimit = no_limit) {
    detail::call_state state = detail::state_for(size, outputLimit);
    return detail::run_to_vector(detail::direction::decompress, stream, length, output, stream_buffer_size,
                                 state);
}

inline outcome decompress(std::nothrow_t, const void* stream, std::size_t length,
                          std::vector<std::uint8_t>& output, code_size size, keep_first keep) {
    detail::call_state state = detail::state_for(size, keep);
    return detail::run_to_vector(detail::direction::decompress, stream, length, output, stream_buffer_size,
                                 state);
}

template <class Range, detail::if_byte_range<Range> = 0>
outcome decompress(std::nothrow_t, const Range& stream, std::vector<std::uint8_t>& output,
                   code_size size = default_code_size, std::size_t outputLimit = no_limit) {
    return decompress(std::nothrow, detail::data_of(stream), std::size(stream), output, size, outputLimit);
}

template <class Range, detail::if_byte_range<Range> = 0>
outcome decompress(std::nothrow_t, const Range& stream, std::vector<std::uint8_t>& output, code_size size,
                   keep_first keep) {
    return decompress(std::nothrow, detail::data_of(stream), std::size(stream), output, size, keep);
}

// Into a caller's buffer; bytes_written is the length written. Output that
// does not fit fails with error_kind::destination_too_small, with the bytes
// that fitted written.
inline outcome compress_into(std::nothrow_t, const void* input, std::size_t length, std::uint8_t* destination,
                             std::size_t capacity, code_size size = default_code_size) {
    detail::call_state state = detail::state_for(size);
    return detail::run_into(detail::direction::compress, input, length, destination, capacity, state);
}

template <class Range, detail::if_byte_range<Range> = 0>
outcome compress_into(std::nothrow_t, const Range& input, std::uint8_t* destination, std::size_t capacity,
                      code_size size = default_code_size) {
    return compress_into(std::nothrow, detail::data_of(input), std::size(input), destination, capacity, size);
}

inline outcome decompress_into(std::nothrow_t, const void* stream, std::size_t length,
                               std::uint8_t* destination, std::size_t capacity,
                               code_size size = default_code_size) {
    detail::call_state state = detail::state_for(size);
    return detail::run_into(detail::direction::decompress, stream, length, destination, capacity, state);
}

template <class Range, detail::if_byte_range<Range> = 0>
outcome decompress_into(std::nothrow_t, const Range& stream, std::uint8_t* destination, std::size_t capacity,
                        code_size size = default_code_size) {
    return decompress_into(std::nothrow, detail::data_of(stream), std::size(stream), destination, capacity,
                           size);
}

#if QARN_HPP_EXCEPTIONS
inline std::vector<std::uint8_t> compress(const void* input, std::size_t length,
                                          code_size size = default_code_size) {
    std::vector<std::uint8_t> output;
    detail::throwing(detail::state_for(size), [&](detail::call_state& state) {
        return detail::run_to_vector(detail::direction::compress, input, length, output,
                                     detail::compress_block_for(length), state);
    });
    return output;
}

template <class Range, detail::if_byte_range<Range> = 0>
std::vector<std::uint8_t> compress(const Range& input, code_size size = default_code_size) {
    return compress(detail::data_of(input), std::size(input), size);
}

inline std::vector<std::uint8_t> decompress(const void* stream, std::size_t length,
                                            code_size size = default_code_size,
                                            std::size_t outputLimit = no_limit) {
    std::vector<std::uint8_t> output;
    detail::throwing(detail::state_for(size, outputLimit), [&](detail::call_state& state) {
        return detail::run_to_vector(detail::direction::decompress, stream, length, output,
                                     stream_buffer_size, state);
    });
    return output;
}

inline std::vector<std::uint8_t> decompress(const void* stream, std::size_t length, code_size size,
                                            keep_first keep) {
    std::vector<std::uint8_t> output;
    detail::throwing(detail::state_for(size, keep), [&](detail::call_state& state) {
        return detail::run_to_vector(detail::direction::decompress, stream, length, output,
                                     stream_buffer_size, state);
    });
    return output;
}

template <class Range, detail::if_byte_range<Range> = 0>
std::vector<std::uint8_t> decompress(const Range& stream, code_size size = default_code_size,
                                     std::size_t outputLimit = no_limit) {
    return decompress(detail::data_of(stream), std::size(stream), size, outputLimit);
}

template <class Range, detail::if_byte_range<Range> = 0>
std::vector<std::uint8_t> decompress(const Range& stream, code_size size, keep_first keep) {
    return decompress(detail::data_of(stream), std::size(stream), size, keep);
}

// The number of bytes written; output that does not fit throws
// error_kind::destination_too_small, with the bytes that fitted written.
inline std::size_t compress_into(const void* input, std::size_t length, std::uint8_t* destination,
                                 std::size_t capacity, code_size size = default_code_size) {
    return detail::to_size(detail::throwing(detail::state_for(size), [&](detail::call_state& state) {
                               return detail::run_into(detail::direction::compress, input, length,
                                                       destination, capacity, state);
                           }).bytes_written);
}

template <class Range, detail::if_byte_range<Range> = 0>
std::size_t compress_into(const Range& input, std::uint8_t* destination, std::size_t capacity,
                          code_size size = default_code_size) {
    return compress_into(detail::data_of(input), std::size(input), destination, capacity, size);
}

inline std::size_t decompress_into(const void* stream, std::size_t length, std::uint8_t* destination,
                                   std::size_t capacity, code_size size = default_code_size) {
    return detail::to_size(detail::throwing(detail::state_for(size), [&](detail::call_state& state) {
                               return detail::run_into(detail::direction::decompress, stream, length,
                                                       destination, capacity, state);
                           }).bytes_written);
}

template <class Range, detail::if_byte_range<Range> = 0>
std::size_t decompress_into(const Range& stream, std::uint8_t* destination, std::size_t capacity,
                            code_size size = default_code_size) {
    return decompress_into(detail::data_of(stream), std::size(stream), destination, capacity, size);
}
#endif

// ---- Streaming ---------------------------------------------------------------

// Streaming with callables, in constant memory:
//   reader(std::uint8_t* buffer, std::size_t capacity) -> bytes stored: 0 at the
//       end of input; a negative value (from a signed return type) is a failed
//       read, error_kind::read_failed
//   writer(const std::uint8_t* data, std::size_t length) -> void, or bool (false
//       refuses the block, error_kind::write_failed)
// or, in place of either callable, an std::istream or an std::ostream (see
// istream_reader and ostream_writer). The reader is asked for up to
// stream_buffer_size bytes at a time; the writer gets blocks of
// stream_buffer_size bytes and one shorter last block. The callables are used
// in place, not copied.
//
// A gif::sub_block_writer as the writer has the code size: give none, or the
// same one. The call completes its image data when it succeeds, and leaves it
// unfinished (no terminator) when it fails.
template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
outcome compress_stream(std::nothrow_t, Reader&& reader, Writer&& writer) {
    return detail::compress_streaming(reader, writer, nullptr);
}

template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
outcome compress_stream(std::nothrow_t, Reader&& reader, Writer&& writer, code_size size) {
    return detail::compress_streaming(reader, writer, &size);
}

// Decoding stops at the end code, but the reader may have delivered bytes past
// it already: frame streams that lie back to back (see the top of this file).
template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
outcome decompress_stream(std::nothrow_t, Reader&& reader, Writer&& writer,
                          code_size size = default_code_size, std::size_t outputLimit = no_limit) {
    detail::call_state state = detail::state_for(size, outputLimit);
    return detail::run_streaming(detail::direction::decompress, reader, writer, state);
}

template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
outcome decompress_stream(std::nothrow_t, Reader&& reader, Writer&& writer, code_size size, keep_first keep) {
    detail::call_state state = detail::state_for(size, keep);
    return detail::run_streaming(detail::direction::decompress, reader, writer, state);
}

#if QARN_HPP_EXCEPTIONS
template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
stream_totals compress_stream(Reader&& reader, Writer&& writer) {
    const outcome out = detail::compress_streaming(reader, writer, nullptr);
    detail::throw_if_failed(out, detail::state_for(detail::code_size_for_writing(writer, nullptr)));
    return out.totals();
}

template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
stream_totals compress_stream(Reader&& reader, Writer&& writer, code_size size) {
    const outcome out = detail::compress_streaming(reader, writer, &size);
    detail::throw_if_failed(out, detail::state_for(detail::code_size_for_writing(writer, &size)));
    return out.totals();
}

template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
stream_totals decompress_stream(Reader&& reader, Writer&& writer, code_size size = default_code_size,
                                std::size_t outputLimit = no_limit) {
    return detail::throwing(detail::state_for(size, outputLimit),
                            [&](detail::call_state& state) {
                                return detail::run_streaming(detail::direction::decompress, reader, writer,
                                                             state);
                            })
        .totals();
}

template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
stream_totals decompress_stream(Reader&& reader, Writer&& writer, code_size size, keep_first keep) {
    return detail::throwing(detail::state_for(size, keep),
                            [&](detail::call_state& state) {
                                return detail::run_streaming(detail::direction::decompress, reader, writer,
                                                             state);
                            })
        .totals();
}
#endif

// ---- GIF image data ------------------------------------------------------------

// GIF image data, as it stands in a GIF file after an image descriptor (and
// its local colour table):
//   one byte, the minimum code size: the stream's codeSize (2 for 2-colour
//       images, GIF having no code size 1; 2 to 8 in GIF files)
//   sub-blocks of the code stream: a length byte 1 to 255, then that many bytes
//   a zero length byte, the terminator
// Interlaced frames store their rows out of order; putting them in order is
// the caller's part.
namespace gif {

inline constexpr std::size_t max_sub_block_length = 255;

// The minimum code size for a colour table of `colours` entries: 2 for up to
// 4 colours, then the bits of the largest index, 8 for 129 to 256.
constexpr code_size code_size_for(std::size_t colours) noexcept {
    int bits = 2;
    while (bits < 11 && (std::size_t(1) << bits) < colours) ++bits;
    return code_size{bits};
}

// A writer callable that frames a code stream as GIF image data for another
// writer callable (void or bool, as the streaming calls take): the code-size
// byte, sub-blocks of 255 bytes, then the last, shorter sub-block and the
// terminator. It hands `out` blocks of up to 64 KiB of whole sub-blocks. An
// lvalue given to it is used by reference, anything else is moved in.
//
// gif::compress_stream frames a stream without one in sight. Given to
// qarn::compress_stream, it decides the code size, and the call completes the
// image data. Written to by other means (QarnCompressEx, say), it is
// completed by finish(), or when it goes out of scope without an exception
// passing, as a std::ofstream closes its file; abandon() leaves it unfinished.
//
//   gif::sub_block_writer framed(out, size);     // size: 2 to 8
//   qarn::compress_stream(reader, framed);       // the data complete, or the call failed
template <class Writer>
class sub_block_writer {
public:
    // A code size outside GIF's 2 to 8 gives a writer that takes nothing and
    // writes nothing: every call returns false.
    sub_block_writer(Writer&& out, code_size size)
        : out_(std::forward<Writer>(out)),
          buffer_(kCapacity),
          code_size_(size.bits()),
          good_(qarn::detail::is_gif_code_size(size)) {
        buffer_[0] = std::uint8_t(size.bits());
        fill_ = 1;
    }
    // Each copy would finish the same image data.
    sub_block_writer(const sub_block_writer&) = delete;
    sub_block_writer& operator=(const sub_block_writer&) = delete;

    // Finishes the image data unless it was finished, abandoned or refused
    // before, or an exception is passing that came after the construction:
    // the data is then left without its terminator, as a cut file is. Whether
    // `out` took the last bytes only finish() can tell.
    ~sub_block_writer() {
        if (finished_ || !good_) return;
#if QARN_HPP_EXCEPTIONS
        if (std::uncaught_exceptions() > exceptions_) return;
        try {
            finish();
        } catch (...) {
            // A destructor cannot report the writer's failure; finish() can.
        }
#else
        finish();
#endif
    }

    // Takes `length` bytes of the stream; false once `out` has refused a block.
    bool operator()(const std::uint8_t* data, std::size_t length) {
        while (length > 0 && good_) {
            if (!open_) {
                // Only whole sub-blocks are handed over, so one always has room.
                if (fill_ + 1 + max_sub_block_length > kCapacity && !flush()) break;
                length_at_ = fill_++;
                in_block_ = 0;
                open_ = true;
            }
            const std::size_t n =
                length < max_sub_block_length - in_block_ ? length : max_sub_block_length - in_block_;
            std::memcpy(buffer_.data() + fill_, data, n);
            fill_ += n;
            in_block_ += n;
            data += n;
            length -= n;
            if (in_block_ == max_sub_block_length) close_block();
        }
        return good_;
    }

    // Hands over the last sub-block and the terminator (and the code-size byte,
    // if nothing else came). Later calls do nothing. False if `out` refused, or
    // the data was abandoned.
    bool finish() {
        if (finished_ || !good_) return good_;
        finished_ = true;
        if (open_) close_block();
        if (fill_ == kCapacity && !flush()) return false;
        buffer_[fill_++] = 0;
        return flush();
    }

    // Hands over nothing more: what `out` has is left without its last
    // sub-blocks and terminator, as data should be when its compression failed.
    void abandon() noexcept {
        finished_ = true;
        good_ = false;
    }

    // The code-size byte in front of the sub-blocks.
    int code_size_byte() const noexcept { return code_size_; }
    // Bytes `out` accepted.
    std::uint64_t bytes_written() const noexcept { return written_; }

private:
    static constexpr std::size_t kCapacity = 1 + 256 * (max_sub_block_length + 1) + 1;

    void close_block() {
        buffer_[length_at_] = std::uint8_t(in_block_);
        open_ = false;
    }

    bool flush() {
        if (fill_ == 0) return good_;
        if constexpr (std::is_void_v<std::invoke_result_t<Writer&, const std::uint8_t*, std::size_t>>) {
            out_(static_cast<const std::uint8_t*>(buffer_.data()), fill_);
        } else {
            good_ = bool(out_(static_cast<const std::uint8_t*>(buffer_.data()), fill_));
        }
        if (good_) written_ += fill_;
        fill_ = 0;
        return good_;
    }

    Writer out_;
    std::vector<std::uint8_t> buffer_;
    int code_size_;
    std::size_t fill_ = 0;
    std::size_t length_at_ = 0;  // of the open sub-block
    std::size_t in_block_ = 0;   // bytes in the open sub-block
    std::uint64_t written_ = 0;
    bool open_ = false;
    bool good_;  // `out` took every block, and no abandon()
    bool finished_ = false;
#if QARN_HPP_EXCEPTIONS
    int exceptions_ = std::uncaught_exceptions();  // passing when the writer was made
#endif
};

template <class Writer>
sub_block_writer(Writer&&, code_size) -> sub_block_writer<Writer>;

// A reader callable that takes GIF image data from another reader callable
// (`in`, as the streaming calls take) and hands over the code stream in its
// sub-blocks, then 0 at the terminator. It asks `in` for exactly the bytes of
// the image data and never for a byte after the terminator, so the caller
// goes on reading the GIF where the image data ended. An lvalue given to it is
// used by reference, anything else is moved in.
//
//   gif::sub_block_reader framed(in);
//   const int bits = framed.code_size_byte();   // before decoding
//   qarn::decompress_stream(framed, writer, qarn::code_size{bits}, qarn::keep_first{width * height});
//   framed.skip_to_end();                       // the decoder may stop before the terminator
template <class Reader>
class sub_block_reader {
public:
    explicit sub_block_reader(Reader&& in) : in_(std::forward<Reader>(in)) {}

    // The code-size byte in front of the sub-blocks, read at the first call;
    // -1 if `in` ended or failed before it.
    int code_size_byte() {
        if (state_ == state::start) {
            std::uint8_t byte = 0;
            if (read_fully(&byte, 1) == 1) {
                code_size_ = byte;
                state_ = state::between;
            }
        }
        return code_size_;
    }

    // The data of the sub-blocks, in order, as much as fits; 0 at the
    // terminator, and also when `in` ends first (see terminated()); -1 if `in`
    // failed.
    std::ptrdiff_t operator()(std::uint8_t* buffer, std::size_t capacity) {
        if (code_size_byte() < 0) return failed_ ? -1 : 0;
        std::size_t filled = 0;
        while (filled < capacity && state_ == state::between) {
            if (pending_ == 0) {
                next_length();
                continue;
            }
            const std::size_t n = pending_ < capacity - filled ? pending_ : capacity - filled;
            // The rest of a sub-block and the next length byte in one read.
            const std::size_t want = n == pending_ && filled + n < capacity ? n + 1 : n;
            const std::size_t got = read_fully(buffer + filled, want);
            const std::size_t data = got < n ? got : n;
            filled += data;
            pending_ -= data;
            if (got < want) break;
            if (want > n) take_length(buffer[filled]);
        }
        if (failed_) return -1;
        return std::ptrdiff_t(filled);
    }

    // Reads and drops what is left of the image data, up to and including the
    // terminator. True if the terminator was found.
    bool skip_to_end() {
        std::uint8_t scratch[max_sub_block_length + 1];
        if (code_size_byte() < 0) return false;
        while (state_ == state::between) {
            if (pending_ == 0) {
                next_length();
                continue;
            }
            const std::size_t want = pending_ + 1;
            if (read_fully(scratch, want) < want) return false;
            take_length(scratch[want - 1]);
        }
        return terminated();
    }

    // The terminator was read: the image data is complete.
    bool terminated() const noexcept { return state_ == state::ended; }
    // `in` ended before the terminator.
    bool truncated() const noexcept { return ended_early_; }
    // `in` failed.
    bool failed() const noexcept { return failed_; }
    // Bytes taken from `in`: once terminated(), the length of the image data,
    // from the code-size byte to the terminator.
    std::uint64_t bytes_read() const noexcept { return read_; }

private:
    // between: after the code-size byte, before the terminator; stopped: `in`
    // ended or failed there.
    enum class state { start, between, ended, stopped };

    void next_length() {
        std::uint8_t length = 0;
        if (read_fully(&length, 1) == 1) take_length(length);
    }

    void take_length(std::uint8_t length) {
        pending_ = length;
        if (length == 0) state_ = state::ended;
    }

    // Up to `length` bytes from `in`, which may deliver fewer at a time: fewer
    // only when `in` ended or failed.
    std::size_t read_fully(std::uint8_t* into, std::size_t length) {
        std::size_t done = 0;
        while (done < length && state_ != state::stopped) {
            const auto got = in_(into + done, length - done);
            bool bad = false;
            if constexpr (std::is_signed_v<decltype(got)>) bad = got < 0;
            if (bad || static_cast<std::size_t>(got) > length - done) {
                failed_ = true;
                state_ = state::stopped;
            } else if (got == 0) {
                ended_early_ = true;
                state_ = state::stopped;
            } else {
                done += static_cast<std::size_t>(got);
            }
        }
        read_ += done;
        return done;
    }

    Reader in_;
    state state_ = state::start;
    int code_size_ = -1;
    std::size_t pending_ = 0;  // bytes left in the current sub-block
    std::uint64_t read_ = 0;
    bool ended_early_ = false;
    bool failed_ = false;
};

template <class Reader>
sub_block_reader(Reader&&) -> sub_block_reader<Reader>;

// GIF image data decoded: a frame's colour indices and where its data ended.
struct decoded_image {
    std::vector<std::uint8_t> indices;  // in the order the frame stores its rows
    int code_size_byte = -1;            // -1 when the data was empty
    std::size_t image_data_length =
        0;                    // from the code-size byte through the terminator: the GIF goes on there
    bool terminated = false;  // false when the data ended before the terminator (a cut file)
};

namespace detail {

// Sub-blocks in memory, each handed to the decoder in place.
struct sub_block_source {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t position;  // of the next length byte
    qarn::detail::call_state* state;
    bool terminated = false;

    static std::int32_t QARN_CALL read(std::int32_t* chunkLength, const std::uint8_t** chunk,
                                       void* context) noexcept {
        auto* source = static_cast<sub_block_source*>(context);
        if (source->terminated || source->position >= source->length) return QarnReadEnd;
        const std::size_t count = source->data[source->position];
        if (count == 0) {
            ++source->position;
            source->terminated = true;
            return QarnReadEnd;
        }
        const std::size_t left = source->length - source->position - 1;
        const std::size_t available = count < left ? count : left;
        *chunk = source->data + source->position + 1;
        *chunkLength = std::int32_t(available);
        source->position += 1 + available;
        source->state->totals.bytes_read += available;
        return available > 0 ? QarnReadChunk : QarnReadEnd;
    }

    void skip_to_end() noexcept {
        while (!terminated && position < length) {
            const std::size_t count = data[position];
            ++position;
            if (count == 0)
                terminated = true;
            else
                position += count < length - position ? count : length - position;
        }
    }
};

inline outcome decode_image(const void* data, std::size_t length, std::size_t pixels, decoded_image& image) {
    image = decoded_image();
    if (data == nullptr && length != 0)
        return qarn::detail::failed(QarnInvalidArgument, error_kind::invalid_argument,
                                    "null input of positive length");
    if (length == 0) return outcome();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    image.code_size_byte = bytes[0];
    const code_size size{image.code_size_byte};
    if (!size.valid())
        return qarn::detail::failed(QarnCodecError, error_kind::invalid_stream,
                                    "the code-size byte is not 2 to 11");
    qarn::detail::call_state state = qarn::detail::state_for(size, keep_first{pixels});
    outcome out = qarn::detail::reporting_bad_alloc([&] {
        sub_block_source source{bytes, length, 1, &state};
        qarn::detail::vector_writer writer{image.indices};
        outcome decoded = qarn::detail::run_to_writer(qarn::detail::direction::decompress, source, writer,
                                                      stream_buffer_size, state);
        // The decoder stops at the end code, or at the last pixel.
        source.skip_to_end();
        image.image_data_length = source.position;
        image.terminated = source.terminated;
        return decoded;
    });
    out.bytes_read = image.image_data_length;
    return out;
}

inline outcome encode_image(const void* indices, std::size_t length, code_size size,
                            std::vector<std::uint8_t>& output, qarn::detail::call_state& state) {
    output.clear();
    if (!qarn::detail::is_gif_code_size(size))
        return qarn::detail::failed(QarnInvalidArgument, error_kind::invalid_argument,
                                    qarn::detail::kBadGifCodeSize);
    return qarn::detail::reporting_bad_alloc([&] {
        sub_block_writer framed(qarn::detail::vector_writer{output}, size);
        outcome out = qarn::detail::run_from_memory(qarn::detail::direction::compress, indices, length,
                                                    framed, qarn::detail::compress_block_for(length), state);
        if (out)
            framed.finish();
        else
            framed.abandon();
        out.bytes_written = framed.bytes_written();
        return out;
    });
}

}  // namespace detail

// Compresses what `reader` delivers into GIF image data for `out`, whatever
// their kinds (as qarn::compress_stream takes them), at a code size of 2 to 8
// given only here. bytes_written counts the image data. On failure `out` has
// a beginning without the terminator.
template <class Reader, class Writer, qarn::detail::if_reader<Reader> = 0,
          qarn::detail::if_unframed_writer<Writer> = 0>
outcome compress_stream(std::nothrow_t, Reader&& reader, Writer&& out, code_size size) {
    if constexpr (qarn::detail::is_ostream<Writer>) {
        ostream_writer adapted(out);
        return gif::compress_stream(std::nothrow, reader, adapted, size);
    } else {
        if (!qarn::detail::is_gif_code_size(size))
            return qarn::detail::failed(QarnInvalidArgument, error_kind::invalid_argument,
                                        qarn::detail::kBadGifCodeSize);
        return qarn::detail::reporting_bad_alloc([&] {
            sub_block_writer framed(out, size);
            outcome result = qarn::detail::compress_streaming(reader, framed, &size);
            result.bytes_written = framed.bytes_written();
            return result;
        });
    }
}

#if QARN_HPP_EXCEPTIONS
template <class Reader, class Writer, qarn::detail::if_reader<Reader> = 0,
          qarn::detail::if_unframed_writer<Writer> = 0>
stream_totals compress_stream(Reader&& reader, Writer&& out, code_size size) {
    const outcome result = gif::compress_stream(std::nothrow, reader, out, size);
    qarn::detail::throw_if_failed(result, qarn::detail::state_for(size));
    return result.totals();
}
#endif

// Compresses colour indices into GIF image data, in `output` (replacing its
// contents). Every index must be below 2^size, and size 2 to 8.
inline outcome compress(std::nothrow_t, const void* indices, std::size_t length,
                        std::vector<std::uint8_t>& output, code_size size) {
    qarn::detail::call_state state = qarn::detail::state_for(size);
    return detail::encode_image(indices, length, size, output, state);
}

template <class Range, qarn::detail::if_byte_range<Range> = 0>
outcome compress(std::nothrow_t, const Range& indices, std::vector<std::uint8_t>& output, code_size size) {
    return gif::compress(std::nothrow, qarn::detail::data_of(indices), std::size(indices), output, size);
}

// Decodes the GIF image data at `data` (from its code-size byte; it may run on
// to the end of the file), keeping the first `pixels` indices (width x height)
// and dropping what follows them undecoded. A frame that holds fewer gives
// fewer. bytes_read is image.image_data_length.
inline outcome decompress(std::nothrow_t, const void* data, std::size_t length, std::size_t pixels,
                          decoded_image& image) {
    return detail::decode_image(data, length, pixels, image);
}

template <class Range, qarn::detail::if_byte_range<Range> = 0>
outcome decompress(std::nothrow_t, const Range& data, std::size_t pixels, decoded_image& image) {
    return detail::decode_image(qarn::detail::data_of(data), std::size(data), pixels, image);
}

#if QARN_HPP_EXCEPTIONS
inline std::vector<std::uint8_t> compress(const void* indices, std::size_t length, code_size size) {
    std::vector<std::uint8_t> output;
    qarn::detail::throwing(qarn::detail::state_for(size), [&](qarn::detail::call_state& state) {
        return detail::encode_image(indices, length, size, output, state);
    });
    return output;
}

template <class Range, qarn::detail::if_byte_range<Range> = 0>
std::vector<std::uint8_t> compress(const Range& indices, code_size size) {
    return gif::compress(qarn::detail::data_of(indices), std::size(indices), size);
}

inline decoded_image decompress(const void* data, std::size_t length, std::size_t pixels) {
    decoded_image image;
    qarn::detail::throw_if_failed(detail::decode_image(data, length, pixels, image),
                                  qarn::detail::state_for(code_size{image.code_size_byte}));
    return image;
}

template <class Range, qarn::detail::if_byte_range<Range> = 0>
decoded_image decompress(const Range& data, std::size_t pixels) {
    return gif::decompress(qarn::detail::data_of(data), std::size(data), pixels);
}
#endif

}  // namespace gif

}  // namespace qarn

#endif  // QARN_HPP
