// SPDX-License-Identifier: MIT
#include "test_inputs.h"

#include <random>

namespace qarn::test {

// Draws the generated inputs from an engine seeded afresh in each call, so no state passes between
// calls, and keeps the two worked samples as function-local statics, built on first use and then
// shared by reference.
Bytes RandomBytes(std::size_t count, unsigned seed, unsigned limit) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    // `limit` must not be 0; with 16 the bytes run from 0 to 15.
    for (auto& byte : bytes) byte = std::uint8_t(random() % limit);
    return bytes;
}

Bytes Words(std::size_t count, unsigned seed, unsigned limit) {
    std::mt19937 random(seed);
    std::vector<Bytes> vocabulary(200);
    for (Bytes& word : vocabulary) {
        word.resize(1 + random() % 9);
        for (auto& byte : word) byte = std::uint8_t(random() % limit);
    }
    Bytes bytes;
    while (bytes.size() < count) {
        const Bytes& word = vocabulary[random() % vocabulary.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    // The loop may overshoot `count`, so the last word can be cut short.
    bytes.resize(count);
    return bytes;
}

const Bytes& WorkedText() {
    static const Bytes text = BytesOf("TOBEORNOTTOBEORTOBEORNOT");
    return text;
}

const Bytes& WorkedStream() {
    static const Bytes stream = FromHex("00 a9 3c 11 52 e4 89 14 27 4f a8 08 24 68 70 61 c1 83 09 03 02");
    return stream;
}

}  // namespace qarn::test
