// SPDX-License-Identifier: MIT
#include "output_length.h"

#include "../lzw/code_stream.h"
#include "bit_reader.h"

namespace qarn::detail {

// The same codes, widths and additions as the decoder, with a length in place
// of each entry: a data code after another defines the previous string plus
// one byte.
OutputLength MeasureOutput(const std::uint8_t* stream, std::size_t streamLength, int codeSize,
                           std::size_t limit, std::uint16_t* lengths) {
    const std::uint32_t clearCode = ClearCode(codeSize), endCode = EndCode(codeSize);
    const std::uint32_t firstCode = FirstStringCode(codeSize);
    for (std::uint32_t code = 0; code < clearCode; ++code) lengths[code] = 1;
    lengths[clearCode] = lengths[endCode] = 0;

    BitReader reader(stream, streamLength);
    std::size_t bytes = 0;
    for (;;) {
        std::uint32_t nextCode = firstCode, addStep = 1;
        unsigned codeWidth = unsigned(InitialCodeWidth(codeSize));
        std::uint32_t codeMask = CodeMaskTable[codeWidth];
        std::uint32_t previousLength = 0;  // none yet in this generation
        for (;;) {
            std::uint32_t code;
            if (!reader.ReadCode(codeWidth, codeMask, code, nextCode, endCode)) return {bytes, true};
            std::uint32_t length;
            if (code < nextCode) {
                length = lengths[code];
                if (code == clearCode) break;
                if (code == endCode) return {bytes, true};
            } else if (code == nextCode && previousLength != 0) {
                length = previousLength + 1;
            } else {
                // An end code written one bit narrower than it is read, with a 1 in the bit it lacks.
                if (nextCode == 1u << (codeWidth - 1) && code == endCode + nextCode) return {bytes, true};
                return {bytes, false};
            }
            if (previousLength != 0) {
                lengths[nextCode] = std::uint16_t(previousLength + 1);
                nextCode += addStep;
                if (nextCode == 1u << codeWidth) {
                    if (codeWidth < kMaxCodeWidth)
                        codeMask = CodeMaskTable[++codeWidth];
                    else
                        addStep = 0;  // full: additions go to the spare slot 4096
                }
            }
            bytes += length;
            if (bytes > limit) return {bytes, true};
            previousLength = length;
        }
    }
}

}  // namespace qarn::detail
