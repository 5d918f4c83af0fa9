// SPDX-License-Identifier: MIT
// Little-endian loads and stores at any alignment: the stream is packed least
// significant bit first, so its words are little-endian on every host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "compiler.h"

namespace qarn::detail {

inline std::uint32_t LoadLittleEndian32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = ByteSwap32(value);
    return value;
}

inline std::uint64_t LoadLittleEndian64(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = ByteSwap64(value);
    return value;
}

inline void StoreLittleEndian32(std::uint8_t* bytes, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::big) value = ByteSwap32(value);
    std::memcpy(bytes, &value, sizeof value);
}

}  // namespace qarn::detail
