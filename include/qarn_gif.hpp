// SPDX-License-Identifier: MIT
// qarn_gif.hpp - GIF files, whole, in memory: the C++ interface's GIF
// container beside qarn.hpp's image data framing. Header-only, C++17 or later.
//
//   qarn::gif::file_reader in(data, length)           the header and the logical screen
//   while (in.next()) use(in.current());               every extension and frame, in file order
//   in.fault(), in.message()                           why it stopped before the trailer, if it did
//   qarn::gif::read_file(data, length)                 all of it at once, as a qarn::gif::file
//   qarn::gif::decode_frame(data, length, frame, ...)  a frame's colour indices, to a writer or a vector
//   qarn::gif::code_stream(data, length, frame)        a frame's sub-blocks joined, without framing
//   qarn::gif::interlaced_row_order / raster_order     the rows of interlaced frames
//   qarn::gif::append_header / append_graphic_control / append_comment / append_loop /
//       append_frame / append_trailer                  a GIF file written block by block
//
// The reader works on bytes the caller holds: every offset it reports is into
// them, and it checks every length against their end, so no file makes it
// read outside them. It walks one block at a time and keeps nothing per
// block, so a file of a million frames costs it no more than one of one.
// Decoding keeps the first width x height indices of a frame and refuses a
// frame larger than a limit the caller gives, so a few bytes that declare a
// huge frame or expand without end cannot take more memory than the limit.
//
// What the reader takes from GIF files in the wild, with giflib's reading as
// the reference where decoders disagree:
//   - a frame whose data goes on past width x height: the first width x height
//     indices are the frame, the rest is dropped undecoded (giflib, Pillow);
//   - a frame whose data ends before width x height (an early end code, or
//     the terminator): frame_fault::too_few_pixels (giflib and Pillow refuse
//     the file);
//   - LZW minimum code size 1, which some encoders write for two colours:
//     read as giflib reads it (Pillow reads such data otherwise); 0 and 9 or
//     more: frame_fault::code_size (giflib refuses code sizes above 8);
//   - a frame of width or height 0: no pixels, nothing to show, and its data
//     is not decoded (giflib and Pillow refuse the file);
//   - bytes after the trailer: ignored (giflib stops at the trailer); a file
//     that ends without one: file_fault::no_trailer (giflib refuses it).
// Frames need not lie inside the logical screen, and the screen's size is only
// reported: neither costs memory.
#ifndef QARN_GIF_HPP
#define QARN_GIF_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qarn.hpp"

namespace qarn {
namespace gif {

// decode_frame's limit on width x height when the caller gives none: 2^27
// indices (128 MiB), a frame of 16384 x 8192 or 11585 x 11585.
inline constexpr std::uint64_t default_max_pixels = std::uint64_t(1) << 27;

// The labels of the extensions GIF89a defines.
inline constexpr int plain_text_label = 0x01;
inline constexpr int graphic_control_label = 0xF9;
inline constexpr int comment_label = 0xFE;
inline constexpr int application_label = 0xFF;

struct colour_table {
    std::size_t offset = 0;  // of its first entry in the file
    int entries = 0;         // 2 to 256, a power of two; 0 when there is none
    bool sorted = false;     // the encoder put the most important colours first

    std::size_t bytes() const noexcept { return 3 * std::size_t(entries); }
};

struct logical_screen {
    bool gif89a = true;  // the signature: GIF89a, else GIF87a
    int width = 0;       // 0 to 65535, as the file says
    int height = 0;
    int colour_resolution = 8;  // bits per primary colour of the original picture, 1 to 8
    int background = 0;         // index of the background colour in the global table
    int aspect = 0;             // the pixel aspect ratio byte: 0 for none given
    colour_table global_table;
};

struct extension {
    int label = 0;
    std::size_t offset = 0;  // of the introducer, 0x21
    std::size_t length = 0;  // from the introducer through the terminator
    // The first sub-block's data: an application extension's identifier and
    // authentication code ("NETSCAPE2.0"), a graphic control extension's four
    // bytes. Empty when the extension has no sub-blocks.
    std::size_t first_sub_block_offset = 0;
    std::size_t first_sub_block_length = 0;
};

struct frame {
    std::size_t number = 0;  // 0 for the file's first frame
    std::size_t offset = 0;  // of the image separator, 0x2C
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Rows stored every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    bool interlaced = false;
    colour_table local_table;            // entries 0: the frame takes the global table
    int code_size = 0;                   // the LZW minimum code size byte, as it stands
    std::size_t image_data_offset = 0;   // of the code-size byte
    std::size_t image_data_length = 0;   // from the code-size byte through the terminator
    std::size_t code_stream_length = 0;  // the bytes in its sub-blocks, without their length bytes
    std::size_t sub_blocks = 0;          // not counting the terminator

