// SPDX-License-Identifier: MIT
// The qarn tool on Windows: outputs that keep the input's read-only attribute
// and modification time, -f over a read-only output, and Ctrl-C that leaves no
// partial output behind.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tool_fixture.h"

namespace qarn::test {
namespace {

TEST_F(Tool, OutputKeepsTheInputsReadOnlyAttributeAndModificationTime) {
    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        Write("in", Sample());
        fs::last_write_time(Path("in"), past);
        const fs::file_time_type kept = fs::last_write_time(Path("in"));  // as finely as the system keeps it
        if (readOnly)
            fs::permissions(Path("in"),
                            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"in"}, {"-d", "-o", "back", "in.lzw"}}) {
            const Finished run = Qarn(arguments);
            ASSERT_EQ(run.end.status, 0) << run.error;
        }
        for (const char* output : {"in.lzw", "back"}) {
            EXPECT_EQ(fs::last_write_time(Path(output)), kept) << output;
            const bool writable =
                (fs::status(Path(output)).permissions() & fs::perms::owner_write) != fs::perms::none;
            EXPECT_EQ(writable, !readOnly) << output;
        }
        EXPECT_EQ(Read("back"), Sample());
        for (const char* name : {"in", "in.lzw", "back"}) {
            fs::permissions(Path(name), fs::perms::owner_write, fs::perm_options::add);
            fs::remove(Path(name));
        }
    }
}

TEST_F(Tool, ForceReplacesAReadOnlyOutput) {
    Write("in", Sample());
    Write("in.lzw", "an older output");
    fs::permissions(Path("in.lzw"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(Qarn({"in"}).end.status, 2);
    const Finished forced = Qarn({"-f", "in"});
    EXPECT_EQ(forced.end.status, 0) << forced.error;
    EXPECT_EQ(Read("in.lzw"), Compressed(Sample()));
}

// NUL is a device: not read by name, whatever the options.
TEST_F(Tool, ADeviceOperandIsRefused) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"NUL"}, {"--rm", "-f", "NUL"}, {"-c", "NUL"}, {"-t", "NUL"}}) {
        SCOPED_TRACE(arguments.back());
        const Finished run = Qarn(arguments);
        EXPECT_EQ(run.end.status, 2);
        EXPECT_NE(run.error.find("is not a regular file"), std::string::npos) << run.error;
    }
    EXPECT_TRUE(Names().empty());
}

TEST_F(Tool, CtrlCLeavesNoOutput) {
    // Ctrl-C goes to every process of a console: a console of its own for this
    // test, which the tool inherits and this process then ignores.
    // (Under wine the console starts a desktop process, which inherits this
    // test's output and holds it open for some 20 s after the test.)
    FreeConsole();
    if (!AllocConsole()) GTEST_SKIP() << "no console: error " << GetLastError();
    Pipe input;
    ChildProcess child({ToolPath(), "-o", "out"}, Directory(), input.read, -1, -1);
    input.CloseRead();
    ASSERT_TRUE(WriteAll(input.write, Sample().data(), Sample().size()));
    // The run is under way, its input still open: the temporary file exists.
    ASSERT_TRUE(AppearsWithin(directory_, ".", std::chrono::seconds(20)));
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    const ProcessEnd end = child.Wait();
    SetConsoleCtrlHandler(nullptr, FALSE);
    FreeConsole();  // the console would otherwise outlive the test, and hold its output pipe
    ASSERT_TRUE(sent) << GetLastError();
    EXPECT_EQ(DWORD(end.status), DWORD(STATUS_CONTROL_C_EXIT));
    EXPECT_TRUE(Names().empty()) << *Names().begin();
}

}  // namespace
}  // namespace qarn::test
