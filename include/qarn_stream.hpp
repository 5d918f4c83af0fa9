// SPDX-License-Identifier: MIT
// qarn_stream.hpp - C++ classes over QarnStream's objects (qarn_stream.h),
// header-only, C++17 or later. Link QarnLib::QarnStream (pkg-config
// qarn-stream).
//
//   qarn::decoder d{qarn::code_size{8}};          // takes all its storage here
//   qarn::progress p = d.decode(input, output);   // any byte ranges, or pointers and lengths
//   input  = input.subspan(p.used);                // what the decoder did not take
//   ...    p.needs_input() / p.needs_output() / p.done()
//   d.reset(qarn::code_size{2});                   // the next stream, no allocation
//
//   qarn::encoder e{qarn::code_size{8}};
//   e.set_level(6);                                // before the stream's first input
//   p = e.encode(input, output, qarn::finish);     // qarn::more_input while more comes
//
//   qarn::gif::compress(indices, qarn::code_size{4}, 9);   // GIF image data at level 9
//
// A decoder and an encoder own their C object: movable, not copyable; a
// moved-from one holds none (valid() is false) until it is assigned again.
// Failures are thrown as qarn::error, with the C result code and its kind:
// invalid_argument, no_memory, invalid_stream (a decoder's invalid code),
// invalid_input (an encoder's byte at or above 2^codeSize). Every call also
// has a form that takes std::nothrow first and reports the result instead;
// with exceptions off only those exist. The object keeps its promises of
// qarn_stream.h: after a failure it stays failed until reset.
#ifndef QARN_STREAM_HPP
#define QARN_STREAM_HPP

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "qarn.hpp"
#include "qarn_stream.h"

namespace qarn {

// What one decode or encode call did: its C result and how many bytes it
// used and wrote, from the start of each slice.
struct progress {
    std::int32_t result = QarnNeedInput;
    std::size_t used = 0;
    std::size_t written = 0;

