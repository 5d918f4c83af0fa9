// SPDX-License-Identifier: MIT
// The qarn tool on POSIX systems: outputs that keep the input's permission
// bits and modification time, signals that leave no partial output, and what
// it does on a terminal.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tool_fixture.h"

namespace qarn::test {
namespace {

// Starts the tool as a child process in the fixture's temporary directory and checks what a POSIX
// system shows of it: exit status or ending signal, mode bits and times from stat, names left
// behind, and bytes arriving on a pseudo-terminal. Tests prepare files with Write, then run the
// tool through Qarn, or through ChildProcess where a certain descriptor must be one of its
// standard streams. Expected streams come from Compressed, which calls the library in this
// process. The umask belongs to the whole process and is inherited, so an Umask object has to
// exist before the run it is meant for.
struct Attributes {
    mode_t permissions;
    struct timespec modified;
};

// A failed stat is recorded but does not stop the caller, which then compares against the zeroed
// status.
Attributes AttributesOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    // The mask drops the file type and keeps the set-id and sticky bits: 0100640 becomes 0640.
    return {mode_t(status.st_mode & 07777), status.st_mtim};
}

// The umask of this process, and so of the tool it starts, for one scope.
class Umask {
public:
    // umask() sets the new mask and returns the old one in a single call.
    explicit Umask(mode_t mask) : previous_(umask(mask)) {}
    // Runs on an early return from a failed ASSERT too, so the mask does not reach later tests.
    ~Umask() { umask(previous_); }

private:
    mode_t previous_;
};

TEST_F(Tool, OutputKeepsTheInputsPermissionsAndModificationTime) {
    // The second time lies before 1970. Regression: its nanoseconds came out negative, and the run failed.
    for (const struct timespec past : {timespec{1234567890, 123456789}, timespec{-31536000, 250000000}}) {
        for (const mode_t permissions : {0600, 0640, 0755, 0444}) {
            // The masks err in both directions: under 077 a plainly created file lacks bits that
            // 0755 has, under 0 it may have more than 0600.
            for (const mode_t mask : {022, 077, 0}) {
                SCOPED_TRACE(testing::Message() << "input " << std::oct << permissions << ", umask " << mask
                                                << std::dec << ", time " << past.tv_sec);
                const Umask scope(mask);
                Write("in", Sample());
                // chmod ignores the umask, so the input gets exactly these bits. It follows Write
                // because 0444 would keep an ordinary user from writing the file.
                ASSERT_EQ(chmod(Path("in").c_str(), permissions), 0);
                const struct timespec times[2] = {past, past};
                // Set after Write, which would move the modification time to now.
                ASSERT_EQ(utimensat(AT_FDCWD, Path("in").c_str(), times, 0), 0);

                // The second run reads what the first wrote, so the attributes of "back" have
                // passed through in.lzw.
                for (const std::vector<std::string>& arguments :
                     {std::vector<std::string>{"in"}, {"-d", "-o", "back", "in.lzw"}}) {
                    const Finished run = Qarn(arguments);
                    ASSERT_EQ(run.end.status, 0) << run.error;
                }
                for (const char* output : {"in.lzw", "back"}) {
                    const Attributes kept = AttributesOf(Path(output));
                    EXPECT_EQ(kept.permissions, permissions) << output;
                    EXPECT_EQ(kept.modified.tv_sec, past.tv_sec) << output;
                    // Nanoseconds count forward from tv_sec even before 1970: {-31536000,
                    // 250000000} is the moment -31535999.75.
                    EXPECT_EQ(kept.modified.tv_nsec, past.tv_nsec) << output;
                }
                EXPECT_EQ(Read("back"), Sample());
                // The next round needs the names free: a 0444 input could not be rewritten, and
                // neither run has -f to replace an output.
                fs::remove(Path("in"));
                fs::remove(Path("in.lzw"));
                fs::remove(Path("back"));
            }
        }
    }
}

TEST_F(Tool, OutputOfStandardInputIsANewFile) {
    const Umask scope(027);
    const Finished run = Qarn({"-o", "out"}, Sample());
    ASSERT_EQ(run.end.status, 0) << run.error;
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(AttributesOf(Path("out")).permissions, mode_t(0640));
    EXPECT_EQ(Read("out"), Compressed(Sample()));
}

// Regression: `qarn -o out < FILE` gave out FILE's permission bits and
// modification time, which the manual keeps for outputs of a named FILE.
TEST_F(Tool, OutputOfARedirectedFileIsANewFile) {
    const Umask scope(027);
    Write("in", Sample());
    // 0604 differs from the expected 0640 in both the group and the other bits, so permissions
    // taken from the input would show.
    ASSERT_EQ(chmod(Path("in").c_str(), 0604), 0);
    const struct timespec past[2] = {{1234567890, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("in").c_str(), past, 0), 0);
    Write("in.lzw", Compressed(Sample()));
    ASSERT_EQ(utimensat(AT_FDCWD, Path("in.lzw").c_str(), past, 0), 0);
    for (const auto& [from, arguments] : std::map<std::string, std::vector<std::string>>{
             {"in", {"-o", "packed"}}, {"in.lzw", {"-d", "-o", "unpacked"}}}) {
        SCOPED_TRACE(from);
        const int input = open(Path(from).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(input, 0);
        std::vector<std::string> command = arguments;
        // ChildProcess takes the whole command, program first; Qarn() would feed a string instead
        // of this open file.
        command.insert(command.begin(), ToolPath());
        ChildProcess child(command, directory_.string(), input, -1, -1);
        close(input);
        ASSERT_EQ(child.Wait().status, 0);
        const Attributes made = AttributesOf(Path(arguments.back()));
        EXPECT_EQ(made.permissions, mode_t(0640));
        // A new file has the current time, which is not known exactly, so an hour past the input's
        // old time is enough.
        EXPECT_GT(made.modified.tv_sec, past[1].tv_sec + 3600) << "the input's time";
    }
    EXPECT_EQ(Read("packed"), Compressed(Sample()));
    EXPECT_EQ(Read("unpacked"), Sample());
}

// Regression: outputs named with 243 to 255 bytes failed with "File name too
// long", as the temporary file beside them took the name and 17 bytes more.
TEST_F(Tool, OutputNamesAsLongAsTheFileSystemTakes) {
    // The suffix .lzw adds 4 bytes to the stem's 251, which makes 255, the usual limit for one
    // name.
    const std::string stem(251, 's'), longest(255, 'n');
    Write(stem, Sample());
    // The runs build on each other: the second needs -f because the stem still exists, and the
    // last two read the 255-byte file the third wrote.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{stem},
                                                      {"-d", "-f", stem + ".lzw"},
                                                      {"-o", longest, stem},
                                                      {"-d", "-o", std::string(254, 'd'), longest},
                                                      {"--gif", "-o", std::string(253, 'g'), longest}}) {
        SCOPED_TRACE(arguments.size() < 3 ? arguments.back().size() : arguments[arguments.size() - 2].size());
        const Finished run = Qarn(arguments);
        EXPECT_EQ(run.end.status, 0) << run.error;
    }
    EXPECT_EQ(Read(stem + ".lzw"), Compressed(Sample()));
    EXPECT_EQ(Read(stem), Sample());
    EXPECT_EQ(Read(longest), Compressed(Sample()));
    EXPECT_EQ(Read(std::string(254, 'd')), Sample());
    // The exact set also shows that no temporary file stayed behind.
    EXPECT_EQ(Names(), (std::set<std::string>{stem, stem + ".lzw", longest, std::string(254, 'd'),
                                              std::string(253, 'g')}));
}