    std::uint64_t pixels() const noexcept { return std::uint64_t(width) * std::uint64_t(height); }
    std::size_t image_data_end() const noexcept { return image_data_offset + image_data_length; }
    // Entries of the table its indices refer to, local or global; 0 for none.
    int colours(const logical_screen& screen) const noexcept {
        return local_table.entries > 0 ? local_table.entries : screen.global_table.entries;
    }
};

enum class block_type { extension, frame };

struct block {
    block_type type = block_type::extension;
    struct extension extension;  // when type is block_type::extension
    struct frame frame;          // when type is block_type::frame
};

// Why a file could not be read to its trailer.
enum class file_fault {
    none,
    not_gif,        // no GIF87a or GIF89a signature
    truncated,      // the file ends inside a block
    no_trailer,     // the file ends after a whole block, without the trailer
    unknown_block,  // a byte where a block must start that starts none
};

namespace detail {

// A count known to fit; a cast in a template, since where size_t is 64 bits a
// plain one would be to the same type (-Wuseless-cast).
template <class Count>
constexpr std::size_t as_size(Count count) noexcept {
    return static_cast<std::size_t>(count);
}

inline int word_at(const std::uint8_t* at) noexcept { return at[0] | at[1] << 8; }

inline colour_table table_from(std::uint8_t flags, std::size_t offset) noexcept {
    colour_table table;
    if (flags & 0x80) {
        table.offset = offset;
        table.entries = 2 << (flags & 7);
    }
    return table;
}

}  // namespace detail

// Walks a GIF file held in memory, one block at a time. The bytes must stay
// where they are while the reader and what it reports are in use.
class file_reader {
public:
    file_reader(const void* data, std::size_t length) noexcept
        : data_(static_cast<const std::uint8_t*>(data)), length_(data == nullptr ? 0 : length) {
        read_header();
    }

    // False when not even the header and logical screen could be read.
    explicit operator bool() const noexcept { return header_read_; }
    const logical_screen& screen() const noexcept { return screen_; }

    // Reads the next extension or frame into current(). False at the trailer,
    // and when the file ends or a fault stops the reading: then fault() says
    // which (file_fault::none at the trailer).
    bool next() noexcept {
        if (stopped_) return false;
        const std::size_t start = at_;
        if (at_ == length_) return stop(file_fault::no_trailer, start);
        const std::uint8_t introducer = data_[at_++];
        if (introducer == 0x3B) {
            trailer_ = true;
            stopped_ = true;
            return false;
        }
        if (introducer == 0x21) return read_extension(start);
        if (introducer == 0x2C) return read_frame(start);
        at_ = start;
        return stop(file_fault::unknown_block, start);
    }

    const block& current() const noexcept { return current_; }

    file_fault fault() const noexcept { return fault_; }
    // Where the fault lies: the offset of the block it was found in.
    std::size_t fault_offset() const noexcept { return fault_offset_; }
    // The fault in words, or empty: "the file ends inside the image data of
    // frame 2 (block at offset 1234)".
    std::string message() const {
        if (fault_ == file_fault::none) return std::string();
        const std::string where = " (block at offset " + std::to_string(fault_offset_) + ")";
        switch (fault_) {
            case file_fault::not_gif:
                return "not a GIF file: no GIF87a or GIF89a signature";
            case file_fault::truncated:
                return "the file ends inside the " + part_name() + where;
            case file_fault::no_trailer:
                return "the file ends without the trailer, after " + std::to_string(frames_) +
                       (frames_ == 1 ? " frame" : " frames");
            case file_fault::unknown_block: {
                static const char digits[] = "0123456789abcdef";
                const std::uint8_t byte = data_[fault_offset_];
                return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 15] + " at offset " +
                       std::to_string(fault_offset_) +
                       " starts no block (not an extension, a frame or the trailer)";
            }
            case file_fault::none:
                break;
        }
        return std::string();
    }

