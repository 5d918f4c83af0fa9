// SPDX-License-Identifier: MIT
// The benchmark inputs: generated here, the same bytes on every run of the
// same machine (the machine code comes from the system's own programs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qarn::bench {

using Bytes = std::vector<std::uint8_t>;

// Prose: words drawn with Zipf frequencies from a vocabulary of common English
// words and invented rarer ones, sentences with commas and end marks, lines
// wrapped at 72 columns, paragraphs.
Bytes EnglishText(std::size_t size);

// The system's ELF programs in /usr/bin, concatenated whole in name order.
// `origin` receives a short description of what was used.
Bytes MachineCode(std::size_t size, std::string* origin);

// The 8-bit palette indices of generated pictures (landscape, plasma, flat
// clip-art shapes, noise texture), Floyd-Steinberg dithered to 256 colours,
// 1024 pixels a row.
Bytes DitheredImage(std::size_t size);

// Uniformly random bytes.
Bytes RandomBytes(std::size_t size);

// One byte value repeated: the longest strings a table can hold.
Bytes LongRun(std::size_t size);

struct Input {
    std::string name;         // short, for tables and command lines
    std::string description;  // what the bytes are
    Bytes bytes;
};

// Every input above, each `size` bytes long, in a fixed order.
std::vector<Input> AllInputs(std::size_t size);

// The names AllInputs gives, in its order.
std::vector<std::string> InputNames();

// One input by name; empty bytes for an unknown name.
Input InputNamed(const std::string& name, std::size_t size);

}  // namespace qarn::bench
