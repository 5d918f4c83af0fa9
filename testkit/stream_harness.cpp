// SPDX-License-Identifier: MIT
#include "stream_harness.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qarn::test {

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
        if (!text.empty()) text += ' ';
        text += digits;
    }
    return text;
}

Bytes RandomBytes(std::size_t count, unsigned seed, unsigned limit) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = std::uint8_t(random() % limit);
    return bytes;
}

std::vector<Bytes> Chunked(const Bytes& bytes, std::size_t size) {
    if (bytes.empty()) return {};
    if (size == 0) return {bytes};
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at < bytes.size(); at += size)
        chunks.emplace_back(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + size));
    return chunks;
}

QarnIo StreamHarness::Io(std::int32_t bufferSize) {
    QarnIo io{};
    io.size = sizeof(QarnIo);
    io.read = Read;
    io.write = Write;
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
    if (refuseCall > 0 && int(accepted.size()) >= refuseCall) accepted.resize(refuseCall - 1);
    return accepted;
}

std::int32_t StreamHarness::Read(std::int32_t* chunkLength, const std::uint8_t** chunkData, void* context) {
    auto* harness = static_cast<StreamHarness*>(context);
    harness->order += 'R';
    const int call = harness->readerCalls++;
    if (call >= int(harness->chunks.size())) return harness->endStatus;
    const Bytes& chunk = harness->chunks[call];
    *chunkLength = std::int32_t(chunk.size());
    *chunkData = chunk.data();
    return 1;
}

std::int32_t StreamHarness::Write(std::int32_t length, const std::uint8_t* data, void* context) {
    auto* harness = static_cast<StreamHarness*>(context);
    harness->order += 'W';
    if (length < 0) std::abort();  // no engine ever passes one
    harness->blocks.emplace_back(data, data + length);
    if (int(harness->blocks.size()) == harness->refuseCall) return harness->refusal;
    return 1;
}

namespace {
std::int32_t Run(int32_t(QARN_CALL* engine)(const QarnIo*, const QarnParams*), StreamHarness& harness,
                 const Bytes& input, int codeSize, std::int32_t bufferSize, std::size_t chunkSize) {
    harness.chunks = Chunked(input, chunkSize);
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