    constexpr bool done() const noexcept { return result == QarnOk; }
    constexpr bool needs_input() const noexcept { return result == QarnNeedInput; }
    constexpr bool needs_output() const noexcept { return result == QarnNeedOutput; }
    // False for a failure (QarnCodecError, QarnInvalidArgument, QarnNoMemory).
    constexpr explicit operator bool() const noexcept { return done() || needs_input() || needs_output(); }
};

// Whether the input given to encode is the stream's last.
enum class input_end { more_input, finish };
inline constexpr input_end more_input = input_end::more_input;
inline constexpr input_end finish = input_end::finish;

namespace detail {

template <class Range>
using if_writable_byte_range = std::enable_if_t<
    is_byte_range<Range>::value &&
        !std::is_const_v<std::remove_reference_t<decltype(*std::data(std::declval<Range&>()))>>,
    int>;

template <class Range>
std::uint8_t* writable_data_of(Range& range) {
    return reinterpret_cast<std::uint8_t*>(std::data(range));
}

#if QARN_HPP_EXCEPTIONS
inline void throw_stream_failure(std::int32_t result, error_kind codecErrorKind, const char* what) {
    switch (result) {
        case QarnOk:
        case QarnNeedInput:
        case QarnNeedOutput:
            return;
        case QarnNoMemory:
            throw error(result, error_kind::no_memory, what);
        case QarnCodecError:
            throw error(result, codecErrorKind, what);
        default:
            throw error(result, error_kind::invalid_argument, what);
    }
}
#endif

// What gives each object back (a type, not a function pointer, so that the
// address of a function imported from a DLL is never a template argument).
struct destroy_object {
    void operator()(QarnDecoder* decoder) const noexcept { QarnDecoderDestroy(decoder); }
    void operator()(QarnEncoder* encoder) const noexcept { QarnEncoderDestroy(encoder); }
};

// The one owning handle both classes are made of.
template <class Object>
class owned_object {
public:
    owned_object() noexcept = default;
    explicit owned_object(Object* object) noexcept : object_(object) {}
    owned_object(owned_object&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    owned_object& operator=(owned_object&& other) noexcept {
        if (this != &other) {
            destroy_object()(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    owned_object(const owned_object&) = delete;
    owned_object& operator=(const owned_object&) = delete;
    ~owned_object() { destroy_object()(object_); }

    Object* get() const noexcept { return object_; }

private:
    Object* object_ = nullptr;
};

}  // namespace detail

class decoder {
public:
#if QARN_HPP_EXCEPTIONS
    explicit decoder(code_size size = default_code_size) {
        QarnDecoder* made = nullptr;
        detail::throw_stream_failure(QarnDecoderCreate(size.bits(), &made), error_kind::invalid_stream,
                                     "QarnDecoderCreate");
        object_ = handle(made);
    }
#endif
    // valid() tells whether it was made.
    decoder(std::nothrow_t, code_size size = default_code_size) noexcept {
        QarnDecoder* made = nullptr;
        created_ = QarnDecoderCreate(size.bits(), &made);
        object_ = handle(made);
    }

    bool valid() const noexcept { return object_.get() != nullptr; }
    // What making it returned: QarnOk, QarnNoMemory or QarnInvalidArgument.
    std::int32_t creation_result() const noexcept { return created_; }
    QarnDecoder* native_handle() const noexcept { return object_.get(); }

#if QARN_HPP_EXCEPTIONS
    void reset(code_size size) {
        detail::throw_stream_failure(reset(std::nothrow, size), error_kind::invalid_stream,
                                     "QarnDecoderReset");
    }
#endif
    std::int32_t reset(std::nothrow_t, code_size size) noexcept {
        return QarnDecoderReset(object_.get(), size.bits());
    }

#if QARN_HPP_EXCEPTIONS
    // Throws on an invalid code (after the output before it has been
    // written, see qarn_stream.h) and on unusable arguments.
    progress decode(const void* input, std::size_t length, void* output, std::size_t capacity) {
        const progress made = decode(std::nothrow, input, length, output, capacity);
        detail::throw_stream_failure(made.result, error_kind::invalid_stream, "QarnDecode");
        return made;
    }
    template <class In, class Out, detail::if_byte_range<In> = 0, detail::if_writable_byte_range<Out> = 0>
    progress decode(const In& input, Out& output) {
        return decode(detail::data_of(input), std::size(input), detail::writable_data_of(output),
                      std::size(output));
    }
#endif
    progress decode(std::nothrow_t, const void* input, std::size_t length, void* output,
                    std::size_t capacity) noexcept {
        progress made;
        made.result = QarnDecode(object_.get(), static_cast<const std::uint8_t*>(input), length, &made.used,
                                 static_cast<std::uint8_t*>(output), capacity, &made.written);
        return made;
    }
    template <class In, class Out, detail::if_byte_range<In> = 0, detail::if_writable_byte_range<Out> = 0>
    progress decode(std::nothrow_t, const In& input, Out& output) noexcept {
        return decode(std::nothrow, detail::data_of(input), std::size(input),
                      detail::writable_data_of(output), std::size(output));
    }

private:
    using handle = detail::owned_object<QarnDecoder>;
    handle object_;
    std::int32_t created_ = QarnOk;
};

class encoder {
public:
#if QARN_HPP_EXCEPTIONS
    explicit encoder(code_size size = default_code_size) {
        QarnEncoder* made = nullptr;
        detail::throw_stream_failure(QarnEncoderCreate(size.bits(), &made), error_kind::invalid_input,
                                     "QarnEncoderCreate");
        object_ = handle(made);
    }
#endif
    encoder(std::nothrow_t, code_size size = default_code_size) noexcept {
        QarnEncoder* made = nullptr;
        created_ = QarnEncoderCreate(size.bits(), &made);
        object_ = handle(made);
    }

    bool valid() const noexcept { return object_.get() != nullptr; }
    std::int32_t creation_result() const noexcept { return created_; }
    QarnEncoder* native_handle() const noexcept { return object_.get(); }

#if QARN_HPP_EXCEPTIONS
    void reset(code_size size) {
        detail::throw_stream_failure(reset(std::nothrow, size), error_kind::invalid_input,
                                     "QarnEncoderReset");
    }
    // 0 to 9, before the stream's first input (see QarnEncoderSetLevel).
    void set_level(int level) {
        detail::throw_stream_failure(set_level(std::nothrow, level), error_kind::invalid_input,
                                     "QarnEncoderSetLevel");
    }
#endif
    std::int32_t reset(std::nothrow_t, code_size size) noexcept {
        return QarnEncoderReset(object_.get(), size.bits());
    }
    std::int32_t set_level(std::nothrow_t, int level) noexcept {
        return QarnEncoderSetLevel(object_.get(), level);
    }

#if QARN_HPP_EXCEPTIONS
    // Throws on a byte at or above 2^codeSize (after the stream's complete
    // bytes before it have been written) and on unusable arguments.
    progress encode(const void* input, std::size_t length, void* output, std::size_t capacity,
                    input_end end = more_input) {
        const progress made = encode(std::nothrow, input, length, output, capacity, end);
        detail::throw_stream_failure(made.result, error_kind::invalid_input, "QarnEncode");
        return made;
    }
    template <class In, class Out, detail::if_byte_range<In> = 0, detail::if_writable_byte_range<Out> = 0>
    progress encode(const In& input, Out& output, input_end end = more_input) {
        return encode(detail::data_of(input), std::size(input), detail::writable_data_of(output),
                      std::size(output), end);
    }
#endif
    progress encode(std::nothrow_t, const void* input, std::size_t length, void* output, std::size_t capacity,
                    input_end end = more_input) noexcept {
        progress made;
        made.result =
            QarnEncode(object_.get(), static_cast<const std::uint8_t*>(input), length, &made.used,
                       static_cast<std::uint8_t*>(output), capacity, &made.written, end == finish ? 1 : 0);
        return made;
    }
    template <class In, class Out, detail::if_byte_range<In> = 0, detail::if_writable_byte_range<Out> = 0>
    progress encode(std::nothrow_t, const In& input, Out& output, input_end end = more_input) noexcept {
        return encode(std::nothrow, detail::data_of(input), std::size(input),
                      detail::writable_data_of(output), std::size(output), end);
    }

private:
    using handle = detail::owned_object<QarnEncoder>;
    handle object_;
    std::int32_t created_ = QarnOk;
};

namespace gif {

// GIF image data (the code-size byte, 255-byte sub-blocks, the terminator) of
// colour indices, compressed at `level` (0 to 9, see QarnEncoderSetLevel) by
// a qarn::encoder: smaller at higher levels, decoded alike by every GIF
// decoder. Level 0 gives qarn::gif::compress's data. Every index must be
// below 2^size, and size 2 to 8. The data replaces `output`'s contents.
inline outcome compress(std::nothrow_t, const void* indices, std::size_t length,
                        std::vector<std::uint8_t>& output, code_size size, int level) {
    output.clear();
    if (!qarn::detail::is_gif_code_size(size))
        return qarn::detail::failed(QarnInvalidArgument, error_kind::invalid_argument,
                                    qarn::detail::kBadGifCodeSize);
    if (length != 0 && indices == nullptr)
        return qarn::detail::failed(QarnInvalidArgument, error_kind::invalid_argument, "null indices");
    return qarn::detail::reporting_bad_alloc([&] {
        encoder coder(std::nothrow, size);
        if (!coder.valid())
            return qarn::detail::failed(coder.creation_result(), error_kind::no_memory, "QarnEncoderCreate");
        if (coder.set_level(std::nothrow, level) != QarnOk)
            return qarn::detail::failed(QarnInvalidArgument, error_kind::invalid_argument,
                                        "level is not 0 to 9");
        sub_block_writer framed(
            [&](const std::uint8_t* data, std::size_t n) { output.insert(output.end(), data, data + n); },
            size);
        // Through a room of its own, so that no more than the data itself is held.
        std::uint8_t room[4096];
        const auto* next = static_cast<const std::uint8_t*>(indices);
        std::size_t left = length;
        progress step;
        do {
            step = coder.encode(std::nothrow, next, left, room, sizeof room, finish);
            next += step.used;
            left -= step.used;
            if (step.written != 0 && !framed(room, step.written)) {
                framed.abandon();
                return qarn::detail::failed(QarnCodecError, error_kind::write_failed, "framing");
            }
        } while (step.needs_output());
        if (!step.done()) {
            framed.abandon();
            return qarn::detail::failed(
                step.result,
                step.result == QarnCodecError ? error_kind::invalid_input : error_kind::invalid_argument,
                "QarnEncode");
        }
        if (!framed.finish())
            return qarn::detail::failed(QarnCodecError, error_kind::write_failed, "framing");
        outcome result;
        result.bytes_read = length;
        result.bytes_written = output.size();
        return result;
    });
}

template <class Range, qarn::detail::if_byte_range<Range> = 0>
outcome compress(std::nothrow_t, const Range& indices, std::vector<std::uint8_t>& output, code_size size,
                 int level) {
    return gif::compress(std::nothrow, qarn::detail::data_of(indices), std::size(indices), output, size,
                         level);
}

#if QARN_HPP_EXCEPTIONS
inline std::vector<std::uint8_t> compress(const void* indices, std::size_t length, code_size size,
                                          int level) {
    std::vector<std::uint8_t> output;
    const outcome result = gif::compress(std::nothrow, indices, length, output, size, level);
    if (!result) throw error(result.result, result.kind, result.detail);
    return output;
}

template <class Range, qarn::detail::if_byte_range<Range> = 0>
std::vector<std::uint8_t> compress(const Range& indices, code_size size, int level) {
    return gif::compress(qarn::detail::data_of(indices), std::size(indices), size, level);
}
#endif

}  // namespace gif

}  // namespace qarn

#endif  // QARN_STREAM_HPP