    // The trailer was read: the file is whole.
    bool trailer() const noexcept { return trailer_; }
    // Where the reading stands: after the trailer once trailer(), the start of
    // the next block otherwise.
    std::size_t offset() const noexcept { return at_; }
    // Bytes after the trailer, which decoders ignore.
    std::size_t bytes_after_trailer() const noexcept { return trailer_ ? length_ - at_ : 0; }
    std::size_t frames_read() const noexcept { return frames_; }
    std::size_t extensions_read() const noexcept { return extensions_; }

    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return length_; }

private:
    // The part of a block that the file ends inside.
    enum class part {
        none,
        screen_descriptor,
        global_table,
        extension,
        image_descriptor,
        local_table,
        image_data
    };

    std::string part_name() const {
        const std::string of_frame = " of frame " + std::to_string(frames_);
        switch (inside_) {
            case part::screen_descriptor:
                return "logical screen descriptor";
            case part::global_table:
                return "global colour table";
            case part::extension:
                return "extension";
            case part::image_descriptor:
                return "image descriptor" + of_frame;
            case part::local_table:
                return "local colour table" + of_frame;
            case part::image_data:
                return "image data" + of_frame;
            case part::none:
                break;
        }
        return "file";
    }

    bool stop(file_fault fault, std::size_t offset, part inside = part::none) noexcept {
        fault_ = fault;
        fault_offset_ = offset;
        inside_ = inside;
        stopped_ = true;
        return false;
    }

    bool take(std::size_t count) noexcept {
        if (length_ - at_ < count) return false;
        at_ += count;
        return true;
    }

    // Sub-blocks up to and including the terminator; false when the file ends first.
    bool skip_sub_blocks(std::size_t& data_bytes, std::size_t& count) noexcept {
        for (;;) {
            if (at_ == length_) return false;
            const std::size_t sub_block = data_[at_++];
            if (sub_block == 0) return true;
            if (!take(sub_block)) return false;
            data_bytes += sub_block;
            ++count;
        }
    }

    void read_header() noexcept {
        stopped_ = true;
        if (length_ < 6 || (std::memcmp(data_, "GIF87a", 6) != 0 && std::memcmp(data_, "GIF89a", 6) != 0)) {
            stop(file_fault::not_gif, 0);
            return;
        }
        at_ = 6;
        if (!take(7)) {
            stop(file_fault::truncated, 6, part::screen_descriptor);
            return;
        }
        const std::uint8_t* descriptor = data_ + 6;
        screen_.gif89a = data_[4] == '9';
        screen_.width = detail::word_at(descriptor);
        screen_.height = detail::word_at(descriptor + 2);
        screen_.colour_resolution = (descriptor[4] >> 4 & 7) + 1;
        screen_.background = descriptor[5];
        screen_.aspect = descriptor[6];
        screen_.global_table = detail::table_from(descriptor[4], at_);
        screen_.global_table.sorted = screen_.global_table.entries > 0 && (descriptor[4] & 0x08) != 0;
        if (!take(screen_.global_table.bytes())) {
            stop(file_fault::truncated, 6, part::global_table);
            return;
        }
        header_read_ = true;
        stopped_ = false;
    }

    bool read_extension(std::size_t start) noexcept {
        current_ = block();
        current_.type = block_type::extension;
        extension& found = current_.extension;
        found.offset = start;
        if (at_ == length_) return stop(file_fault::truncated, start, part::extension);
        found.label = data_[at_++];
        if (at_ < length_ && data_[at_] != 0) {
            found.first_sub_block_offset = at_ + 1;
            found.first_sub_block_length = data_[at_];
        }
        std::size_t data_bytes = 0, count = 0;
        if (!skip_sub_blocks(data_bytes, count)) return stop(file_fault::truncated, start, part::extension);
        found.length = at_ - start;
        ++extensions_;
        return true;
    }

