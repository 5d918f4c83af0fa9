// SPDX-License-Identifier: MIT
// The same codes, widths and additions as the decoder, with a length in place
// of each entry: a data code after another defines the previous string plus
// one byte.
//
// Why it is cheap: the length of the entry the next code adds (the current
// string's plus one) is stored at nextCode straight away, and the lengths
// above it are 0. So a code's length is one load whatever the code is: the
// code being defined finds its length there, and the clear and end codes
// (length 0) and every invalid code (0 above nextCode) leave the loop on the
// one test a code takes. How far the output has gone is looked at only off
// that path, at each widening and for every code of a full table, so the
// count may run past the limit by the codes of one width.
#include "output_length.h"

#include <cstring>

#include "../lzw/code_stream.h"
#include "bit_reader.h"

namespace qarn::detail {

OutputLength MeasureOutput(const std::uint8_t* stream, std::size_t streamLength, int codeSize,
                           std::size_t limit, std::uint16_t* lengths) {
    const std::uint32_t clearCode = ClearCode(codeSize), endCode = EndCode(codeSize);
    const std::uint32_t firstCode = FirstStringCode(codeSize);
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize));
    for (std::uint32_t code = 0; code < clearCode; ++code) lengths[code] = 1;
    lengths[clearCode] = lengths[endCode] = 0;

    BitReader reader(stream, streamLength);
    std::size_t bytes = 0;
    // Codes and lengths as wide as a register, so that none is widened to index.
    std::size_t nextCode = firstCode;
    unsigned codeWidth = initialWidth;
    std::uint32_t codeMask = CodeMaskTable[codeWidth];

    // The data codes of the generations before and of the codes counted one
    // by one; each code of the loop below adds an entry, so nextCode counts it.
    std::size_t codes = 0;
    auto measured = [&](bool valid) { return OutputLength{bytes, valid, codes + (nextCode - firstCode)}; };

    std::size_t code = 0;
    bool inHand = false;  // whether `code` is read and waits to be counted
    for (;;) {
        if (!inHand) {
            if (!reader.Holds(codeWidth) && !reader.Fill() &&
                reader.FillSlowly(codeWidth, std::uint32_t(nextCode), endCode) != BitReader::Supply::kCode)
                return measured(true);
            code = reader.Take(codeWidth, codeMask);
        }
        inHand = false;
        std::size_t length = lengths[code];
        if (length == 0) {
            if (code == clearCode) {
                // The codes the last generation defined are not defined again.
                std::memset(lengths + firstCode, 0, (nextCode + 1 - firstCode) * sizeof *lengths);
                codes += nextCode - firstCode;
                nextCode = firstCode;
                codeWidth = initialWidth;
                codeMask = CodeMaskTable[codeWidth];
                continue;
            }
            if (code == endCode) return measured(true);
            // An end code written one bit narrower than it is read, with a 1 in the bit it lacks.
            if (nextCode == 1u << (codeWidth - 1) && code == endCode + nextCode) return measured(true);
            return measured(false);
        }
        bytes += length;
        ++codes;
        if (bytes > limit) return measured(true);
        // Here come a generation's first code, which adds nothing, and the
        // codes of a full table, which add nothing either.
        if (nextCode == kTableSize) continue;
        lengths[nextCode] = std::uint16_t(length + 1);

        // Every code adds the entry waiting at nextCode, until a code of
        // length 0 or a full table.
        for (;;) {
            if (!reader.Holds(codeWidth)) [[unlikely]] {
                if (!reader.Fill() && reader.FillSlowly(codeWidth, std::uint32_t(nextCode), endCode) !=
                                          BitReader::Supply::kCode)
                    return measured(true);
            }
            code = reader.Take(codeWidth, codeMask);
            length = lengths[code];
            if (length == 0) [[unlikely]] {
                inHand = true;
                break;
            }
            bytes += length;
            lengths[++nextCode] = std::uint16_t(length + 1);  // the one at 4096 is never read
            if (nextCode > codeMask) [[unlikely]] {
                if (bytes > limit) return measured(true);
                if (codeWidth == kMaxCodeWidth) break;
                codeMask = CodeMaskTable[++codeWidth];
            }
        }
    }
}

}  // namespace qarn::detail
