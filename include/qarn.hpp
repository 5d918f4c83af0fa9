// SPDX-License-Identifier: MIT
// qarn.hpp - the C++ interface of QarnLib, header-only, C++17 or later.
//
// Everything here is built on the streaming calls of qarn.h; the shared
// library exports nothing more.
//
//   qarn::compress(input, codeSize = 8)                    -> std::vector<std::uint8_t>
//   qarn::decompress(stream, codeSize = 8, outputLimit)    -> std::vector<std::uint8_t>
//   qarn::compress_into / decompress_into                  into a caller's buffer, returning the length
//   qarn::compress_stream / decompress_stream              any reader and writer callables, or
//                                                          std::istream / std::ostream
//
// Input is anything contiguous with a data() and a size() and 1-byte elements
// (std::vector<std::uint8_t>, std::string, std::string_view, std::span, ...), or
// a pointer and a length.
//
// Failures are thrown as qarn::error, which carries the C result code and says
// what went wrong in its kind() and what(). An exception thrown by a reader or
// writer callable never passes through the C library: it is caught, the call
// is made to end at once, and the same exception is rethrown once the C call
// has returned.
//
// Threads: every function here may run on any number of threads at once; the
// callables of one call are called on the caller's thread, one at a time.
#ifndef QARN_HPP
#define QARN_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qarn.h"

namespace qarn {

inline constexpr int default_code_size = 8;
// decompress's outputLimit when there is none.
inline constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();
// The block size of the engines and the chunk size of the stream readers here.
inline constexpr std::size_t stream_buffer_size = 64 * 1024;

// What went wrong, finer than the C result codes: QarnCodecError alone stands
// for a corrupt stream, a refused block and a byte the code size cannot hold.
enum class error_kind {
    invalid_argument,       // QarnInvalidArgument: codeSize not 2 to 11, a null buffer, ...
    no_memory,              // QarnNoMemory: the engine's working storage could not be had
    read_failed,            // QarnInputFailed: the reader failed (an std::istream went bad)
    read_stopped,           // QarnInputStopped: a C reader asked to stop
    invalid_stream,         // QarnCodecError from decompression: an invalid code
    invalid_input,          // QarnCodecError from compression: a byte at or above 2^codeSize
    write_failed,           // QarnCodecError: the writer refused a block (an std::ostream failed)
    destination_too_small,  // QarnCodecError: compress_into / decompress_into ran out of room
    output_limit_exceeded,  // QarnCodecError: decompressing would exceed the output limit
};

// The name of a C result code: "QarnOk", "QarnCodecError", ...
inline const char* result_name(std::int32_t result) noexcept {
    switch (result) {
        case QarnOk: return "QarnOk";
        case QarnInputStopped: return "QarnInputStopped";
        case QarnNoMemory: return "QarnNoMemory";
        case QarnInputFailed: return "QarnInputFailed";
        case QarnCodecError: return "QarnCodecError";
        case QarnInvalidArgument: return "QarnInvalidArgument";
        default: return "unknown result";
    }
}

inline const char* describe(error_kind kind) noexcept {
    switch (kind) {
        case error_kind::invalid_argument: return "invalid argument";
        case error_kind::no_memory: return "out of memory";
        case error_kind::read_failed: return "reading the input failed";
        case error_kind::read_stopped: return "the reader stopped the call";
        case error_kind::invalid_stream: return "invalid stream";
        case error_kind::invalid_input: return "input byte too large for the code size";
        case error_kind::write_failed: return "writing the output failed";
        case error_kind::destination_too_small: return "destination too small";
        case error_kind::output_limit_exceeded: return "output limit exceeded";
    }
    return "unknown error";
}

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

// Byte counts of one streaming call.
struct stream_totals {
    std::uint64_t bytes_read = 0;     // delivered by the reader; after an end code, may include more
    std::uint64_t bytes_written = 0;  // handed to the writer
};

namespace detail {

enum class direction { compress, decompress };

using engine_call = std::int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

inline engine_call engine_of(direction way) {
    return way == direction::compress ? QarnCompressEx : QarnDecompressEx;
}

inline constexpr std::size_t kLargestChunk = std::size_t(std::numeric_limits<std::int32_t>::max());

// What a call's callbacks leave behind for the caller's thread.
struct call_state {
    std::exception_ptr thrown;  // the first exception a callable threw, rethrown after the call
    stream_totals totals;
    std::size_t output_limit = no_limit;
};

inline void check_code_size(int codeSize) {
    if (codeSize < 2 || codeSize > 11)
        throw error(QarnInvalidArgument, error_kind::invalid_argument,
                    "codeSize " + std::to_string(codeSize) + " is not 2 to 11");
}

// Runs one engine call with the given callbacks, then rethrows what a callback
// caught or turns a failed result into a qarn::error.
inline void run(direction way, QarnReadProc read, QarnWriteProc write, void* context, int codeSize,
                std::size_t bufferSize, call_state& state) {
    check_code_size(codeSize);
    QarnIo io{};
    io.size = std::int32_t(sizeof(QarnIo));
    io.read = read;
    io.write = write;
    io.context = context;
    io.bufferSize = std::int32_t(bufferSize < kLargestChunk ? bufferSize : kLargestChunk);
    const QarnParams params{0, codeSize};
    const std::int32_t result = engine_of(way)(&io, &params);

    if (state.thrown) std::rethrow_exception(state.thrown);
    switch (result) {
        case QarnOk: return;
        case QarnInputStopped: throw error(result, error_kind::read_stopped);
        case QarnNoMemory: throw error(result, error_kind::no_memory);
        case QarnInputFailed: throw error(result, error_kind::read_failed);
        case QarnInvalidArgument: throw error(result, error_kind::invalid_argument);
        default:
            throw error(result, way == direction::compress ? error_kind::invalid_input
                                                           : error_kind::invalid_stream);
    }
}

// A reader over bytes in memory: hands them over in place, in the largest
// chunks a reader may deliver.
struct memory_source {
    const std::uint8_t* position;
    std::size_t remaining;
    call_state* state;