    bool read_frame(std::size_t start) noexcept {
        current_ = block();
        current_.type = block_type::frame;
        frame& found = current_.frame;
        found.number = frames_;
        found.offset = start;
        if (!take(9)) return stop(file_fault::truncated, start, part::image_descriptor);
        const std::uint8_t* descriptor = data_ + start + 1;
        found.left = detail::word_at(descriptor);
        found.top = detail::word_at(descriptor + 2);
        found.width = detail::word_at(descriptor + 4);
        found.height = detail::word_at(descriptor + 6);
        found.interlaced = (descriptor[8] & 0x40) != 0;
        found.local_table = detail::table_from(descriptor[8], at_);
        found.local_table.sorted = found.local_table.entries > 0 && (descriptor[8] & 0x20) != 0;
        if (!take(found.local_table.bytes())) return stop(file_fault::truncated, start, part::local_table);
        found.image_data_offset = at_;
        if (at_ == length_) return stop(file_fault::truncated, start, part::image_data);
        found.code_size = data_[at_++];
        if (!skip_sub_blocks(found.code_stream_length, found.sub_blocks))
            return stop(file_fault::truncated, start, part::image_data);
        found.image_data_length = at_ - found.image_data_offset;
        ++frames_;
        return true;
    }

    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t at_ = 0;
    logical_screen screen_;
    block current_;
    bool header_read_ = false;
    bool stopped_ = false;
    bool trailer_ = false;
    file_fault fault_ = file_fault::none;
    std::size_t fault_offset_ = 0;
    part inside_ = part::none;
    std::size_t frames_ = 0;
    std::size_t extensions_ = 0;
};

// A whole file's blocks, for files whose frames all fit in memory at once.
struct file {
    logical_screen screen;
    std::vector<struct frame> frames;
    std::vector<struct extension> extensions;
    std::vector<block_type> order;  // every block's type in file order
    bool trailer = false;
    std::size_t bytes_after_trailer = 0;
    file_fault fault = file_fault::none;
    std::string error;  // the reader's message(); empty when the file was read to its trailer
};

inline file read_file(const void* data, std::size_t length) {
    file_reader in(data, length);
    file out;
    out.screen = in.screen();
    while (in.next()) {
        const block& found = in.current();
        out.order.push_back(found.type);
        if (found.type == block_type::frame)
            out.frames.push_back(found.frame);
        else
            out.extensions.push_back(found.extension);
    }
    out.trailer = in.trailer();
    out.bytes_after_trailer = in.bytes_after_trailer();
    out.fault = in.fault();
    out.error = in.message();
    return out;
}

// ---- Decoding a frame ----------------------------------------------------------

enum class frame_fault {
    none,
    too_many_pixels,   // width x height above the decoder's limit
    code_size,         // an LZW minimum code size other than 1 to 8
    code_size_one,     // code size 1 with a code that the code size 2 table cannot hold (4094 or 4095)
    outside_the_file,  // the frame's image data does not lie inside the bytes given
    invalid_stream,    // an invalid code among the frame's pixels
    too_few_pixels,    // the data ends before width x height indices
    no_memory,         // room for the indices could not be had
    write_failed,      // the writer refused a block
};

struct frame_report {
    frame_fault fault = frame_fault::none;
    std::uint64_t indices = 0;  // handed to the writer: width x height when the frame decoded
    qarn::outcome outcome;      // of the decoding call, for the details of a failed one

    explicit operator bool() const noexcept { return fault == frame_fault::none; }
};

// A fault in words, for `image`: "the data ends after 1000 of 1200 pixels".
inline std::string describe(const frame_report& report, const frame& image,
                            std::uint64_t max_pixels = default_max_pixels) {
    switch (report.fault) {
        case frame_fault::none:
            return std::string();
        case frame_fault::too_many_pixels:
            return "its " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                   " pixels are more than the " + std::to_string(max_pixels) + " decoded at most";
        case frame_fault::code_size:
            return "its LZW minimum code size is " + std::to_string(image.code_size) + ", not 2 to 8";
        case frame_fault::code_size_one:
            return "its data at LZW minimum code size 1 fills the table further than code size 2 can";
        case frame_fault::outside_the_file:
            return "its image data does not lie inside the file";
        case frame_fault::invalid_stream:
            return "its image data holds an invalid code";
        case frame_fault::too_few_pixels:
            return "its image data ends after " + std::to_string(report.indices) + " of " +
                   std::to_string(image.pixels()) + " pixels";
        case frame_fault::no_memory:
            return "out of memory";
        case frame_fault::write_failed:
            return "the writer refused the indices";
    }
    return std::string();
}

