// SPDX-License-Identifier: MIT
#include "bytes.h"

#include <cstdio>
#include <sstream>

namespace qarn::test {

// Words split at any run of whitespace, so empty text gives no bytes; std::stoul throws on a word
// that does not begin as a number.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    std::istringstream in(hex);
    std::string word;
    while (in >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

std::string ToHex(const Bytes& bytes) {
    std::string text;
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        // The space goes before each byte but the first.
        if (!text.empty()) text += ' ';
        text += digits;
    }
    return text;
}

}  // namespace qarn::test