    static std::int32_t QARN_CALL read(std::int32_t* length, const std::uint8_t** data, void* context) noexcept {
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

// Calls `reader(buffer, capacity) -> bytes stored` (0 = end of input) into its own buffer.
template <class Reader>
struct callable_source {
    Reader& reader;
    std::vector<std::uint8_t> buffer;
    call_state* state;

    static std::int32_t QARN_CALL read(std::int32_t* length, const std::uint8_t** data, void* context) noexcept {
        auto* source = static_cast<callable_source*>(context);
        if (source->state->thrown) return QarnReadFailed;
        try {
            const std::size_t stored = static_cast<std::size_t>(
                source->reader(source->buffer.data(), source->buffer.size()));
            if (stored == 0) return QarnReadEnd;
            if (stored > source->buffer.size())
                throw error(QarnInputFailed, error_kind::read_failed,
                            "the reader returned more bytes than it was asked for");
            *length = std::int32_t(stored);
            *data = source->buffer.data();
            source->state->totals.bytes_read += stored;
            return QarnReadChunk;
        } catch (...) {
            source->state->thrown = std::current_exception();
            return QarnReadFailed;
        }
    }
};

// Calls `writer(data, length)` for every non-empty block, after checking the
// output limit. A writer returning bool refuses a block with false.
template <class Writer>
struct callable_sink {
    Writer& writer;
    call_state* state;

    static std::int32_t QARN_CALL write(std::int32_t length, const std::uint8_t* data, void* context) noexcept {
        auto* sink = static_cast<callable_sink*>(context);
        // After an exception nothing more reaches the writer.
        if (sink->state->thrown) return QarnWriteRefused;
        try {
            if (length <= 0) return QarnWriteAccepted;
            const std::size_t size = std::size_t(length);
            stream_totals& totals = sink->state->totals;
            if (size > sink->state->output_limit - totals.bytes_written)
                throw error(QarnCodecError, error_kind::output_limit_exceeded,
                            "more than " + std::to_string(sink->state->output_limit) + " bytes");
            if constexpr (std::is_void_v<std::invoke_result_t<Writer&, const std::uint8_t*, std::size_t>>) {
                sink->writer(data, size);
            } else if (!sink->writer(data, size)) {
                throw error(QarnCodecError, error_kind::write_failed, "the writer refused a block");
            }
            totals.bytes_written += size;
            return QarnWriteAccepted;
        } catch (...) {
            sink->state->thrown = std::current_exception();
            return QarnWriteRefused;
        }
    }
};

// One context for both callbacks of a call.
template <class Source, class Sink>
struct source_and_sink {
    Source* source;
    Sink* sink;
    static std::int32_t QARN_CALL read(std::int32_t* length, const std::uint8_t** data, void* context) noexcept {
        return Source::read(length, data, static_cast<source_and_sink*>(context)->source);
    }
    static std::int32_t QARN_CALL write(std::int32_t length, const std::uint8_t* data, void* context) noexcept {
        return Sink::write(length, data, static_cast<source_and_sink*>(context)->sink);
    }
};

template <class Source, class Sink>
void run_with(direction way, Source& source, Sink& sink, int codeSize, std::size_t bufferSize, call_state& state) {
    source_and_sink<Source, Sink> context{&source, &sink};
    run(way, context.read, context.write, &context, codeSize, bufferSize, state);
}

template <class Writer>
void run_from_memory(direction way, const void* input, std::size_t length, Writer& writer, int codeSize,
                     std::size_t bufferSize, call_state& state) {
    if (input == nullptr && length != 0)
        throw error(QarnInvalidArgument, error_kind::invalid_argument, "null input of positive length");
    memory_source source{static_cast<const std::uint8_t*>(input), length, &state};
    callable_sink<Writer> sink{writer, &state};
    run_with(way, source, sink, codeSize, bufferSize, state);
}

template <class Reader, class Writer>
stream_totals run_streaming(direction way, Reader& reader, Writer& writer, int codeSize, std::size_t outputLimit) {
    check_code_size(codeSize);
    call_state state;
    state.output_limit = outputLimit;
    callable_source<Reader> source{reader, std::vector<std::uint8_t>(stream_buffer_size), &state};
    callable_sink<Writer> sink{writer, &state};
    run_with(way, source, sink, codeSize, stream_buffer_size, state);
    return state.totals;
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

template <class Reader>
using if_reader = std::enable_if_t<std::is_invocable_v<Reader&, std::uint8_t*, std::size_t>, int>;
template <class Writer>
using if_writer = std::enable_if_t<std::is_invocable_v<Writer&, const std::uint8_t*, std::size_t>, int>;

// Bytes into a caller's buffer of `capacity`; throws destination_too_small past it.
struct buffer_writer {
    std::uint8_t* destination;
    std::size_t capacity;
    std::size_t written = 0;
    void operator()(const std::uint8_t* data, std::size_t length) {
        if (length > capacity - written)
            throw error(QarnCodecError, error_kind::destination_too_small,
                        "room for " + std::to_string(capacity) + " bytes");
        std::memcpy(destination + written, data, length);
        written += length;
    }
};

struct vector_writer {
    std::vector<std::uint8_t>& output;
    void operator()(const std::uint8_t* data, std::size_t length) { output.insert(output.end(), data, data + length); }
};

inline std::size_t run_into(direction way, const void* input, std::size_t length, std::uint8_t* destination,
                            std::size_t capacity, int codeSize) {
    if (destination == nullptr && capacity != 0)
        throw error(QarnInvalidArgument, error_kind::invalid_argument, "null destination");
    buffer_writer writer{destination, capacity};
    call_state state;
    run_from_memory(way, input, length, writer, codeSize, stream_buffer_size, state);
    return writer.written;
}

inline std::vector<std::uint8_t> run_to_vector(direction way, const void* input, std::size_t length, int codeSize,
                                               std::size_t bufferSize, std::size_t outputLimit) {
    std::vector<std::uint8_t> output;
    vector_writer writer{output};
    call_state state;
    state.output_limit = outputLimit;
    run_from_memory(way, input, length, writer, codeSize, bufferSize, state);
    return output;
}

template <class Range>
const void* data_of(const Range& range) {
    return static_cast<const void*>(std::data(range));
}

}  // namespace detail

// Compresses `length` bytes at `input` into a new stream.
inline std::vector<std::uint8_t> compress(const void* input, std::size_t length, int codeSize = default_code_size) {
    // The engine's block takes memory for the whole call: small for small
    // inputs (a stream that outgrows it simply takes more blocks).
    const std::size_t bufferSize = length < stream_buffer_size - 16 ? length + 16 : stream_buffer_size;
    return detail::run_to_vector(detail::direction::compress, input, length, codeSize, bufferSize, no_limit);
}

template <class Range, detail::if_byte_range<Range> = 0>
std::vector<std::uint8_t> compress(const Range& input, int codeSize = default_code_size) {
    return compress(detail::data_of(input), std::size(input), codeSize);
}

// Decodes the stream at `stream` (bytes after its end code are ignored).
// outputLimit guards against streams that expand very far: producing more
// throws error_kind::output_limit_exceeded.
inline std::vector<std::uint8_t> decompress(const void* stream, std::size_t length, int codeSize = default_code_size,
                                            std::size_t outputLimit = no_limit) {
    return detail::run_to_vector(detail::direction::decompress, stream, length, codeSize, stream_buffer_size,
                                 outputLimit);
}

template <class Range, detail::if_byte_range<Range> = 0>
std::vector<std::uint8_t> decompress(const Range& stream, int codeSize = default_code_size,
                                     std::size_t outputLimit = no_limit) {
    return decompress(detail::data_of(stream), std::size(stream), codeSize, outputLimit);
}

// Into a caller's buffer: the number of bytes written. Output that does not
// fit throws error_kind::destination_too_small, with the bytes that fitted
// written.
inline std::size_t compress_into(const void* input, std::size_t length, std::uint8_t* destination,
                                 std::size_t capacity, int codeSize = default_code_size) {
    return detail::run_into(detail::direction::compress, input, length, destination, capacity, codeSize);
}

template <class Range, detail::if_byte_range<Range> = 0>
std::size_t compress_into(const Range& input, std::uint8_t* destination, std::size_t capacity,
                          int codeSize = default_code_size) {
    return compress_into(detail::data_of(input), std::size(input), destination, capacity, codeSize);
}

inline std::size_t decompress_into(const void* stream, std::size_t length, std::uint8_t* destination,
                                   std::size_t capacity, int codeSize = default_code_size) {
    return detail::run_into(detail::direction::decompress, stream, length, destination, capacity, codeSize);
}

template <class Range, detail::if_byte_range<Range> = 0>
std::size_t decompress_into(const Range& stream, std::uint8_t* destination, std::size_t capacity,
                            int codeSize = default_code_size) {
    return decompress_into(detail::data_of(stream), std::size(stream), destination, capacity, codeSize);
}

// Streaming with callables, in constant memory:
//   reader(std::uint8_t* buffer, std::size_t capacity) -> bytes stored, 0 at the end of input
//   writer(const std::uint8_t* data, std::size_t length) -> void, or bool (false refuses the block)
// The reader is asked for up to stream_buffer_size bytes at a time; the writer
// gets blocks of stream_buffer_size bytes and one shorter last block.
template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
stream_totals compress_stream(Reader&& reader, Writer&& writer, int codeSize = default_code_size) {
    return detail::run_streaming(detail::direction::compress, reader, writer, codeSize, no_limit);
}

// The decoder stops at the end code, but the reader may have delivered bytes
// past it already.
template <class Reader, class Writer, detail::if_reader<Reader> = 0, detail::if_writer<Writer> = 0>
stream_totals decompress_stream(Reader&& reader, Writer&& writer, int codeSize = default_code_size,
                                std::size_t outputLimit = no_limit) {
    return detail::run_streaming(detail::direction::decompress, reader, writer, codeSize, outputLimit);
}

// Reads an std::istream until its end; a stream that goes bad throws read_failed.
class istream_reader {
public:
    explicit istream_reader(std::istream& in) : in_(in) {}
    std::size_t operator()(std::uint8_t* buffer, std::size_t capacity) {
        in_.read(reinterpret_cast<char*>(buffer), std::streamsize(capacity));
        if (in_.bad()) throw error(QarnInputFailed, error_kind::read_failed, "the input stream went bad");
        return std::size_t(in_.gcount());
    }

private:
    std::istream& in_;
};

// Writes to an std::ostream; a failed write throws write_failed.
class ostream_writer {
public:
    explicit ostream_writer(std::ostream& out) : out_(out) {}
    void operator()(const std::uint8_t* data, std::size_t length) {
        if (!out_.write(reinterpret_cast<const char*>(data), std::streamsize(length)))
            throw error(QarnCodecError, error_kind::write_failed, "the output stream failed");
    }

private:
    std::ostream& out_;
};

inline stream_totals compress_stream(std::istream& in, std::ostream& out, int codeSize = default_code_size) {
    return compress_stream(istream_reader(in), ostream_writer(out), codeSize);
}

inline stream_totals decompress_stream(std::istream& in, std::ostream& out, int codeSize = default_code_size,
                                       std::size_t outputLimit = no_limit) {
    return decompress_stream(istream_reader(in), ostream_writer(out), codeSize, outputLimit);
}

}  // namespace qarn

#endif  // QARN_HPP