namespace detail {

// A reader callable over the sub-blocks of image data in memory: hands over
// their bytes, without the length bytes, up to the terminator or the end of
// the bytes given, whichever comes first.
class sub_block_bytes {
public:
    sub_block_bytes(const std::uint8_t* data, std::size_t length) noexcept : data_(data), length_(length) {}

    std::ptrdiff_t operator()(std::uint8_t* buffer, std::size_t capacity) noexcept {
        std::size_t filled = 0;
        while (filled < capacity) {
            if (left_ == 0) {
                if (ended_ || at_ >= length_) break;
                left_ = data_[at_++];
                if (left_ == 0) {
                    ended_ = true;
                    break;
                }
                if (left_ > length_ - at_) left_ = length_ - at_;
                if (left_ == 0) break;
            }
            const std::size_t n = left_ < capacity - filled ? left_ : capacity - filled;
            std::memcpy(buffer + filled, data_ + at_, n);
            filled += n;
            at_ += n;
            left_ -= n;
        }
        return std::ptrdiff_t(filled);
    }

    // The next byte, or -1 at the end of the data.
    int byte() noexcept {
        std::uint8_t one = 0;
        return (*this)(&one, 1) == 1 ? one : -1;
    }

private:
    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t at_ = 0;
    std::size_t left_ = 0;  // bytes left in the current sub-block
    bool ended_ = false;
};

// Code size 1 has roots 0 and 1, the clear code 2, the end code 3 and string
// codes from 4, starting 2 bits wide. This reader callable turns such a
// stream into the same stream at code size 2: roots as they are, clear and end
// to 4 and 5, each string code 2 higher, each code at the width code size 2
// gives it. It reads the widths as giflib does: after every code, the width
// grows once the next free code has reached 2^width, so the second code after
// a clear is already 3 bits wide. Code size 2 has two string codes fewer: a
// code of 4094 or more ends the stream and sets overflowed(). So does a code
// above the next free code, which has no place at code size 2, and sets
// invalid().
class code_size_one_as_two {
public:
    code_size_one_as_two(const std::uint8_t* sub_blocks, std::size_t length) noexcept
        : in_(sub_blocks, length) {}

    std::ptrdiff_t operator()(std::uint8_t* buffer, std::size_t capacity) noexcept {
        std::size_t filled = 0;
        while (filled < capacity) {
            if (out_count_ >= 8) {
                buffer[filled++] = std::uint8_t(out_bits_ & 0xFF);
                out_bits_ >>= 8;
                out_count_ -= 8;
            } else if (ended_) {
                if (out_count_ == 0) break;
                buffer[filled++] = std::uint8_t(out_bits_);
                out_bits_ = 0;
                out_count_ = 0;
            } else {
                step();
            }
        }
        return std::ptrdiff_t(filled);
    }

    bool overflowed() const noexcept { return overflowed_; }
    bool invalid() const noexcept { return invalid_; }

private:
    static constexpr unsigned kClear = 2, kEnd = 3, kFirstString = 4, kTableSize = 4096;

