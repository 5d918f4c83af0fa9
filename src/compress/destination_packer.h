// SPDX-License-Identifier: MIT
// DestinationPacker: appends codes, least significant bit first, straight into
// the caller's destination of QarnCompress, and fails the moment the stream
// outgrows it.
//
// Every code is written with one unaligned 32-bit store of the stream's last
// four bytes, the byte the code ends in being the last of them. So no store
// reaches past the stream's current end: bytes after the stream and past the
// capacity keep their contents, and no margin past the destination's end is
// needed. A stream's first bytes wait in a small spare block until there are
// four of them, since a store for them would begin before the destination.
//
// A packer is meant to live in a local variable of the coding loop, so that
// its state stays in registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../lzw/byte_order.h"
#include "../lzw/compiler.h"

namespace qarn::detail {

struct Destination {
    std::uint8_t* data;
    std::size_t capacity;
    std::uint8_t* spare;  // DestinationPacker::kSpareBytes of working storage
};

class DestinationPacker {
public:
    // Bytes of working storage the packer needs beside the destination.
    static constexpr std::size_t kSpareBytes = 16;

    explicit DestinationPacker(const Destination& destination)
        : destination_(&destination),
          end_(destination.spare + kLead),
          limit_(destination.spare + kLead + 3) {}

    // Appends `code` as `width` bits. Returns false when the stream no longer
    // fits the destination, whose bytes up to the capacity then hold its start;
    // nothing may be emitted after that.
    QARN_FORCE_INLINE bool Emit(std::uint32_t code, unsigned width) {
        const unsigned total = used_ + width;
        // Eight times the bytes the stream grows by: 0, 1 or 2 bytes, so that
        // used_ ends between 25 and 32 again.
        const unsigned shift = (total - 25) & ~7u;
        window_ = window_ >> shift | code << (used_ - shift);
        used_ = total - shift;
        end_ += shift >> 3;
        if (end_ <= limit_) [[likely]] {
            StoreLittleEndian32(end_ - 4, window_);
            return true;
        }
        const Settled settled = Settle(*destination_, end_, window_, leading_);
        end_ = settled.end;
        limit_ = settled.limit;
        leading_ = false;
        return settled.fits;
    }

    // Puts the rest of the stream in place. Returns false when it does not fit.
    bool Finish() const {
        if (!leading_) return true;  // every byte is in place already
        return PlaceLead(*destination_, std::size_t(end_ - (destination_->spare + kLead)));
    }

private:
    // Where the stream's first bytes start in the spare block: a store for
    // them begins up to 4 bytes earlier.
    static constexpr std::size_t kLead = 4;

    struct Settled {
        bool fits;
        std::uint8_t* end;
        std::uint8_t* limit;
    };

    // Out of line, taking and returning values so that the packer's state
    // stays in registers: the end of the lead (the stream reaches 4 bytes),
    // and a stream outgrowing the destination.
    QARN_NO_INLINE static Settled Settle(const Destination& destination, std::uint8_t* end,
                                         std::uint32_t window, bool leading) {
        std::uint8_t* const capacityEnd = destination.data + destination.capacity;
        if (leading) {
            StoreLittleEndian32(end - 4, window);
            const std::size_t length = std::size_t(end - (destination.spare + kLead));
            if (!PlaceLead(destination, length)) return {false, end, end};
            return {true, destination.data + length, capacityEnd};
        }
        // The window holds every byte from end - 4 on; those before are in
        // place. Complete the destination with the ones that fit.
        std::uint8_t last[4];
        StoreLittleEndian32(last, window);
        std::memcpy(end - 4, last, std::size_t(capacityEnd - (end - 4)));
        return {false, end, end};
    }

    // Copies the `length` bytes waiting in the spare block, or as many of
    // them as fit. Returns whether all did.
    static bool PlaceLead(const Destination& destination, std::size_t length) {
        const bool fits = length <= destination.capacity;
        std::memcpy(destination.data, destination.spare + kLead, fits ? length : destination.capacity);
        return fits;
    }

    const Destination* destination_;
    std::uint32_t window_ = 0;  // the stream's last 4 bytes, ending at end_
    unsigned used_ = 32;        // bits of window_ that hold the stream or come before it: 25 .. 32
    std::uint8_t* end_;         // one past the stream's last byte
    std::uint8_t* limit_;       // end_ may reach this and be stored with the fast path
    bool leading_ = true;       // the stream is shorter than 4 bytes and lies in the spare block
};

}  // namespace qarn::detail
