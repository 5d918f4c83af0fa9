// SPDX-License-Identifier: MIT
// Which operands the qarn tool takes on POSIX systems, and what --rm removes:
// a device, a FIFO or a socket is refused whatever the options, a symbolic
// link without -f, and under --rm a file with other hard links without -f;
// --rm removes only the regular file that was read.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tool_fixture.h"

namespace qarn::test {
namespace {

struct Bounded {
    bool ended;  // false: still running at the deadline, and killed
    int status;
    std::string error;
};

// Runs the tool, and kills it if it has not ended within 20 seconds: a run
// that waits on a FIFO or reads /dev/zero would never end by itself.
Bounded RunBounded(std::vector<std::string> arguments, const std::string& directory) {
    arguments.insert(arguments.begin(), ToolPath());
    Pipe errors;
    ChildProcess child(arguments, directory, -1, -1, errors.write);
    errors.CloseWrite();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        ended = waitid(P_PID, id_t(child.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) kill(child.Pid(), SIGKILL);
    const ProcessEnd end = child.Wait();
    return {ended, end.status, ReadAll(errors.read)};
}

bool Exists(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

const std::vector<std::vector<std::string>> kEveryMode = {
    {}, {"-f"}, {"--rm"}, {"-f", "--rm"}, {"-c"}, {"-cf"}, {"-d", "-c"}, {"-d", "-o", "out"}, {"-t"}};

// Regression: `qarn --rm n` on a character device compressed it to n.lzw and
// removed n (as root, `qarn --rm /dev/null` removed /dev/null); a FIFO made
// the tool wait for a writer, and /dev/zero never ended.
TEST_F(Tool, NonRegularOperandsAreRefusedWhateverTheOptions) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> operands = {"fifo", "socket", "/dev/zero"};
    // Only root makes device nodes: the null device, under a name of this directory.
    const bool root = mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (root) operands.push_back("null");

    for (const std::string& operand : operands) {
        for (const std::vector<std::string>& mode : kEveryMode) {
            std::vector<std::string> arguments = mode;
            arguments.push_back(operand);
            SCOPED_TRACE(testing::PrintToString(arguments));
            const Bounded run = RunBounded(arguments, Directory());
            ASSERT_TRUE(run.ended) << "still running after 20 s";
            EXPECT_EQ(run.status, 2) << run.error;
            EXPECT_NE(run.error.find("is not a regular file"), std::string::npos) << run.error;
        }
        EXPECT_TRUE(operand[0] == '/' || Exists(Path(operand))) << operand << " was removed";
    }
    close(listening);
    std::set<std::string> expected = {"fifo", "socket"};
    if (root) expected.insert("null");
    EXPECT_EQ(Names(), expected);
    // A device's bytes can still come through standard input.
    const int device = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    Pipe output;
    ChildProcess fromDevice({ToolPath(), "-c"}, Directory(), device, output.write, -1);
    close(device);
    output.CloseWrite();
    EXPECT_EQ(ReadAll(output.read), Compressed(""));
    EXPECT_EQ(fromDevice.Wait().status, 0);
    if (!root) GTEST_SKIP() << "device nodes need root; FIFOs, sockets and /dev/zero were tested";
}

// Regression: a symbolic link was read through and, with --rm, removed.
TEST_F(Tool, ASymbolicLinkIsRefusedWithoutForce) {
    Write("target", "the file behind the link");
    ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"link"}, {"--rm", "link"}, {"-o", "out", "link"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Finished refused = Qarn(arguments);
        EXPECT_EQ(refused.end.status, 2);
        EXPECT_NE(refused.error.find("'link' is a symbolic link; -f follows it"), std::string::npos)
            << refused.error;
        EXPECT_EQ(Names(), (std::set<std::string>{"target", "link"}));
    }
    // Standard output and -t name nothing after the link and remove nothing, as gzip -c does.
    EXPECT_EQ(Qarn({"-c", "link"}).output, Compressed("the file behind the link"));

    const Finished followed = Qarn({"-f", "link"});
    EXPECT_EQ(followed.end.status, 0) << followed.error;
    EXPECT_EQ(Read("link.lzw"), Compressed("the file behind the link"));
    Write("link.lzw", "");
    // --rm removes only the regular file it read: the link is not that file, and stays.
    const Finished kept = Qarn({"-f", "--rm", "link"});
    EXPECT_EQ(kept.end.status, 2);
    EXPECT_NE(kept.error.find("'link' is a symbolic link, not the file that was read; it is kept"),
              std::string::npos)
        << kept.error;
    EXPECT_EQ(Read("link.lzw"), Compressed("the file behind the link"));
    EXPECT_EQ(Names(), (std::set<std::string>{"target", "link", "link.lzw"}));
}

// Regression: --rm removed one name of a file that had others.
TEST_F(Tool, RemovingAFileWithOtherLinksNeedsForce) {
    Write("a", "a file of two names");
    ASSERT_EQ(link(Path("a").c_str(), Path("b").c_str()), 0);
    const Finished refused = Qarn({"--rm", "a"});
    EXPECT_EQ(refused.end.status, 2);
    EXPECT_NE(refused.error.find("'a' has 1 other link; --rm would remove only this name (-f removes it)"),
              std::string::npos)
        << refused.error;
    EXPECT_EQ(Names(), (std::set<std::string>{"a", "b"}));

    // Kept, it may have any number of names.
    EXPECT_EQ(Qarn({"a"}).end.status, 0);
    fs::remove(Path("a.lzw"));
    const Finished forced = Qarn({"-f", "--rm", "a"});
    EXPECT_EQ(forced.end.status, 0) << forced.error;
    EXPECT_EQ(Names(), (std::set<std::string>{"a.lzw", "b"}));
    EXPECT_EQ(Read("b"), "a file of two names");
}

TEST_F(Tool, RmKeepsAFileThatReplacedTheInputMeanwhile) {
    // Large enough that the run is still going when it is stopped.
    std::string input(std::size_t(64) << 20, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = char('a' + (i * 2654435761u >> 13) % 26);
    Write("in", input);
    ChildProcess child({ToolPath(), "--rm", "-o", "out", "in"}, Directory(), -1, -1, -1);
    ASSERT_TRUE(AppearsWithin(directory_, ".", std::chrono::seconds(20)));  // the output's temporary file
    kill(child.Pid(), SIGSTOP);
    siginfo_t info{};
    if (waitid(P_PID, id_t(child.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
        GTEST_SKIP() << "the run ended before it could be stopped";
    fs::rename(Path("in"), Path("read"));
    Write("in", "another file of the same name");
    kill(child.Pid(), SIGCONT);
    EXPECT_EQ(child.Wait().status, 2);
    EXPECT_EQ(Read("in"), "another file of the same name");
    EXPECT_EQ(Read("out"), Compressed(input));
    EXPECT_EQ(Names(), (std::set<std::string>{"in", "read", "out"}));
}

}  // namespace
}  // namespace qarn::test