    // Reads one code of code size 1 and writes it at code size 2.
    void step() noexcept {
        while (in_count_ < in_width_) {
            const int next = in_.byte();
            if (next < 0) return end();
            in_bits_ |= std::uint32_t(next) << in_count_;
            in_count_ += 8;
        }
        const unsigned code = in_bits_ & ((1u << in_width_) - 1);
        in_bits_ >>= in_width_;
        in_count_ -= in_width_;
        // giflib's count runs one ahead of the next free code and stops one past the table.
        if (in_running_ < kTableSize + 1 && ++in_running_ > (1u << in_width_) && in_width_ < 12) ++in_width_;

        if (code >= kTableSize - 2) {
            overflowed_ = true;
            return end();
        }
        const unsigned mapped = code < kClear ? code : code + 2;
        if (code > kEnd && mapped > out_next_) {
            invalid_ = true;
            return end();
        }
        if (code == kEnd) return end();
        put(mapped);
        if (code == kClear) {
            in_running_ = kFirstString;
            in_width_ = 2;
            out_next_ = kFirstString + 2;
            out_width_ = 3;
            out_first_ = true;
        } else {
            // The decoder of code size 2 adds an entry for every data code but the first after a clear.
            if (!out_first_ && out_next_ < kTableSize) ++out_next_;
            out_first_ = false;
            if (out_next_ == (1u << out_width_) && out_width_ < 12) ++out_width_;
        }
    }

    // However the stream ends, an end code ends the one written: the bits that
    // pad its last byte are no code then.
    void end() noexcept {
        put(kEnd + 2);
        ended_ = true;
    }

    void put(unsigned code) noexcept {
        out_bits_ |= std::uint64_t(code) << out_count_;
        out_count_ += out_width_;
    }

    sub_block_bytes in_;
    std::uint32_t in_bits_ = 0;
    int in_count_ = 0;
    int in_width_ = 2;
    unsigned in_running_ = kFirstString;
    std::uint64_t out_bits_ = 0;
    int out_count_ = 0;
    int out_width_ = 3;
    unsigned out_next_ = kFirstString + 2;
    bool out_first_ = true;
    bool ended_ = false;
    bool overflowed_ = false;
    bool invalid_ = false;
};

// The frame's image data, at least its code-size byte and a terminator, lies inside the bytes given.
inline bool image_data_inside(const void* data, std::size_t length, const frame& image) noexcept {
    return data != nullptr && image.image_data_offset < length && image.image_data_length >= 2 &&
           image.image_data_length <= length - image.image_data_offset;
}

template <class Writer>
bool deliver(Writer& writer, const std::uint8_t* data, std::size_t length) {
    if constexpr (std::is_void_v<std::invoke_result_t<Writer&, const std::uint8_t*, std::size_t>>) {
        writer(data, length);
        return true;
    } else {
        return bool(writer(data, length));
    }
}

}  // namespace detail

// Decodes the frame `image` of the GIF file at `data` (as the reader found it)
// and hands its first width x height colour indices to `writer` in the order
// the file stores its rows (see raster_order for interlaced frames): a
// callable (const std::uint8_t*, std::size_t) returning void, or bool where
// false refuses the block. Frames of more than `max_pixels` are refused before
// anything is decoded. With exceptions on, what the writer throws passes
// through.
template <class Writer>
frame_report decode_frame(const void* data, std::size_t length, const frame& image, Writer&& writer,
                          std::uint64_t max_pixels = default_max_pixels) {
    frame_report report;
    const std::uint64_t pixels = image.pixels();
    if (pixels > max_pixels) {
        report.fault = frame_fault::too_many_pixels;
        return report;
    }
    if (image.code_size < 1 || image.code_size > 8) {
        report.fault = frame_fault::code_size;
        return report;
    }
    if (!detail::image_data_inside(data, length, image)) {
        report.fault = frame_fault::outside_the_file;
        return report;
    }
    if (pixels == 0) return report;
    if (pixels > std::uint64_t(std::numeric_limits<std::size_t>::max())) {
        report.fault = frame_fault::no_memory;
        return report;
    }

    const std::uint8_t* sub_blocks = static_cast<const std::uint8_t*>(data) + image.image_data_offset + 1;
    const std::size_t sub_blocks_length = image.image_data_length - 1;
    bool refused = false;
    auto counting = [&](const std::uint8_t* indices, std::size_t count) {
        report.indices += count;
        if (detail::deliver(writer, indices, count)) return true;
        refused = true;
        return false;
    };
    const keep_first keep{detail::as_size(pixels)};
    bool overflowed = false, invalid = false;
    if (image.code_size == 1) {
        detail::code_size_one_as_two source(sub_blocks, sub_blocks_length);
        report.outcome = decompress_stream(std::nothrow, source, counting, code_size{2}, keep);
        overflowed = source.overflowed();
        invalid = source.invalid();
    } else {
        detail::sub_block_bytes source(sub_blocks, sub_blocks_length);
        report.outcome = decompress_stream(std::nothrow, source, counting, code_size{image.code_size}, keep);
    }

    if (refused)
        report.fault = frame_fault::write_failed;
    else if (report.outcome.kind == error_kind::no_memory)
        report.fault = frame_fault::no_memory;
    else if (!report.outcome || (invalid && report.indices < pixels))
        report.fault = frame_fault::invalid_stream;
    else if (report.indices < pixels)
        report.fault = overflowed ? frame_fault::code_size_one : frame_fault::too_few_pixels;
    return report;
}

