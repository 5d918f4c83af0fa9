// SPDX-License-Identifier: MIT
// Faults injected at every point a call can meet one: each storage request,
// each writer call and each reader call in turn. Whatever fails, the call gives
// its documented result, has handed over exactly the blocks an uninterrupted
// call hands over up to that point and nothing after, and gives back every
// block of storage it took.
#include <gtest/gtest.h>

#include <algorithm>

#include "qarn.h"
#include "storage_blocks.h"
#include "testkit/storage_probe.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

using StreamingCall = int32_t(QARN_CALL*)(const QarnIo*, const QarnParams*);

// One streaming call: its input, how it is cut, and the block size.
struct Scenario {
    const char* name;
    int codeSize;
    Bytes input;  // for the decompressor: the stream
    std::int32_t bufferSize;
    std::size_t chunkSize;
};

std::vector<Scenario> CompressorScenarios() {
    return {
        {"Empty", 8, {}, 2, 0},
        {"EightLettersInOneChunk", 8, BytesOf("ABCDEFGH"), 2, 0},
        // The final write is the only one.
        {"EightLettersInOneBlock", 8, BytesOf("ABCDEFGH"), 64, 0},
        {"TextInBlocksOf2", 8, WorkedText(), 2, 1},
        {"CodeSize2InBlocksOf1", 2, RandomBytes(300, 1, 4), 1, 3},
        {"PastAFullTable", 8, RandomBytes(12000, 2, 256), 1000, 100},
    };
}

std::vector<Scenario> DecompressorScenarios() {
    return {
        {"Empty", 8, {}, 2, 0},
        // Full blocks only, then a short final one.
        {"EightLettersInBlocksOf4", 8, CompressAll(BytesOf("ABCDEFGH")), 4, 0},
        {"EightLettersInBlocksOf3", 8, CompressAll(BytesOf("ABCDEFGH")), 3, 0},
        {"TextInBlocksOf3", 8, WorkedStream(), 3, 1},
        {"CodeSize2InBlocksOf1", 2, CompressAll(RandomBytes(300, 1, 4), 2), 1, 2},
        {"PastAFullTable", 8, CompressAll(RandomBytes(12000, 2, 256)), 1000, 97},
        // Strings of up to 245 bytes, most of them split over blocks.
        {"LongStringsInSmallBlocks", 8, CompressAll(Bytes(30000, 0x61)), 64, 5},
    };
}

// The callbacks of a call up to and including its n-th call of `kind` ('R' or 'W').
std::string OrderThrough(const std::string& order, char kind, int n) {
    std::size_t at = 0;
    for (int seen = 0; at < order.size(); ++at)
        if (order[at] == kind && ++seen == n) return order.substr(0, at + 1);
    ADD_FAILURE() << "no call " << n << " of " << kind << " in " << order;
    return order;
}

int Count(const std::string& order, char kind) { return int(std::count(order.begin(), order.end(), kind)); }

std::vector<Bytes> FirstBlocks(const std::vector<Bytes>& blocks, std::size_t n) {
    return std::vector<Bytes>(blocks.begin(), blocks.begin() + std::min(n, blocks.size()));
}

// The scenario's call with `harness` as reader and writer, whatever faults it is scripted with.
std::int32_t RunScenario(StreamingCall call, const Scenario& scenario, StreamHarness& harness) {
    harness.Deliver(scenario.input, EvenLengths(scenario.input.size(), scenario.chunkSize));
    const QarnIo io = harness.Io(scenario.bufferSize);
    const QarnParams params{0, scenario.codeSize};
    StorageProbe::Reset();
    return call(&io, &params);
}

StreamHarness Uninterrupted(StreamingCall call, const Scenario& scenario) {
    StreamHarness harness;
    EXPECT_EQ(RunScenario(call, scenario, harness), QarnOk);
    return harness;
}

int BlocksOf(StreamingCall call) { return call == QarnCompressEx ? kCompressorBlocks : kDecompressorBlocks; }

void ExpectStorageGivenBack(StreamingCall call) {
    EXPECT_EQ(StorageProbe::Acquires(), BlocksOf(call));
    EXPECT_EQ(StorageProbe::Releases(), BlocksOf(call));
}

