// SPDX-License-Identifier: MIT
// The qarn tool, run as a program on every system: round trips through files
// and pipes, binary standard streams, names in any script, no partial output
// after a failure, and memory that stays the same for any input size.
#include <chrono>
#include <thread>

#include "tool_fixture.h"

namespace qarn::test {
namespace {

// Runs the tool as a child process in a directory made for each test and compares what it writes,
// byte for byte, with the stream the library's own compress gives for the same input. The
// fixture's Qarn suits runs that may finish before anything is checked. The memory test needs both
// directions at once, so it wires two processes together with pipes, feeds them from a thread and
// checks the result as it arrives. Names lists the whole directory, so a stray temporary file
// fails a test as surely as wrong bytes do.
TEST_F(Tool, RoundTripsFilesAndPipesAtSeveralCodeSizes) {
    for (int codeSize : {8, 2, 11}) {
        SCOPED_TRACE("codeSize " + std::to_string(codeSize));
        std::string input = Sample();
        // A code size below 8 cannot hold every byte, so the sample is cut down to what fits: for
        // 2 the mask is 3, and 'a' (0x61) becomes 1.
        if (codeSize < 8)
            for (char& byte : input) byte = char(byte & ((1 << codeSize) - 1));
        const std::string stream = Compressed(input, codeSize);
        const std::string size = "--code-size=" + std::to_string(codeSize);
        Write("in", input);

        Finished run = Qarn({size, "in"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(Read("in.lzw"), stream);
        run = Qarn({"-d", "--code-size", std::to_string(codeSize), "-o", "back", "in.lzw"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(Read("back"), input);

        run = Qarn({size}, input);
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(run.output, stream);
        run = Qarn({"decompress", size, "-"}, stream);
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(run.output, input);

        EXPECT_EQ(Names(), (std::set<std::string>{"in", "in.lzw", "back"}));
        // Neither command is given -f, so an output left from this round would make the next one
        // refuse.
        fs::remove(Path("in.lzw"));
        fs::remove(Path("back"));
    }
}

// -0 is the stream qarn always wrote; higher levels write smaller streams
// (the sample is prose, where keeping a full table pays) that decode back,
// bare and as GIF image data; only compression takes a level.
TEST_F(Tool, LevelsWriteSmallerStreamsThatDecodeBack) {
    const std::string input = Sample();
    Write("in", input);
    std::size_t previous = 0;
    for (const char* level : {"-0", "-1", "-6", "-9"}) {
        SCOPED_TRACE(level);
        const Finished run = Qarn({level, "-c", "in"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        if (previous == 0) {
            EXPECT_EQ(run.output, Compressed(input));
        } else {
            EXPECT_LT(run.output.size(), previous);
        }
        previous = run.output.size();
        EXPECT_EQ(Qarn({"-dc"}, run.output).output, input);
    }
    std::string indices = input;
    for (char& byte : indices) byte = char(byte & 15);
    const Finished framed = Qarn({"-9", "--gif", "--code-size", "4"}, indices);
    ASSERT_EQ(framed.end.status, 0) << framed.error;
    EXPECT_EQ(Qarn({"-d", "--gif"}, framed.output).output, indices);

    const Finished refused = Qarn({"-d", "-9", "in.lzw"});
    EXPECT_EQ(refused.end.status, 2);
    EXPECT_NE(refused.error.find("-9 is a compression level"), std::string::npos) << refused.error;
}

// Regression: the first command line took a second name for the output, so
// this overwrote b.txt with the compressed a.txt.
TEST_F(Tool, CompressWithTwoNamesLeavesTheSecondAlone) {
    Write("a.txt", "the first input");
    Write("b.txt", "the second input");
    const Finished run = Qarn({"compress", "-f", "a.txt", "b.txt"});
    EXPECT_EQ(run.end.status, 0) << run.error;
    EXPECT_EQ(Read("b.txt"), "the second input");
    EXPECT_EQ(Read("a.txt.lzw"), Compressed("the first input"));
    EXPECT_EQ(Read("b.txt.lzw"), Compressed("the second input"));
}

TEST_F(Tool, FailedRunKeepsAnExistingOutput) {
    // The stream starts with up to 500 good bytes, so the fault comes after decoding has begun.
    // The -f in -df permits replacing the output, which leaves only the failure to protect it.
    Write("corrupt.lzw", Compressed(Sample()).substr(0, 500) + std::string(40, '\xff'));
    Write("corrupt", "the previous output");
    const Finished run = Qarn({"-df", "corrupt.lzw"});
    EXPECT_EQ(run.end.status, 3);
    EXPECT_EQ(Read("corrupt"), "the previous output");
    EXPECT_EQ(Names(), (std::set<std::string>{"corrupt.lzw", "corrupt"}));
}

TEST_F(Tool, StandardStreamsAreBinary) {
    // Every byte value, the line ends and Ctrl-Z of text mode among them, twice over.
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value) bytes += char(value);
    bytes += "\r\n\n\r\x1a";
    const Finished packed = Qarn({}, bytes);
    ASSERT_EQ(packed.end.status, 0) << packed.error;
    EXPECT_EQ(packed.output, Compressed(bytes));
    const Finished unpacked = Qarn({"-d"}, packed.output);
    ASSERT_EQ(unpacked.end.status, 0) << unpacked.error;
    EXPECT_EQ(unpacked.output, bytes);
}

TEST_F(Tool, NamesInAnyScript) {
    for (const std::string name :
         {"caf\u00e9 na\u00efve.txt", "\u0444\u0430\u0439\u043b", "\u6587\u4ef6 \U0001f600"}) {
        SCOPED_TRACE(name);
        Write(name, Sample());
        Finished run = Qarn({name});
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(Read(name + ".lzw"), Compressed(Sample()));
        // The input has to go first, or decompressing without -f would refuse to write over it.
        fs::remove(Path(name));
        run = Qarn({"-dv", "--rm", name + ".lzw"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(Read(name), Sample());
        EXPECT_EQ(run.error.rfind("qarn: " + name + ".lzw: decompressed ", 0), 0u) << run.error;
        EXPECT_EQ(Names(), std::set<std::string>{name});
        // Only the input is left at this point, so the name.lzw that the message complains about
        // must come from the first of the two arguments.
        run = Qarn({name, name});
        EXPECT_EQ(run.end.status, 2);
        EXPECT_NE(run.error.find("'" + name + ".lzw' exists"), std::string::npos) << run.error;
        fs::remove(Path(name));
        fs::remove(Path(name + ".lzw"));
    }
}

// Text-like bytes that do not repeat on any scale the table could exploit.
class TextStream {
public:
    // Each byte takes exactly one step of the state, so the text does not depend on how calls
    // divide it: 10 bytes and then 20 equal one call for 30. The reader relies on this, as its
    // pieces differ in size from the feeder's. One value in eight of the low three bits gives a
    // space, the others a letter from 'a' to 't'.
    void Fill(char* buffer, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            buffer[i] = (state_ & 7) == 0 ? ' ' : char('a' + (state_ >> 8) % 20);
        }
    }

private:
    // Must not be zero: shifts and exclusive-ors keep zero at zero, and the text would be all
    // spaces. The fixed start gives every instance the same text.
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

struct PipelineRun {
    ProcessEnd compress;
    ProcessEnd decompress;
    bool sameBytes;
};

// input generator | qarn compress | qarn decompress | comparison with the generator
PipelineRun CompressAndDecompress(std::uint64_t length, const std::string& directory) {
    Pipe plain, packed, unpacked;
    ChildProcess compressor({ToolPath()}, directory, plain.read, packed.write, -1);
    ChildProcess decompressor({ToolPath(), "-d"}, directory, packed.read, unpacked.write, -1);
    // The children hold their own ends. A write end kept open here would hide the end of the data
    // from the decompressor or from the loop below, and neither would finish.
    plain.CloseRead();
    packed.CloseRead();
    packed.CloseWrite();
    unpacked.CloseWrite();

    // Pipes hold little, so writing everything before reading anything would block all three
    // processes on a large input.
    std::thread feeder([&] {
        TextStream text;
        std::vector<char> buffer(1 << 16);
        for (std::uint64_t left = length; left > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
            text.Fill(buffer.data(), n);
            if (!WriteAll(plain.write, buffer.data(), n)) break;
            left -= n;
        }
        plain.CloseWrite();
    });
    TextStream expected;
    std::vector<char> got(1 << 16), want(1 << 16);
    std::uint64_t seen = 0;
    bool same = true;
    for (long n; (n = ReadSome(unpacked.read, got.data(), got.size())) > 0;) {
        expected.Fill(want.data(), std::size_t(n));
        // After a mismatch the loop still reads on, so that the children can finish. Missing bytes
        // show up in the final length check.
        same = same && std::equal(got.begin(), got.begin() + n, want.begin());
        seen += std::uint64_t(n);
    }
    feeder.join();
    return {compressor.Wait(), decompressor.Wait(), same && seen == length};
}

TEST_F(Tool, MemoryDoesNotGrowWithTheInput) {
    const PipelineRun small = CompressAndDecompress(1 << 20, Directory());
    const PipelineRun large = CompressAndDecompress(std::uint64_t(256) << 20, Directory());
    for (const PipelineRun* run : {&small, &large}) {
        SCOPED_TRACE(run == &small ? "1 MiB" : "256 MiB");
        EXPECT_EQ(run->compress.status, 0);
        EXPECT_EQ(run->decompress.status, 0);
        EXPECT_TRUE(run->sameBytes);
    }
    // 256 times the input, 2000 times the buffers: the same peak, give or take a page table.
    EXPECT_LE(large.compress.peakResidentKiB, small.compress.peakResidentKiB + 1024);
    // The slack is 1 MiB against 255 MiB more input, so a tool that kept its input in memory would
    // fail clearly.
    EXPECT_LE(large.decompress.peakResidentKiB, small.decompress.peakResidentKiB + 1024);
    RecordProperty("compress_peak_kib", std::to_string(large.compress.peakResidentKiB));
    RecordProperty("decompress_peak_kib", std::to_string(large.decompress.peakResidentKiB));
}

}  // namespace
}  // namespace qarn::test