// The same into `indices`, which holds the frame's indices afterwards (what
// was decoded before a fault, otherwise). Room for width x height is reserved
// at once: the system commits memory as the indices fill it.
inline frame_report decode_frame(const void* data, std::size_t length, const frame& image,
                                 std::vector<std::uint8_t>& indices,
                                 std::uint64_t max_pixels = default_max_pixels) {
    indices.clear();
    frame_report report;
    if (image.pixels() <= max_pixels) {
#if QARN_HPP_EXCEPTIONS
        try {
            indices.reserve(detail::as_size(image.pixels()));
        } catch (const std::bad_alloc&) {
            report.fault = frame_fault::no_memory;
            return report;
        }
#else
        indices.reserve(std::size_t(image.pixels()));
#endif
    }
    return decode_frame(
        data, length, image,
        [&indices](const std::uint8_t* block, std::size_t count) {
            indices.insert(indices.end(), block, block + count);
        },
        max_pixels);
}

// The data of the frame's sub-blocks joined: the bare code stream, for the
// calls of qarn.hpp with the frame's code size.
inline std::vector<std::uint8_t> code_stream(const void* data, std::size_t length, const frame& image) {
    std::vector<std::uint8_t> joined;
    if (!detail::image_data_inside(data, length, image)) return joined;
    joined.resize(image.code_stream_length < image.image_data_length ? image.code_stream_length
                                                                     : image.image_data_length);
    detail::sub_block_bytes source(static_cast<const std::uint8_t*>(data) + image.image_data_offset + 1,
                                   image.image_data_length - 1);
    joined.resize(std::size_t(source(joined.data(), joined.size())));
    return joined;
}

// The raster row of each row of an interlaced frame, in the order the rows are stored.
inline std::vector<int> interlaced_row_order(int height) {
    std::vector<int> rows;
    if (height <= 0) return rows;
    rows.reserve(std::size_t(height));
    static constexpr int kFirst[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = kFirst[pass]; row < height; row += kStep[pass]) rows.push_back(row);
    return rows;
}

// A frame's indices in the order the file stores them, put in raster order:
// unchanged unless the frame is interlaced and `stored` holds all its pixels.
inline std::vector<std::uint8_t> raster_order(const frame& image, const std::vector<std::uint8_t>& stored) {
    if (!image.interlaced || stored.empty() || stored.size() != image.pixels()) return stored;
    std::vector<std::uint8_t> raster(stored.size());
    const std::size_t width = std::size_t(image.width);
    const std::vector<int> rows = interlaced_row_order(image.height);
    for (std::size_t n = 0; n < rows.size(); ++n)
        std::memcpy(raster.data() + std::size_t(rows[n]) * width, stored.data() + n * width, width);
    return raster;
}

// ---- Writing a file ----------------------------------------------------------------

// The entries of the table that holds `colours` colours: the next power of
// two, 2 to 256; 0 for none.
constexpr int table_entries_for(std::size_t colours) noexcept {
    if (colours == 0) return 0;
    int entries = 2;
    while (entries < 256 && std::size_t(entries) < colours) entries *= 2;
    return entries;
}

namespace detail {

inline void put_word(std::vector<std::uint8_t>& out, int value) {
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t(value >> 8 & 0xFF));
}

