// SPDX-License-Identifier: MIT
// Byte strings as the tests write them: hexadecimal, in stream order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qarn::test {

using Bytes = std::vector<std::uint8_t>;

// "00 83 04 04" -> {0x00, 0x83, 0x04, 0x04}
Bytes FromHex(const std::string& hex);
std::string ToHex(const Bytes& bytes);
// The characters of `text`, without a terminator.
inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace qarn::test
