// QarnDecompressEx: the decoder.
//
// Each code stands for a string: a root for one byte, a string code for an
// earlier string plus one byte. The decoder adds one entry per data code after
// the first of a generation (the previous code's string plus the first byte of
// the current one), and so reaches each width switch at the same code as the
// encoder.
//
// Why it is fast: every entry knows its string's length and where the string
// last stood whole in the output block. The string of a new entry is the
// previous code's string followed by the first byte of the next one, and both
// were just written side by side, so most strings are copied in 16-byte steps
// from earlier output straight to their place in the block, instead of being
// walked byte by byte through their prefixes; a long run costs a memcpy per
// code. Strings whose bytes have left the block (it was handed to the writer
// since) are walked backwards straight into the block. Only a string that does
// not fit in the room left goes through the StringStack, to be handed over in
// pieces.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../interface/storage.h"
#include "../interface/stream_arguments.h"
#include "../lzw/code_stream.h"
#include "../lzw/code_table.h"
#include "bit_reader.h"
#include "qarn.h"
#include "string_stack.h"

namespace qarn::detail {
namespace {

// Spare bytes past the output block, so that strings may be copied in 16-byte steps.
constexpr std::size_t kOutputSpare = 16;

// Copies `length` bytes forward in 16-byte steps. May read and write up to 15
// bytes past either end; `source` must lie at least `length` bytes before
// `destination`, so every byte that counts is read before anything overwrites it.
[[gnu::always_inline]] inline void CopyString(std::uint8_t* destination, const std::uint8_t* source,
                                              std::size_t length) {
    std::uint8_t step[16];
    for (std::size_t done = 0; done < length; done += 16) {
        std::memcpy(step, source + done, 16);
        std::memcpy(destination + done, step, 16);
    }
}

// Writes the string of `code` (of `length` bytes) backwards from its last byte.
inline void WalkString(const CodeTableEntry* entries, std::uint32_t code, std::uint8_t* destination,
                       std::size_t length) {
    std::uint8_t* byte = destination + length;
    for (;;) {
        const CodeTableEntry& entry = entries[code];
        *--byte = entry.suffix;
        if (byte == destination) return;
        code = entry.prefix;
    }
}

class Decoder {
public:
    Decoder(const QarnIo& io, int codeSize, CodeTable* table, StringStack* stack, std::uint8_t* block)
        : io_(io),
          codeSize_(codeSize),
          table_(table),
          stack_(stack),
          block_(block),
          blockEnd_(block + io.bufferSize),
          out_(block) {}

    std::int32_t Run();

private:
    // Hands the full block to the writer. Strings written before are gone.
    bool HandOverBlock() {
        if (io_.write(io_.bufferSize, block_, io_.context) != 1) return false;
        out_ = block_;
        copyableFrom_ = table_->nextCode;
        previousStart_ = -1;
        return true;
    }

    // Hands over a string built in the stack, in pieces at block boundaries.
    bool DrainStack(std::size_t length);

