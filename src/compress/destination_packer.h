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
// The packer fails the moment the stream outgrows the destination, with the
// destination's bytes up to the capacity holding the stream's start; the
// encoder finds that out after the byte that did it (Full), and the codes it
// writes until then go to the spare block.
//
// A packer is meant to be copied into a local variable of the coding loop, so
// that its state stays in registers.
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

    // Appends `code` as `width` bits. Returns !Full().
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
        const Settled settled = Settle(*destination_, end_, window_, place_);
        end_ = settled.end;
        limit_ = settled.limit;
        place_ = settled.place;
        return place_ != Place::kOutgrown;
    }

    // Whether the stream has outgrown the destination (which alone leaves the
    // stream's end past the limit between two codes).
    bool Full() const { return end_ > limit_; }

    // Puts the rest of the stream in place. Returns false when it does not fit.
    bool Finish() const {
        if (place_ != Place::kLead) return place_ == Place::kDestination;  // in place already
        return PlaceLead(*destination_, std::size_t(end_ - (destination_->spare + kLead)));
    }

private:
    // Where the stream's first bytes start in the spare block: a store for
    // them begins up to 4 bytes earlier.
    static constexpr std::size_t kLead = 4;

    // Where the stream's last bytes are.
    enum class Place : std::uint8_t {
        kLead,         // the stream is shorter than 4 bytes and lies in the spare block
        kDestination,  // in place in the destination
        kOutgrown,     // past the capacity: the codes still to come go to the spare block
    };

    struct Settled {
        Place place;
        std::uint8_t* end;
        std::uint8_t* limit;
    };

    // Out of line, taking and returning values so that the packer's state
    // stays in registers: the end of the lead (the stream reaches 4 bytes),
    // and a stream outgrowing the destination.
    QARN_NO_INLINE static Settled Settle(const Destination& destination, std::uint8_t* end,
                                         std::uint32_t window, Place place) {
        std::uint8_t* const capacityEnd = destination.data + destination.capacity;
        if (place == Place::kLead) {
            StoreLittleEndian32(end - 4, window);
            const std::size_t length = std::size_t(end - (destination.spare + kLead));
            if (!PlaceLead(destination, length)) return Outgrown(destination);
            return {Place::kDestination, destination.data + length, capacityEnd};
        }
        if (place == Place::kDestination) {
            // The window holds every byte from end - 4 on; those before are in
            // place. Complete the destination with the ones that fit.
            std::uint8_t last[4];
            StoreLittleEndian32(last, window);
            std::memcpy(end - 4, last, std::size_t(capacityEnd - (end - 4)));
        }
        return Outgrown(destination);
    }

    // The few codes written after the stream outgrew the destination go
    // nowhere: the end stays past the limit, so that each one takes the slow
    // path, which stores nothing.
    static Settled Outgrown(const Destination& destination) {
        return {Place::kOutgrown, destination.spare + kLead + 1, destination.spare + kLead};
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
    Place place_ = Place::kLead;
};

}  // namespace qarn::detail