TEST_F(Tool, StandardOutputAppendedToTheInputIsRefused) {
    Write("a", "to be read once");
    // With O_APPEND each write would land at the end of the file being read, so the input would
    // grow as it is consumed.
    const int appended = open(Path("a").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    ChildProcess child({ToolPath(), "-c", "a"}, directory_.string(), -1, appended, -1);
    close(appended);
    EXPECT_EQ(child.Wait().status, 2);
    EXPECT_EQ(Read("a"), "to be read once");
}

TEST_F(Tool, InterruptedRunLeavesNoOutput) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Pipe input;
        ChildProcess child({ToolPath(), "-o", "out"}, directory_.string(), input.read, -1, -1);
        // With this copy open, writing to a child that has already ended could block on a full
        // pipe instead of failing.
        input.CloseRead();
        ASSERT_TRUE(WriteAll(input.write, Sample().data(), Sample().size()));
        // The run is under way, its input still open: the temporary file exists.
        ASSERT_TRUE(AppearsWithin(directory_, ".", std::chrono::seconds(20)));
        kill(child.Pid(), signalNumber);
        const ProcessEnd end = child.Wait();
        // The tool has to end by the signal itself, not by an exit status of its own.
        EXPECT_EQ(end.signal, signalNumber);
        EXPECT_TRUE(Names().empty()) << *Names().begin();
    }
}

// A pseudo-terminal: the slave side is what the tool sees.
struct Terminal {
    // A failure at any step leaves slave at -1, which the tests check before use. The slave can be
    // opened only after grantpt and unlockpt, and O_NOCTTY keeps it from becoming the controlling
    // terminal of the tests.
    Terminal() {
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
        // The slave stays open here, so a blocking read of an empty master would wait forever; now
        // it fails and ends the loop. Each call returns what came since the last, so call it after
        // the child has ended.
        fcntl(master, F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(got));
        return text;
    }
    int master = -1;
    int slave = -1;
};

