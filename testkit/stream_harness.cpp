// SPDX-License-Identifier: MIT
#include "stream_harness.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace qarn::test {

// Drives the streaming engines with scripted callbacks and records what they do. Deliver turns
// chunks into reader answers, Io binds the callbacks to the harness, and Read and Write play the
// script while logging each call. Run chains these steps for Compress and Decompress, and the
// whole-buffer helpers throw unless the result is QarnOk.
void StreamHarness::Deliver(std::vector<Bytes> chunks) {
    chunks_ = std::move(chunks);
    answers.clear();
    for (const Bytes& chunk : chunks_)
        answers.push_back({QarnReadChunk, std::int32_t(chunk.size()), chunk.data()});
}

QarnIo StreamHarness::Io(std::int32_t bufferSize) {
    QarnIo io{};
    io.size = sizeof(QarnIo);
    io.read = Read;
    io.write = Write;
    // The callbacks find the harness through this pointer, so it must stay in place while the
    // QarnIo is in use.
    io.context = this;
    io.bufferSize = bufferSize;
    return io;
}

Bytes StreamHarness::Output() const {
    Bytes joined;
    for (const Bytes& block : AcceptedBlocks()) joined.insert(joined.end(), block.begin(), block.end());
    return joined;
}

std::vector<Bytes> StreamHarness::AcceptedBlocks() const {
    std::vector<Bytes> accepted = blocks;
    // Drops the refused block and any after it: with refuseCall 3 and four blocks recorded, the
    // first two remain.
    if (refuseCall > 0 && int(accepted.size()) >= refuseCall) accepted.resize(std::size_t(refuseCall) - 1);
    return accepted;
}

std::int32_t StreamHarness::Read(std::int32_t* chunkLength, const std::uint8_t** chunkData, void* context) {
    auto* harness = static_cast<StreamHarness*>(context);
    harness->order += 'R';
    // Counted from 1 over the harness's whole life, as Deliver does not reset it.
    const int call = ++harness->readerCalls;
    // Starts as the end answer, which stands once the script has run out.
    ReaderAnswer answer{harness->endStatus};
    // The fault replaces the answer of that call and does not shift the others: with faultCall 2,
    // the second chunk is skipped and call 3 gets the third.
    if (call == harness->faultCall)
        answer = harness->fault;
    else if (std::size_t(call) <= harness->answers.size())
        answer = harness->answers[std::size_t(call) - 1];
    if (answer.status == QarnReadChunk) {
        *chunkLength = answer.length;
        *chunkData = answer.data;
    }
    return answer.status;
}

std::int32_t StreamHarness::Write(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* harness = static_cast<StreamHarness*>(context);
    harness->order += 'W';
    if (length < 0) std::abort();  // no engine ever passes one
    // Copied, so the record does not depend on the engine's buffer after the call.
    harness->blocks.emplace_back(data, data + length);
    // The block is already recorded, so the count equals this call's number, and a refuseCall of 0
    // never matches.
    if (int(harness->blocks.size()) == harness->refuseCall) return harness->refusal;
    return QarnWriteAccepted;
}

namespace {
std::int32_t Run(int32_t(QARN_CALL* engine)(const QarnIo*, const QarnParams*), StreamHarness& harness,
                 const Bytes& input, int codeSize, std::int32_t bufferSize, std::size_t chunkSize) {
    harness.Deliver(input, EvenLengths(input.size(), chunkSize));
    const QarnIo io = harness.Io(bufferSize);
    const QarnParams params{0, codeSize};
    return engine(&io, &params);
}
}  // namespace

std::int32_t Compress(StreamHarness& harness, const Bytes& input, int codeSize, std::int32_t bufferSize,
                      std::size_t chunkSize) {
    return Run(QarnCompressEx, harness, input, codeSize, bufferSize, chunkSize);
}

std::int32_t Decompress(StreamHarness& harness, const Bytes& stream, int codeSize, std::int32_t bufferSize,
                        std::size_t chunkSize) {
    return Run(QarnDecompressEx, harness, stream, codeSize, bufferSize, chunkSize);
}

Bytes CompressAll(const Bytes& input, int codeSize) {
    StreamHarness harness;
    // The input goes in as one chunk, with a buffer size of 65536.
    const std::int32_t result = Compress(harness, input, codeSize, 1 << 16);
    if (result != QarnOk) throw std::runtime_error("QarnCompressEx returned " + std::to_string(result));
    return harness.Output();
}

Bytes DecompressAll(const Bytes& stream, int codeSize) {
    StreamHarness harness;
    const std::int32_t result = Decompress(harness, stream, codeSize, 1 << 16);
    if (result != QarnOk) throw std::runtime_error("QarnDecompressEx returned " + std::to_string(result));
    return harness.Output();
}

}  // namespace qarn::test