    const QarnIo& io_;
    const int codeSize_;
    CodeTable* const table_;
    StringStack* const stack_;
    std::uint8_t* const block_;
    std::uint8_t* const blockEnd_;
    std::uint8_t* out_;  // where the next output byte goes; below blockEnd_ between codes
    // Entries below this code were added before the block was last handed
    // over: their origins point at bytes that are gone.
    std::uint32_t copyableFrom_ = 0;
    // Where the previous code's string starts in the block, or -1 when it is
    // not there whole.
    std::int32_t previousStart_ = -1;
};

bool Decoder::DrainStack(std::size_t length) {
    const std::uint8_t* pending = stack_->Storage() + stack_->top;
    while (length != 0) {
        const std::size_t room = std::size_t(blockEnd_ - out_);
        const std::size_t piece = length < room ? length : room;
        std::memcpy(out_, pending, piece);
        out_ += piece;
        pending += piece;
        length -= piece;
        if (out_ == blockEnd_ && !HandOverBlock()) return false;
    }
    stack_->top = stack_->capacity;
    return true;
}

std::int32_t Decoder::Run() {
    BitReader reader(io_);
    CodeTableEntry* const entries = table_->entries;
    const std::uint32_t clearCode = ResetTable(table_);
    const std::uint32_t endCode = clearCode + 1;
    const unsigned initialWidth = unsigned(InitialCodeWidth(codeSize_));

    unsigned codeWidth = initialWidth;
    std::uint32_t previousCode = NoCode;
    std::size_t previousLength = 0;
    std::uint8_t previousFirstByte = 0;
    std::uint32_t code;
    while (reader.ReadCode(codeWidth, code)) {
        const std::uint32_t nextCode = table_->nextCode;
        std::size_t length;
        const CodeTableEntry* entry = &entries[code];
        if (code >= nextCode) [[unlikely]] {
            if (code != nextCode || previousCode == NoCode) {
                // An end code written one bit narrower than it is read here,
                // with a 1 in the bit it lacks.
                if (nextCode == 1u << (codeWidth - 1) && code == endCode + nextCode) break;
                return QarnCodecError;
            }
            // The string being defined: the previous one plus its own first byte.
            length = previousLength + 1;
        } else if (code < clearCode) {
            length = 1;
        } else if (code > endCode) {
            length = entry->length;
        } else if (code == clearCode) {
            ResetTable(table_);
            copyableFrom_ = 0;
            codeWidth = initialWidth;
            previousCode = NoCode;
            continue;
        } else {
            break;  // the end code
        }

        // Build the string at its place in the block if it fits there, else in the stack.
        const bool direct = length <= std::size_t(blockEnd_ - out_);
        std::uint8_t* const string =
            direct ? out_ : stack_->Storage() + (stack_->top = std::uint16_t(stack_->capacity - length));
        if (length == 1) {
            *string = entry->suffix;
        } else if (code == nextCode) {
            if (previousStart_ >= 0)
                CopyString(string, block_ + previousStart_, previousLength);
            else
                WalkString(entries, previousCode, string, previousLength);
            string[previousLength] = previousFirstByte;
        } else if (code >= copyableFrom_ && entry->origin >= 0) {
            CopyString(string, block_ + entry->origin, length);
        } else {
            WalkString(entries, code, string, length);
        }
        const std::uint8_t firstByte = string[0];

        std::int32_t start = -1;
        if (direct) {
            start = std::int32_t(out_ - block_);
            out_ += length;
            if (out_ == blockEnd_) {
                if (!HandOverBlock()) return QarnCodecError;
                start = -1;
            }
        } else if (!DrainStack(length)) {
            return QarnCodecError;
        }

        if (previousCode != NoCode && AddString(table_, std::uint16_t(previousCode), firstByte) != NoCode) {
            entries[table_->nextCode - 1].origin = previousStart_;
            if (table_->nextCode == 1u << codeWidth && codeWidth < kMaxCodeWidth) ++codeWidth;
        }
        previousCode = code;
        previousLength = length;
        previousFirstByte = firstByte;
        previousStart_ = start;
    }

    if (out_ != block_ && io_.write(std::int32_t(out_ - block_), block_, io_.context) != 1)
        return QarnCodecError;
    return QarnOk;
}

}  // namespace
}  // namespace qarn::detail

extern "C" QARN_API int32_t QARN_CALL QarnDecompressEx(const QarnIo* io, const QarnParams* params) {
    using namespace qarn::detail;
    if (!AreUsableStreamArguments(io, params)) return QarnInvalidArgument;
    const int codeSize = std::uint8_t(params->codeSize);
    if (!IsValidCodeSize(codeSize)) return QarnInvalidArgument;
    const QarnIo ioCopy = *io;

    StringStack* stack = nullptr;
    std::uint8_t* block = nullptr;
    CodeTable* table = nullptr;
    std::int32_t result = QarnNoMemory;
    if (CreateStringStack(&stack, kStringStackCapacity) &&
        (block = static_cast<std::uint8_t*>(
             AcquireStorage(std::size_t(ioCopy.bufferSize) + kOutputSpare))) != nullptr &&
        CreateTable(&table, codeSize, /*withBuckets=*/false)) {
        Decoder decoder(ioCopy, codeSize, table, stack, block);
        result = decoder.Run();
    }

    ReleaseTable(table);
    ReleaseStringStack(stack);
    ReleaseStorage(block);
    return result;
}