TEST(FaultInjection, EveryStorageRequestOfEveryCallFailingInTurn) {
    const Bytes& text = WorkedText();
    const Bytes& stream = WorkedStream();
    constexpr std::uint8_t kUntouched = 0xee;

    using MemoryCall =
        int32_t(QARN_CALL*)(int32_t, const uint8_t*, const QarnParams*, const int32_t*, uint8_t*);
    struct Entry {
        const char* name;
        StreamingCall streaming;
        MemoryCall memory;
        const Bytes& input;
        int blocks;
    };
    const Entry entries[] = {
        {"QarnCompressEx", QarnCompressEx, nullptr, text, kCompressorBlocks},
        {"QarnDecompressEx", QarnDecompressEx, nullptr, stream, kDecompressorBlocks},
        {"QarnCompress", nullptr, QarnCompress, text, kCompressorBlocks},
        {"QarnDecompress", nullptr, QarnDecompress, stream, kDecompressorBlocks},
    };
    for (const Entry& entry : entries)
        for (std::int32_t bufferSize : {1, 64, 1 << 20}) {
            // Counts the requests of a call that fails none, then fails each in turn.
            // (Regression: the count started at -1, so the loop never ran and
            // this test checked nothing.)
            int requests = 0, failedCalls = 0;
            for (int failing = 0; failing == 0 || failing <= requests; ++failing) {
                SCOPED_TRACE(testing::Message()
                             << entry.name << ", buffer " << bufferSize << ", request " << failing);
                StorageProbe::Reset();
                StorageProbe::FailAcquire(failing);
                std::int32_t result;
                bool calledBack;
                if (entry.streaming != nullptr) {
                    StreamHarness harness;
                    harness.Deliver(entry.input, EvenLengths(entry.input.size(), 5));
                    const QarnIo io = harness.Io(bufferSize);
                    const QarnParams params{0, 8};
                    result = entry.streaming(&io, &params);
                    calledBack = !harness.order.empty();
                } else {
                    Bytes destination(std::size_t(bufferSize), kUntouched);
                    const QarnParams params{0, 8};
                    result = entry.memory(std::int32_t(entry.input.size()), entry.input.data(), &params,
                                          &bufferSize, destination.data());
                    calledBack = destination != Bytes(std::size_t(bufferSize), kUntouched);
                }
                EXPECT_EQ(StorageProbe::Acquires(), StorageProbe::Releases());
                if (failing == 0) {
                    EXPECT_EQ(result, bufferSize == 1 && entry.memory != nullptr ? QarnCodecError : QarnOk);
                    requests = StorageProbe::Acquires();
                    EXPECT_EQ(requests, entry.blocks);
                    continue;
                }
                EXPECT_EQ(result, QarnNoMemory);
                EXPECT_FALSE(calledBack);
                EXPECT_EQ(StorageProbe::Acquires(), failing - 1);
                ++failedCalls;
            }
            EXPECT_EQ(failedCalls, entry.blocks) << entry.name << ", buffer " << bufferSize;
        }
    StorageProbe::Reset();
}

class WriterRefusalSweep : public testing::TestWithParam<bool> {};