// The flag bits of a table of `colours` (3 bytes each in `rgb`) and the table
// itself, padded with black to its power of two.
inline std::uint8_t table_flags(const std::vector<std::uint8_t>& rgb) {
    const int entries = table_entries_for(rgb.size() / 3);
    if (entries == 0) return 0;
    int bits = 0;
    while ((2 << bits) < entries) ++bits;
    return std::uint8_t(0x80 | bits);
}

inline void put_table(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& rgb) {
    const std::size_t colours = rgb.size() / 3;
    const std::size_t entries = std::size_t(table_entries_for(colours));
    out.insert(out.end(), rgb.begin(), rgb.begin() + std::ptrdiff_t(colours * 3));
    out.insert(out.end(), (entries - colours) * 3, std::uint8_t(0));
}

inline void put_sub_blocks(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t length) {
    for (std::size_t at = 0; at < length; at += max_sub_block_length) {
        const std::size_t n = length - at < max_sub_block_length ? length - at : max_sub_block_length;
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data + at, data + at + n);
    }
}

}  // namespace detail

// The GIF89a signature, the logical screen descriptor and the global colour
// table of `rgb` (3 bytes a colour, up to 256 colours; none when empty).
inline void append_header(std::vector<std::uint8_t>& out, int width, int height,
                          const std::vector<std::uint8_t>& rgb, int background = 0) {
    // Byte by byte: GCC 12 takes a range inserted into an empty vector for an overflow (-Wstringop-overflow).
    for (const char letter : {'G', 'I', 'F', '8', '9', 'a'}) out.push_back(std::uint8_t(letter));
    detail::put_word(out, width);
    detail::put_word(out, height);
    const std::uint8_t flags = detail::table_flags(rgb);
    out.push_back(std::uint8_t(flags | 0x70));  // 8 bits of colour resolution
    out.push_back(std::uint8_t(background));
    out.push_back(0);  // no aspect ratio
    detail::put_table(out, rgb);
}

// How a frame is shown, for the frame that follows: its delay in hundredths of
// a second, its transparent index (-1 for none) and its disposal method (0 to
// 3: none given, keep, restore the background, restore what was there).
inline void append_graphic_control(std::vector<std::uint8_t>& out, int delay, int transparent = -1,
                                   int disposal = 0) {
    out.insert(out.end(), {0x21, std::uint8_t(graphic_control_label), 4,
                           std::uint8_t((disposal & 7) << 2 | (transparent >= 0 ? 1 : 0))});
    detail::put_word(out, delay);
    out.push_back(std::uint8_t(transparent >= 0 ? transparent : 0));
    out.push_back(0);
}

inline void append_comment(std::vector<std::uint8_t>& out, const std::string& text) {
    out.push_back(0x21);
    out.push_back(std::uint8_t(comment_label));
    detail::put_sub_blocks(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    out.push_back(0);
}

// The NETSCAPE2.0 application extension: an animation played `loops` times
// more after the first (0: for ever).
inline void append_loop(std::vector<std::uint8_t>& out, int loops = 0) {
    static constexpr std::uint8_t kIdentifier[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    out.insert(out.end(), {0x21, std::uint8_t(application_label), 11});
    out.insert(out.end(), kIdentifier, kIdentifier + 11);
    out.insert(out.end(), {3, 1});
    detail::put_word(out, loops);
    out.push_back(0);
}

struct frame_placement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;  // the indices of the image data are in interlaced row order
};

// An image descriptor, the local colour table of `rgb` (none when empty: the
// frame takes the global table) and the image data as gif::compress writes it.
inline void append_frame(std::vector<std::uint8_t>& out, const frame_placement& placement,
                         const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& image_data) {
    out.push_back(0x2C);
    detail::put_word(out, placement.left);
    detail::put_word(out, placement.top);
    detail::put_word(out, placement.width);
    detail::put_word(out, placement.height);
    out.push_back(std::uint8_t(detail::table_flags(rgb) | (placement.interlaced ? 0x40 : 0)));
    detail::put_table(out, rgb);
    out.insert(out.end(), image_data.begin(), image_data.end());
}

inline void append_trailer(std::vector<std::uint8_t>& out) { out.push_back(0x3B); }

}  // namespace gif
}  // namespace qarn

#endif  // QARN_GIF_HPP
