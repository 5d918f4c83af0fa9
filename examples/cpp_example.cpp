// SPDX-License-Identifier: MIT
// Compresses a text with qarn.hpp, decodes it under an output limit, shows
// what a corrupt stream throws, and streams between iostreams.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qarn.hpp"

int main() {
    const std::string text = "TOBEORNOTTOBEORTOBEORNOT";
    const std::vector<std::uint8_t> stream = qarn::compress(text);  // codeSize 8
    std::cout << text.size() << " bytes -> " << stream.size() << " bytes:";
    for (std::uint8_t byte : stream) std::printf(" %02x", byte);
    std::cout << std::endl;

    // At most 1 MiB of output, whatever the stream holds.
    const std::vector<std::uint8_t> decoded = qarn::decompress(stream, qarn::code_size{8}, 1 << 20);
    std::cout << "decoded: " << std::string(decoded.begin(), decoded.end()) << '\n';

    try {
        qarn::decompress(std::string("\x00\x83\x10\x0c\x08", 5));  // code 260 before it exists
    } catch (const qarn::error& failure) {
        std::cout << failure.what() << '\n';  // qarn: invalid stream (QarnCodecError)
    }

    // Streaming in constant memory, from any std::istream to any std::ostream
    // (or between any reader and writer callables).
    std::istringstream in(text);
    std::ostringstream out;
    const qarn::stream_totals totals = qarn::compress_stream(in, out);
    std::cout << "streamed: " << totals.bytes_read << " bytes -> " << totals.bytes_written << " bytes\n";
    return 0;
}
