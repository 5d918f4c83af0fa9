// SPDX-License-Identifier: MIT
// QarnStream's objects beside the calls they must keep up with: each input
// through 64 KiB slices of input and output against QarnCompressEx and
// QarnDecompressEx with 64 KiB chunks and blocks, and a reused encoder and
// decoder per 16-pixel frame against the one-shot calls.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../codecs/qarn_codec.h"
#include "../report_format.h"
#include "../timing.h"
#include "qarn.h"
#include "qarn_stream.h"
#include "sections.h"

namespace qarn::bench {
namespace {

// The headings print this figure for the streaming call's chunks and blocks as well, though that
// call takes its sizes from a default StreamSettings, so the two have to agree for the tables to
// be true.
constexpr std::size_t kSlice = 64 * 1024;
constexpr double kSliceTarget = 0.95;  // the slices' speed over the streaming call's
// The shortest batch for the frame figures, as one frame is too short to time alone. At 100 ns a
// call, the batch doubles up to 262144 calls, about 26 ms, since 131072 calls last only 13 ms.
constexpr double kBatchSeconds = 0.02;

// The large inputs' table: its heading, then a row per input from the
// streaming call's seconds and the slices'.
void PrintSliceHeading() {
    // The column widths here and in PrintSliceRow must stay the same for the table to line up.
    PrintRow(Format("%-13s %10s %10s %9s %s", "input", "stream", "slices", "ratio",
                    Format("target >= %.2fx", kSliceTarget).c_str()));
}
void PrintSliceRow(const Input& input, const std::vector<double>& seconds) {
    const std::size_t n = input.bytes.size();
    // Both runs handle the same bytes, so the streaming call's time over the slices' time is the
    // slices' relative speed: 0.010 s against 0.0125 s gives 0.80, under the target. A failed run
    // has negative seconds, and the ratio is then 0.
    const double ratio = seconds[0] > 0 && seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
    PrintRow(Format("%-13s %10s %10s %9s %s", input.name.c_str(), MegabytesPerSecond(n, seconds[0]).c_str(),
                    MegabytesPerSecond(n, seconds[1]).c_str(), Ratio(seconds[0], seconds[1]).c_str(),
                    Verdict(ratio, kSliceTarget).c_str()));
}

// The 16-pixel frame's table: the reused object, the memory call and the
// streaming call with 4 KiB blocks.
void PrintFrameTable(const char* reuse, const std::vector<double>& perFrame) {
    // perFrame must hold its seconds in column order: reused object, memory call, streaming call.
    // The callers list their runs in that order.
    std::printf("\nA 16-pixel frame, ns per frame (median): %s\n", reuse);
    PrintRow(Format("%-13s %10s %10s %12s", "", "reused", "memory", "stream (4K)"));
    PrintRow(Format("%-13s %10.0f %10.0f %12.0f", "16 pixels", perFrame[0] * 1e9, perFrame[1] * 1e9,
                    perFrame[2] * 1e9));
}

// The whole input through `encoder` in slices of kSlice bytes each way,
// straight into `out`.
bool EncodeInSlices(QarnEncoder* encoder, const Bytes& input, OutputBuffer& out) {
    out.Clear();
    // The timing runs this function again and again on one encoder, so each pass has to start a
    // new stream.
    if (QarnEncoderReset(encoder, 8) != QarnOk) return false;
    std::size_t taken = 0;
    for (;;) {
        // An input of 150000 bytes is offered as 65536, 65536 and 18928 bytes when each slice is
        // taken whole.
        const std::size_t length = std::min(kSlice, input.size() - taken);
        // Nothing here grows the output, so its capacity must cover the whole stream; the last
        // slices of room shrink to what is left.
        const std::size_t room = std::min(kSlice, out.Capacity() - out.Length());
        std::size_t used = 0, written = 0;
        // The finish flag goes up once the slice reaches the end of the input, and stays up if
        // further calls are needed to drain the output. Empty input sets it on the first call,
        // with a length of 0.
        const std::int32_t result =
            QarnEncode(encoder, input.data() + taken, length, &used, out.Data() + out.Length(), room,
                       &written, taken + length == input.size() ? 1 : 0);
        // Advance by what was used, not by what was offered: the encoder may stop for lack of
        // output room, and the rest of the slice is then offered again.
        taken += used;
        out.SetLength(out.Length() + written);
        if (result == QarnOk) return true;
        if (result != QarnNeedInput && result != QarnNeedOutput) return false;
    }
}

// One short stream through a reused encoder, the whole input with finish.
bool EncodeReused(QarnEncoder* encoder, const std::uint8_t* input, std::size_t length, OutputBuffer& out) {
    std::size_t used = 0, written = 0;
    // A single call must finish the stream, so a request for more input or output counts as
    // failure here, unlike in the sliced loop.
    const bool encoded =
        QarnEncoderReset(encoder, 8) == QarnOk &&
        QarnEncode(encoder, input, length, &used, out.Data(), out.Capacity(), &written, 1) == QarnOk;
    // If the reset fails, written is still 0 and the output is left empty.
    out.SetLength(written);
    return encoded;
}

// The whole stream through `decoder` in slices of kSlice bytes each way.
bool DecodeInSlices(QarnDecoder* decoder, const OutputBuffer& stream, OutputBuffer& out) {
    out.Clear();
    if (QarnDecoderReset(decoder, 8) != QarnOk) return false;
    std::size_t taken = 0;
    for (;;) {
        const std::size_t length = std::min(kSlice, stream.Length() - taken);
        const std::size_t room = std::min(kSlice, out.Capacity() - out.Length());
        std::size_t used = 0, written = 0;
        // Decoding has no finish flag: the loop goes on until the decoder itself reports the end
        // with QarnOk, even when the output is already full and room is 0.
        const std::int32_t result = QarnDecode(decoder, stream.Data() + taken, length, &used,
                                               out.Data() + out.Length(), room, &written);
        taken += used;
        out.SetLength(out.Length() + written);
        if (result == QarnOk) return true;
        if (result != QarnNeedInput && result != QarnNeedOutput) return false;
    }
}

// One short stream through a reused decoder in one call, which must reach the end of the stream to
// count as decoded.
bool DecodeReused(QarnDecoder* decoder, const OutputBuffer& stream, OutputBuffer& out) {
    std::size_t used = 0, written = 0;
    const bool decoded =
        QarnDecoderReset(decoder, 8) == QarnOk && QarnDecode(decoder, stream.Data(), stream.Length(), &used,
                                                             out.Data(), out.Capacity(), &written) == QarnOk;
    out.SetLength(written);
    return decoded;
}

// The decoder's share of the section.
bool MeasureDecoder(const std::vector<Input>& inputs, int repetitions, const std::uint8_t* frame,
                    std::size_t frameLength) {
    QarnDecoder* decoder = nullptr;
    if (QarnDecoderCreate(8, &decoder) != QarnOk) return false;
    bool verified = true;
    std::printf(
        "\nQarnStream's decoder through %zu KiB slices of input and output, against QarnDecompressEx\n"
        "with %zu KiB chunks and blocks (the writer copying each block out), MB/s of output\n",
        kSlice / 1024, kSlice / 1024);
    PrintSliceHeading();
    const StreamSettings settings;
    for (const Input& input : inputs) {
        const std::size_t n = input.bytes.size();
        OutputBuffer stream(CompressBound(n)), streamed(n), sliced(n);
        // Compressed once, outside the timing, so that both decoders read the same stream.
        if (StreamCompress(input.bytes.data(), n, settings, stream) != QarnOk) return false;
        // The order of the runs fixes the meaning of the results: PrintSliceRow reads the
        // streaming call at index 0 and the slices at index 1.
        const std::vector<double> seconds = MedianSecondsInTurn(
            repetitions,
            {[&] { return StreamDecompress(stream.Data(), stream.Length(), settings, streamed) == QarnOk; },
             [&] { return DecodeInSlices(decoder, stream, sliced); }});
        // The buffers still hold the last run's output, so checking it here adds nothing to the
        // timed figures.
        verified = verified && sliced.Holds(input.bytes.data(), n) && streamed.Holds(input.bytes.data(), n);
        PrintSliceRow(input, seconds);
    }

    OutputBuffer frameStream(64), reused(64), memory(64), streamed(64);
    StreamSettings small;
    small.bufferSize = 4096;
    if (StreamCompress(frame, frameLength, small, frameStream) != QarnOk) return false;
    const std::vector<double> perFrame = MedianSecondsPerCallInTurn(
        repetitions, kBatchSeconds,
        {[&] { return DecodeReused(decoder, frameStream, reused); },
         [&] {
             return MemoryDecompress(frameStream.Data(), frameStream.Length(), frameLength, memory) == QarnOk;
         },
         [&] {
             return StreamDecompress(frameStream.Data(), frameStream.Length(), small, streamed) == QarnOk;
         }});
    verified = verified && reused.Holds(frame, frameLength) && memory.Holds(frame, frameLength) &&
               streamed.Holds(frame, frameLength);
    PrintFrameTable("reused decoder (Reset, then the whole stream)", perFrame);
    QarnDecoderDestroy(decoder);
    if (!verified) std::printf("OUTPUT WRONG from the decoder object\n");
    // Only wrong output fails the section at this point; a speed below the target shows in the
    // table alone.
    return verified;
}

}  // namespace

bool MeasureStreamObjects(const std::vector<Input>& inputs, int repetitions) {
    QarnEncoder* encoder = nullptr;
    if (QarnEncoderCreate(8, &encoder) != QarnOk) return false;
    bool verified = true;

    std::printf(
        "\nQarnStream's encoder through %zu KiB slices of input and output, against QarnCompressEx\n"
        "with %zu KiB chunks and blocks (the writer copying each block out), MB/s of input\n",
        kSlice / 1024, kSlice / 1024);
    PrintSliceHeading();
    const StreamSettings settings;
    for (const Input& input : inputs) {
        const std::size_t n = input.bytes.size();
        OutputBuffer streamed(CompressBound(n)), sliced(CompressBound(n));
        const std::vector<double> seconds = MedianSecondsInTurn(
            repetitions, {[&] { return StreamCompress(input.bytes.data(), n, settings, streamed) == QarnOk; },
                          [&] { return EncodeInSlices(encoder, input.bytes, sliced); }});
        // The encoder is held to the very bytes of the streaming call: slicing must not change the
        // stream.
        verified = verified && sliced.Holds(streamed.Data(), streamed.Length());
        PrintSliceRow(input, seconds);
    }

    // A 16-pixel frame of a few colours, as icons and spacers have them.
    const std::uint8_t frame[16] = {1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 1, 1, 3};
    OutputBuffer reused(64), memory(64), streamed(64);
    StreamSettings small;
    small.bufferSize = 4096;
    const std::vector<double> perFrame = MedianSecondsPerCallInTurn(
        repetitions, kBatchSeconds,
        {[&] { return EncodeReused(encoder, frame, sizeof frame, reused); },
         [&] { return MemoryCompress(frame, sizeof frame, memory) == QarnOk; },
         [&] { return StreamCompress(frame, sizeof frame, small, streamed) == QarnOk; }});
    // All three ways of coding the frame must give the same bytes, with the streaming call's
    // output as the reference.
    verified = verified && reused.Holds(streamed.Data(), streamed.Length()) &&
               std::memcmp(memory.Data(), streamed.Data(), streamed.Length()) == 0;
    PrintFrameTable("reused encoder (Reset, then the frame with finish)", perFrame);

    QarnEncoderDestroy(encoder);
    if (!verified) std::printf("OUTPUT WRONG from the encoder object\n");
    // The decoder's half stands first in the condition so that it runs and prints its tables even
    // after the encoder's output was wrong.
    return MeasureDecoder(inputs, repetitions, frame, sizeof frame) && verified;
}

}  // namespace qarn::bench