// The k-th writer call refused, for every k and every way of refusing:
// QarnCodecError, the first k blocks of the uninterrupted call passed (the
// k-th refused), and no callback after.
TEST_P(WriterRefusalSweep, RefusingEachBlockInTurn) {
    const StreamingCall call = GetParam() ? QarnCompressEx : QarnDecompressEx;
    // Every status but QarnWriteAccepted refuses.
    const std::int32_t refusals[] = {QarnWriteRefused, 0, -1};
    for (const Scenario& scenario : GetParam() ? CompressorScenarios() : DecompressorScenarios()) {
        const StreamHarness uninterrupted = Uninterrupted(call, scenario);
        const int blocks = int(uninterrupted.blocks.size());
        for (int refused = 1; refused <= blocks; ++refused)
            for (std::int32_t refusal : refusals) {
                SCOPED_TRACE(testing::Message() << scenario.name << ", refusing block " << refused << " of "
                                                << blocks << " with " << refusal);
                StreamHarness harness;
                harness.refuseCall = refused;
                harness.refusal = refusal;
                ASSERT_EQ(RunScenario(call, scenario, harness), QarnCodecError);
                ASSERT_EQ(harness.blocks, FirstBlocks(uninterrupted.blocks, std::size_t(refused)));
                ASSERT_EQ(harness.order, OrderThrough(uninterrupted.order, 'W', refused));
                ExpectStorageGivenBack(call);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, WriterRefusalSweep, testing::Bool(),
                         [](const auto& info) { return info.param ? "Compressor" : "Decompressor"; });

// What the reader answers at the faulty call, in place of its chunk.
struct ReaderFault {
    const char* name;
    ReaderAnswer answer;
};

const std::uint8_t kSomewhere[8] = {};
const ReaderFault kReaderFaults[] = {
    {"Stop", {QarnReadStop}},
    {"EndOfInput", {QarnReadEnd}},
    {"Failed", {QarnReadFailed}},
    {"FailedMinus1", {-1}},
    {"Failed7", {7}},
    {"NegativeLength", {QarnReadChunk, -1, kSomewhere}},
    {"NullChunk", {QarnReadChunk, 4, nullptr}},
};

// The compressor's j-th reader call failing, for every j: stopped or failed,
// with the blocks the uninterrupted call had handed over before that call.
TEST(FaultInjection, CompressorReaderFailingAtEachCall) {
    for (const Scenario& scenario : CompressorScenarios()) {
        const StreamHarness uninterrupted = Uninterrupted(QarnCompressEx, scenario);
        for (int call = 1; call <= uninterrupted.readerCalls; ++call)
            for (const ReaderFault& fault : kReaderFaults) {
                if (fault.answer.status == QarnReadEnd) continue;  // not a fault for the compressor
                SCOPED_TRACE(testing::Message()
                             << scenario.name << ", reader call " << call << ": " << fault.name);
                StreamHarness harness;
                harness.faultCall = call;
                harness.fault = fault.answer;
                ASSERT_EQ(RunScenario(QarnCompressEx, scenario, harness),
                          fault.answer.status == QarnReadStop ? QarnInputStopped : QarnInputFailed);
                const std::string order = OrderThrough(uninterrupted.order, 'R', call);
                ASSERT_EQ(harness.order, order);
                ASSERT_EQ(harness.blocks, FirstBlocks(uninterrupted.blocks, std::size_t(Count(order, 'W'))));
                ExpectStorageGivenBack(QarnCompressEx);
            }
    }
}

// The decompressor's j-th reader call answering anything but a chunk, for
// every j: the end of the input. Every complete code read before is delivered
// (the output of the stream cut after the chunks it had), in the blocks of the
// uninterrupted call and at most one shorter last block, and the reader is not
// called again.
TEST(FaultInjection, DecompressorInputEndingAtEachReaderCall) {
    for (const Scenario& scenario : DecompressorScenarios()) {
        const StreamHarness uninterrupted = Uninterrupted(QarnDecompressEx, scenario);
        const std::vector<Bytes> chunks =
            Cut(scenario.input, EvenLengths(scenario.input.size(), scenario.chunkSize));
        Bytes received;
        for (int call = 1; call <= uninterrupted.readerCalls; ++call) {
            StreamHarness cut;
            ASSERT_EQ(Decompress(cut, received, scenario.codeSize, 1 << 20), QarnOk);
            const Bytes expected = cut.Output();
            for (const ReaderFault& fault : kReaderFaults) {
                SCOPED_TRACE(testing::Message()
                             << scenario.name << ", reader call " << call << ": " << fault.name);
                StreamHarness harness;
                harness.faultCall = call;
                harness.fault = fault.answer;
                ASSERT_EQ(RunScenario(QarnDecompressEx, scenario, harness), QarnOk);
                ASSERT_EQ(harness.Output(), expected);
                const std::string order = OrderThrough(uninterrupted.order, 'R', call);
                const std::size_t fullBlocks = std::size_t(Count(order, 'W'));
                ASSERT_EQ(FirstBlocks(harness.blocks, fullBlocks),
                          FirstBlocks(uninterrupted.blocks, fullBlocks));
                ASSERT_LE(harness.blocks.size(), fullBlocks + 1);
                ASSERT_EQ(harness.order.substr(0, order.size()), order);
                ASSERT_EQ(harness.order.size(), order.size() + harness.blocks.size() - fullBlocks);
                ExpectStorageGivenBack(QarnDecompressEx);
            }
            if (std::size_t(call) <= chunks.size())
                received.insert(received.end(), chunks[call - 1].begin(), chunks[call - 1].end());
        }
    }
}

}  // namespace
}  // namespace qarn::test