struct TerminalRun {
    int status;
    std::string error;
};

TerminalRun RunOnTerminal(std::vector<std::string> arguments, const std::string& directory, int input,
                          int output) {
    arguments.insert(arguments.begin(), ToolPath());
    Pipe errors;
    ChildProcess child(arguments, directory, input, output, errors.write);
    // ReadAll meets the end only when no write end is open, this one included.
    errors.CloseWrite();
    // Read before Wait, or a child with more messages than the pipe holds would never finish.
    const std::string error = ReadAll(errors.read);
    return {child.Wait().status, error};
}

TEST_F(Tool, CompressedDataNeitherGoesToNorComesFromATerminalUnlessForced) {
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0) << "no pseudo-terminal";
    // It has no line ends, which a terminal would normally turn into CR LF, so the decoded text
    // can be searched for unchanged.
    const std::string shortText = "TOBEORNOTTOBEORTOBEORNOT";
    Write("in", shortText);
    Write("in.lzw", Compressed(shortText));
    const std::string directory = directory_.string();

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-c", "in"}, {}, {"compress", "-"}}) {
        const TerminalRun refused = RunOnTerminal(arguments, directory, -1, terminal.slave);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(
            refused.error.find("refusing to write compressed data to a terminal; give a FILE, -o OUT, or "
                               "redirect standard output"),
            std::string::npos)
            << refused.error;
        EXPECT_EQ(terminal.Drain(), "");
    }
    // Nobody types on this terminal, so a run that did read from it would hang.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-d"}, {"-t", "-"}}) {
        const TerminalRun refused = RunOnTerminal(arguments, directory, terminal.slave, -1);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(
            refused.error.find("refusing to read compressed data from a terminal; give a FILE, or redirect "
                               "standard input"),
            std::string::npos)
            << refused.error;
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"in", "in.lzw"}));

    EXPECT_EQ(RunOnTerminal({"-cf", "in"}, directory, -1, terminal.slave).status, 0);
    // This also empties the terminal, so the search below sees the output of the next run alone.
    EXPECT_NE(terminal.Drain(), "");
    // Decompressed text needs no -f to reach a terminal.
    EXPECT_EQ(RunOnTerminal({"-dc", "in.lzw"}, directory, -1, terminal.slave).status, 0);
    EXPECT_NE(terminal.Drain().find(shortText), std::string::npos);
}

// Feeds the input in two parts with a pause between them, so the run lasts
// longer than the quiet first second.
void CompressSlowly(const std::string& directory, int errorOutput, const char* option = "-f") {
    Pipe input;
    // -fo already forces, so the default option changes nothing and merely fills the place that -q
    // takes. Forcing is needed because repeated calls write the same "out".
    ChildProcess child({ToolPath(), option, "-fo", "out"}, directory, input.read, -1, errorOutput);
    input.CloseRead();
    const std::string& sample = Sample();
    WriteAll(input.write, sample.data(), sample.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    // The second part takes the odd byte: a size of 5 splits into 2 and 3.
    WriteAll(input.write, sample.data() + sample.size() / 2, sample.size() - sample.size() / 2);
    // Without this the tool would go on waiting for input, and Wait below for the tool.
    input.CloseWrite();
    EXPECT_EQ(child.Wait().status, 0);
}

TEST_F(Tool, ShowsProgressOnlyOnATerminal) {
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0) << "no pseudo-terminal";
    CompressSlowly(directory_.string(), terminal.slave);
    const std::string shown = terminal.Drain();
    EXPECT_NE(shown.find("\rqarn: compressing standard input: "), std::string::npos) << shown;
    // Decimal units throughout, as the throughput has them.
    EXPECT_NE(shown.find(" MB -> "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB/s"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("MiB"), std::string::npos) << shown;
    // The last four bytes are a carriage return and the three-byte sequence that erases to the end
    // of the line.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "the line is not erased at the end";

    CompressSlowly(directory_.string(), terminal.slave, "-q");
    // The Drain above took the first run's progress, so anything found here would come from the -q
    // run.
    EXPECT_EQ(terminal.Drain(), "") << "-q shows no progress";

    Pipe errors;
    CompressSlowly(directory_.string(), errors.write);
    errors.CloseWrite();
    EXPECT_EQ(ReadAll(errors.read), "");
    // Input that arrives in two parts gives the same stream as one call to the library.
    EXPECT_EQ(Read("out"), Compressed(Sample()));
}

}  // namespace
}  // namespace qarn::test
