// SPDX-License-Identifier: MIT
#include "decoder_core.h"

#include <algorithm>
#include <array>

namespace qarn::detail {
namespace {

// The roots' entries with copies in the row of byte values, for the roots of
// every codeSize: a root's copy is its low 8 bits' place in the row. Copied
// in whole, since storing them one by one costs a small stream more than
// its decoding.
constexpr std::array<CodeTableEntry, 256> kRowRoots = [] {
    std::array<CodeTableEntry, 256> roots{};
    for (std::int32_t value = 0; value < 256; ++value)
        roots[std::size_t(value)] = CodeTableEntry::Copy(kRootRowOffset + value, 1);
    return roots;
}();

void SetRoots(CodeTableEntry* entries, int codeSize, Roots roots) {
    const std::uint32_t count = ClearCode(codeSize);
    if (roots == Roots::kInRow) {
        for (std::uint32_t done = 0; done < count; done += 256)
            std::memcpy(static_cast<void*>(entries + done), kRowRoots.data(),
                        std::min<std::uint32_t>(count - done, 256) * sizeof(CodeTableEntry));
    } else {
        for (std::uint32_t code = 0; code < count; ++code)
            entries[code] = CodeTableEntry::Uncopied(1, code, NoCode);
    }
    // The clear and end codes are not strings: their entries send them to the slow path.
    entries[count] = entries[count + 1] = CodeTableEntry{0};
}

void StartFirstGeneration(DecoderCore& core, int codeSize, std::size_t firstBlockEnd) {
    core.codeSize = codeSize;
    core.codes = CodeValues(codeSize);
    core.state = DecoderState{};
    core.state.blockEnd = firstBlockEnd;
    core.state.nextCode = core.codes.first;
    core.state.codeWidth = core.codes.initialWidth;
    core.buffer = BitBuffer{};
    core.endBits = 0;
}

}  // namespace

void StartStream(DecoderCore& core, int codeSize, Roots roots, std::size_t firstBlockEnd) {
    SetRoots(core.entries, codeSize, roots);
    StartFirstGeneration(core, codeSize, firstBlockEnd);
}

void RestartStream(DecoderCore& core, int codeSize, Roots roots, std::size_t firstBlockEnd) {
    if (codeSize != core.codeSize) {
        StartStream(core, codeSize, roots, firstBlockEnd);
        return;
    }
    StartFirstGeneration(core, codeSize, firstBlockEnd);
}

void StartGeneration(const CodeValues& codes, DecoderState& state) {
    state.nextCode = codes.first;
    state.codeWidth = codes.initialWidth;
    state.pending = CodeTableEntry{0};
    state.room = 0;
}

}  // namespace qarn::detail
