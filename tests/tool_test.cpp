// SPDX-License-Identifier: MIT
// The qarn tool, run as a program: round trips, overwrite rules, exit
// statuses, no partial output after a failure or a signal, terminals, and
// memory that stays the same for any input size.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "qarn.hpp"
#include "testkit/child_process.h"

namespace qarn::test {
namespace {

namespace fs = std::filesystem;

// Runs the tool as a child process on files, pipes and a pseudo-terminal, and checks its exit
// status, its messages and the files it leaves. The fixture gives each test a new directory, which
// is also the child's working directory, and deletes it afterwards. Qarn serves runs that need no
// attention before they end. Tests that must act during a run start the child themselves: they
// hand it one end of a pipe, close their own copy of that end, feed the other and then wait.
// Expected streams come from calling the library's compress in this process, so no stored stream
// has to be kept up to date.
std::string ReadFile(const fs::path& path) {
    // A file that cannot be opened gives an empty string, not an error, so a comparison with
    // non-empty text also catches a missing file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream replaces old contents and is closed at the end of the statement, so the
// bytes are in the file before a tool started next can read it.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string AsString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The file is read once, on first use. The reference stays valid until the program ends.
const std::string& Sample() {
    static const std::string sample = ReadFile(QARN_SAMPLE);
    return sample;
}

class Tool : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs a writable string,
        // and the directory is taken from that string only afterwards.
        std::string pattern = (fs::temp_directory_path() / "qarn-tool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    // The child runs inside the test's directory, so a bare name such as "in" among the arguments
    // is the same file as Path("in") here.
    Finished Qarn(std::vector<std::string> arguments, const std::string& input = std::string()) {
        arguments.insert(arguments.begin(), QARN_TOOL);
        return RunToEnd(arguments, directory_.string(), input);
    }
    fs::path Path(const std::string& name) const { return directory_ / name; }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
    std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
    // Every name in the directory, hidden temporary files included.
    std::set<std::string> Names() const {
        // Directories are listed in no fixed order; the set lets tests compare the names with a
        // plain list.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_)) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path directory_;
};

TEST_F(Tool, RoundTripsFilesAndPipesAtSeveralCodeSizes) {
    for (int codeSize : {8, 2, 11}) {
        SCOPED_TRACE("codeSize " + std::to_string(codeSize));
        std::string input = Sample();
        // Code size 2 allows only the byte values 0 to 3, so 'b' (0x62) becomes 2. Unmasked text
        // would end with status 3, as in the case ByteTooLargeForTheCodeSize. Sizes 8 and 11 take
        // any byte.
        if (codeSize < 8)
            for (char& byte : input) byte = char(byte & ((1 << codeSize) - 1));
        const std::string stream = AsString(compress(input, code_size{codeSize}));
        const std::string size = "--code-size=" + std::to_string(codeSize);
        Write("in", input);

        Finished run = Qarn({"compress", size, "in", "in.lzw"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(Read("in.lzw"), stream);
        // The value follows as an argument of its own here, while the other runs join it with "=",
        // so both spellings are covered.
        run = Qarn({"decompress", "--code-size", std::to_string(codeSize), "in.lzw", "back"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(Read("back"), input);

        // Without names the tool reads standard input and writes standard output. The
        // decompressing run below asks for the same with two dashes.
        run = Qarn({"compress", size}, input);
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(run.output, stream);
        run = Qarn({"decompress", size, "-", "-"}, stream);
        ASSERT_EQ(run.end.status, 0) << run.error;
        EXPECT_EQ(run.output, input);

        EXPECT_EQ(Names(), (std::set<std::string>{"in", "in.lzw", "back"}));
        // The next round runs without -f and would be refused if these outputs were still there.
        fs::remove(Path("in.lzw"));
        fs::remove(Path("back"));
    }
}

TEST_F(Tool, RefusesToOverwriteUnlessForced) {
    Write("in", Sample());
    for (const char* command : {"compress", "decompress"}) {
        SCOPED_TRACE(command);
        Write("out", "keep me");
        // decompress is given the raw sample, yet status 2 is expected and not 3: an existing
        // output is refused whatever the input holds.
        const Finished refused = Qarn({command, "in", "out"});
        EXPECT_EQ(refused.end.status, 2);
        EXPECT_NE(refused.error.find("use -f"), std::string::npos) << refused.error;
        EXPECT_EQ(Read("out"), "keep me");
        EXPECT_EQ(Names(), (std::set<std::string>{"in", "out"}));
    }
    // The file still says "keep me" from the loop, so this run has to replace real contents.
    const Finished forced = Qarn({"compress", "-f", "in", "out"});
    EXPECT_EQ(forced.end.status, 0) << forced.error;
    EXPECT_EQ(Read("out"), AsString(compress(Sample())));
    EXPECT_EQ(Read("in"), Sample());
}

struct ExitCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;  // part of standard error, or of standard output for status 0
};
// GoogleTest finds this by the type's namespace and uses it to print the parameter; otherwise it
// would show the bytes of the struct.
void PrintTo(const ExitCase& example, std::ostream* out) { *out << example.name; }

// Tool already derives from testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ToolExit : public Tool, public testing::WithParamInterface<ExitCase> {};

TEST_P(ToolExit, StatusAndMessage) {
    const ExitCase& example = GetParam();
    Write("in", Sample());
    Write("corrupt", AsString(compress(Sample())).substr(0, 500) + std::string(40, '\xff'));
    fs::create_directory(Path("directory"));
    // Taken after the setup and compared after the run, so no case in the table may create or
    // remove a file, the successful ones included.
    const std::set<std::string> before = Names();

    const Finished run = Qarn(example.arguments);
    EXPECT_EQ(run.end.status, example.status) << run.error;
    const std::string& text = example.status == 0 ? run.output : run.error;
    EXPECT_NE(text.find(example.message), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if (example.status != 0) {
        EXPECT_EQ(run.error.rfind("qarn: ", 0), 0u) << run.error;
    }
    EXPECT_EQ(Names(), before) << "a file was left behind";
    EXPECT_EQ(Read("in"), Sample());
}

// Status 2 stands for a bad command line or a refused output, 1 for a file that cannot be opened,
// read or written, and 3 for input data that cannot be processed. The cases may use "in",
// "corrupt" and "directory", which the test creates; "missing", "out" and "nowhere" must stay
// absent. SameFile passes -f so that the refusal cannot come from the rule about existing outputs.
// Code size 12 is the first value above the range, and size 6 holds bytes only up to 63, which
// excludes every ASCII letter.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ToolExit,
    testing::Values(
        ExitCase{"Help", {"--help"}, 0, "Usage: qarn compress"},
        ExitCase{"Version", {"--version"}, 0, "qarn " QARN_VERSION_STRING},
        ExitCase{"NoCommand", {}, 2, "missing command"},
        ExitCase{"UnknownCommand", {"squash", "in"}, 2, "unknown command 'squash'"},
        ExitCase{"UnknownOption", {"compress", "--level", "9", "in", "out"}, 2, "unknown option '--level'"},
        ExitCase{"CodeSizeOutOfRange", {"compress", "--code-size", "12", "in", "out"}, 2, "2 to 11"},
        ExitCase{"CodeSizeNotANumber", {"compress", "--code-size=8x", "in", "out"}, 2, "not '8x'"},
        ExitCase{"CodeSizeMissing", {"compress", "in", "out", "--code-size"}, 2, "needs a value"},
        ExitCase{"TooManyNames", {"compress", "in", "out", "more"}, 2, "too many file names"},
        ExitCase{"SameFile", {"compress", "-f", "in", "./in"}, 2, "both the input and the output"},
        ExitCase{"OutputIsADirectory", {"compress", "in", "directory"}, 2, "is a directory"},
        ExitCase{"MissingInput", {"compress", "missing", "out"}, 1, "cannot open 'missing'"},
        ExitCase{"InputIsADirectory", {"compress", "directory", "out"}, 1, "cannot read 'directory'"},
        ExitCase{"NoSuchOutputDirectory", {"compress", "in", "nowhere/out"}, 1, "cannot create a file beside"},
        ExitCase{"DeviceFull", {"compress", "in", "/dev/full"}, 1, "No space left on device"},
        ExitCase{"CorruptStream", {"decompress", "corrupt", "out"}, 3, "'corrupt' is not a valid stream"},
        ExitCase{"ByteTooLargeForTheCodeSize", {"compress", "--code-size", "6", "in", "out"}, 3,
                 "byte too large for --code-size 6"}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST_F(Tool, FailedRunKeepsAnExistingOutput) {
    Write("corrupt", AsString(compress(Sample())).substr(0, 500) + std::string(40, '\xff'));
    Write("out", "the previous output");
    // With -f the tool may replace "out", so the old contents survive only if the new ones take
    // their place after a complete success.
    const Finished run = Qarn({"decompress", "-f", "corrupt", "out"});
    EXPECT_EQ(run.end.status, 3);
    EXPECT_EQ(Read("out"), "the previous output");
    EXPECT_EQ(Names(), (std::set<std::string>{"corrupt", "out"}));
}

// Waits until a name starting with `prefix` shows up in `directory`.
bool AppearsWithin(const fs::path& directory, const std::string& prefix, std::chrono::seconds limit) {
    // The steady clock is not affected by changes to the system time. A limit of zero returns
    // false without looking at the directory.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(directory))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(Tool, InterruptedRunLeavesNoOutput) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Pipe input;
        ChildProcess child({QARN_TOOL, "compress", "-", "out"}, directory_.string(), input.read, -1, -1);
        input.CloseRead();
        // The write end stays open after this, so the tool keeps waiting for more input and cannot
        // finish before the signal.
        ASSERT_TRUE(WriteAll(input.write, Sample().data(), Sample().size()));
        // The run is under way, its input still open: the temporary file exists.
        ASSERT_TRUE(AppearsWithin(directory_, ".out.qarn-", std::chrono::seconds(20)));
        // Sent only once the temporary file is there; an earlier signal would find nothing to
        // clean up and the test would prove nothing.
        kill(child.Pid(), signalNumber);
        const ProcessEnd end = child.Wait();
        // The child has to end by the signal itself, not by an ordinary exit, so its parent can
        // tell that it was interrupted.
        EXPECT_EQ(end.signal, signalNumber);
        // The input came through a pipe, so the directory must be completely empty. The name is
        // looked up only if the check fails, when there is at least one.
        EXPECT_TRUE(Names().empty()) << *Names().begin();
    }
}

// A pseudo-terminal: the slave side is what the tool sees.
struct Terminal {
    Terminal() {
        // O_NOCTTY keeps this from becoming the test's controlling terminal, and O_CLOEXEC keeps
        // stray copies out of the children. If any step fails, slave stays -1, which is what the
        // tests check.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Terminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    // What the tool wrote so far, without waiting for more.
    std::string Drain() const {
        std::string text;
        char buffer[4096];
        // Without this the last read would wait for more text; now it fails once nothing is left,
        // and that ends the loop. The text is complete only if the child has already ended.
        fcntl(master, F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
        return text;
    }
    int master = -1;
    int slave = -1;
};

ProcessEnd RunOnTerminal(const std::vector<std::string>& command, const std::string& directory, int input,
                         int output) {
    // Nobody reads the master side before the child ends, so the output must fit in the terminal's
    // buffer. The callers print only a few bytes.
    ChildProcess child(command, directory, input, output, -1);
    return child.Wait();
}

TEST_F(Tool, CompressedDataNeitherGoesToNorComesFromATerminalUnlessForced) {
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0) << "no pseudo-terminal";
    // There is no line end in the text because a terminal may turn "\n" into "\r\n", and the
    // search at the end would then miss it.
    const std::string shortText = "TOBEORNOTTOBEORTOBEORNOT";
    Write("in", shortText);
    Write("in.lzw", AsString(compress(shortText)));
    const std::string directory = directory_.string();

    EXPECT_EQ(RunOnTerminal({QARN_TOOL, "compress", "in"}, directory, -1, terminal.slave).status, 2);
    EXPECT_EQ(terminal.Drain(), "");
    // Compressed input from a terminal must be refused at once; a tool that started to read would
    // wait here for someone to type.
    EXPECT_EQ(RunOnTerminal({QARN_TOOL, "decompress", "-", "out"}, directory, terminal.slave, -1).status, 2);
    EXPECT_FALSE(fs::exists(Path("out")));

    // Only the presence of output is checked, since a terminal may alter binary bytes. Draining it
    // also leaves the buffer empty for the next run.
    EXPECT_EQ(RunOnTerminal({QARN_TOOL, "compress", "-f", "in"}, directory, -1, terminal.slave).status, 0);
    EXPECT_FALSE(terminal.Drain().empty());
    // Decompressed data may go to a terminal without -f.
    EXPECT_EQ(RunOnTerminal({QARN_TOOL, "decompress", "in.lzw"}, directory, -1, terminal.slave).status, 0);
    EXPECT_NE(terminal.Drain().find(shortText), std::string::npos);
}

// Feeds the input in two parts with a pause between them, so the run lasts
// longer than the quiet first second.
void CompressSlowly(const std::string& directory, int errorOutput) {
    Pipe input;
    // The -f is needed because the progress test calls this twice with the same output.
    ChildProcess child({QARN_TOOL, "compress", "-f", "-", "out"}, directory, input.read, -1, errorOutput);
    input.CloseRead();
    const std::string& sample = Sample();
    WriteAll(input.write, sample.data(), sample.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    // The second part is the total less the first, so an odd size loses nothing: 101 bytes go as
    // 50 and 51.
    WriteAll(input.write, sample.data() + sample.size() / 2, sample.size() - sample.size() / 2);
    // This ends the child's input. Without it, the wait below would never return.
    input.CloseWrite();
    EXPECT_EQ(child.Wait().status, 0);
}

TEST_F(Tool, ShowsProgressOnlyOnATerminal) {
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0) << "no pseudo-terminal";
    CompressSlowly(directory_.string(), terminal.slave);
    const std::string shown = terminal.Drain();
    EXPECT_NE(shown.find("\rqarn: compressing "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MiB"), std::string::npos) << shown;
    // The last four characters are a carriage return and the three of the escape sequence that
    // erases to the end of the line.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "the line is not erased at the end";

    Pipe errors;
    CompressSlowly(directory_.string(), errors.write);
    // While this process holds a write end, ReadAll would never see the end of the pipe.
    errors.CloseWrite();
    EXPECT_EQ(ReadAll(errors.read), "");
    EXPECT_EQ(Read("out"), AsString(compress(Sample())));
}

// Text-like bytes that do not repeat on any scale the table could exploit.
class TextStream {
public:
    // The state moves on once per byte, whatever the length asked for, so two instances agree even
    // if one is read in pieces of 65536 and the other in pieces of 100. A letter comes from the
    // bits above the lowest eight, modulo 20, and a space appears when the lowest three bits are
    // zero.
    void Fill(char* buffer, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            buffer[i] = (state_ & 7) == 0 ? ' ' : char('a' + (state_ >> 8) % 20);
        }
    }

private:
    // Any start but zero works, since zero would never change. Feeder and reader depend on
    // starting from the same value.
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

struct PipelineRun {
    ProcessEnd compress;
    ProcessEnd decompress;
    // True only if every byte received matched and the number of bytes was the length asked for.
    bool sameBytes;
};

// input generator | qarn compress | qarn decompress | comparison with the generator
PipelineRun CompressAndDecompress(std::uint64_t length, const std::string& directory) {
    Pipe plain, packed, unpacked;
    ChildProcess compressor({QARN_TOOL, "compress"}, directory, plain.read, packed.write, -1);
    ChildProcess decompressor({QARN_TOOL, "decompress"}, directory, packed.read, unpacked.write, -1);
    // These four ends now belong to the children. Open copies of the write ends here would keep
    // the decompressor and the reading loop waiting forever, and open read ends would let the
    // feeder block on a child that has died.
    plain.CloseRead();
    packed.CloseRead();
    packed.CloseWrite();
    unpacked.CloseWrite();

    // Feeding and reading must overlap: with both in one thread, the full pipes would stop the
    // children, and then this process too.
    std::thread feeder([&] {
        TextStream text;
        std::vector<char> buffer(1 << 16);
        for (std::uint64_t left = length; left > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
            text.Fill(buffer.data(), n);
            // A failed write stops the feeding but still reaches the close below, so the
            // compressor sees the end of its input.
            if (!WriteAll(plain.write, buffer.data(), n)) break;
            left -= n;
        }
        plain.CloseWrite();
    });
    TextStream expected;
    std::vector<char> got(1 << 16), want(1 << 16);
    std::uint64_t seen = 0;
    bool same = true;
    // Both the end of the data (0) and a read error (-1) leave the loop; after an error the byte
    // count falls short and the result is false.
    for (ssize_t n; (n = read(unpacked.read, got.data(), got.size())) > 0;) {
        expected.Fill(want.data(), std::size_t(n));
        same = same && std::equal(got.begin(), got.begin() + n, want.begin());
        seen += std::uint64_t(n);
    }
    // The feeder uses this function's variables by reference, and destroying a thread that has not
    // been joined would terminate the program.
    feeder.join();
    return {compressor.Wait(), decompressor.Wait(), same && seen == length};
}

TEST_F(Tool, MemoryDoesNotGrowWithTheInput) {
    // The small run sets the baseline, so the limit adapts to the memory that the program and its
    // libraries need on this system.
    const PipelineRun small = CompressAndDecompress(1 << 20, directory_.string());
    const PipelineRun large = CompressAndDecompress(std::uint64_t(256) << 20, directory_.string());
    for (const PipelineRun* run : {&small, &large}) {
        EXPECT_EQ(run->compress.status, 0);
        EXPECT_EQ(run->decompress.status, 0);
        EXPECT_TRUE(run->sameBytes);
    }
    // 256 times the input, 2000 times the buffers: the same peak, give or take a page table.
    EXPECT_LE(large.compress.peakResidentKiB, small.compress.peakResidentKiB + 1024);
    EXPECT_LE(large.decompress.peakResidentKiB, small.decompress.peakResidentKiB + 1024);
    // The peaks go into GoogleTest's report, where they can be followed even while the test
    // passes.
    RecordProperty("compress_peak_kib", std::to_string(large.compress.peakResidentKiB));
    RecordProperty("decompress_peak_kib", std::to_string(large.decompress.peakResidentKiB));
}

}  // namespace
}  // namespace qarn::test
