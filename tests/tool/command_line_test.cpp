// SPDX-License-Identifier: MIT
// The qarn tool's command line, case by case: which files it reads, which it
// writes and with what, what goes to standard output, its exit status and its
// message. Every case starts from the same directory and must change nothing
// but what it names.
#include "tool_fixture.h"

namespace qarn::test {
namespace {

// Runs the qarn tool once per table row in a directory filled with the same starting files, and
// compares its exit status, both output streams and the directory afterwards with what the row
// expects. A row lists only the files that change; the test applies those changes to a snapshot
// taken before the run, so a file that is not listed must come out as it went in. Three tables
// feed the one parameterized test: ordinary use, refusals and failures, and device files. Two
// separate tests at the end cover the summary of empty input and the help and version texts, where
// only the start of the output is fixed.
const std::string kA = "TOBEORNOTTOBEORTOBEORNOT";
const std::string kB = "the quick brown fox jumps over the lazy dog";
const std::string kC = "abracadabra abracadabra abracadabra";
const std::string kD = "mississippi";
const std::string kE = "an input whose output exists already";
// The first code, 511, is neither a root nor a code defined yet.
const std::string kCorrupt = "\xff\xff\xff\xff";
// Marks a removed file in a row's changes. The test compares contents with this text, so no row
// can expect a file that really holds it.
const std::string kGone = "<removed>";

// What every case starts from.
std::map<std::string, std::string> StartingFiles() {
    // "stream" holds the same bytes as "c.lzw", so that rows using either differ only in the name.
    // "e.lzw" is deliberately not what compressing "e" gives: if the tool overwrote it without
    // being told to, the comparison would show it.
    return {{"a", kA},
            {"b", kB},
            {"c.lzw", Compressed(kC)},
            {"d.lzw", Compressed(kD)},
            {"stream", Compressed(kC)},  // a stream without the suffix
            {"e", kE},
            {"e.lzw", "keep me"},
            {"corrupt.lzw", kCorrupt}};
}

// Rows fill the members by position, so their order here matters. Members left out at the end keep
// their defaults, which are expectations too: a row that stops after its changes demands that both
// standard output and standard error stay empty, and runs with empty standard input.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::map<std::string, std::string> changes;  // name -> its contents afterwards, or kGone
    std::string output = "";                     // all of standard output
    const char* message = "";                    // part of standard error; "" when it must be empty
    std::string input = "";                      // standard input
};
// GoogleTest finds this by argument-dependent lookup and prints a case by its name; without it, it
// would fall back to dumping the bytes of the struct.
void PrintTo(const CommandLineCase& example, std::ostream* out) { *out << example.name; }

// Tool already is a test fixture, as the TEST_F tests below use it directly, so only the parameter
// interface is added. testing::TestWithParam would bring in a second testing::Test base.
class CommandLine : public Tool, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, WritesWhatItNamesAndNothingElse) {
    const CommandLineCase& example = GetParam();
    for (const auto& [name, contents] : StartingFiles()) Write(name, contents);
    fs::create_directory(Path("directory"));
    // Taken from the disk after the directory is made, not from StartingFiles(), so that both
    // sides of the last comparison come from Contents() and treat the directory alike.
    std::map<std::string, std::string> expected = Contents();
    for (const auto& [name, contents] : example.changes) {
        if (contents == kGone) {
            expected.erase(name);
        } else {
            // Adds a new file or replaces the contents of one that is there, as for "e.lzw" when
            // -f overwrites it.
            expected[name] = contents;
        }
    }

    // The snapshot has to be complete before this line, since the run changes the directory it
    // describes.
    const Finished run = Qarn(example.arguments, example.input);
    EXPECT_EQ(run.end.status, example.status) << run.error;
    EXPECT_EQ(run.output, example.output);
    // An empty message is a demand for silence, not a check left out: any warning from a run that
    // should be quiet fails here.
    if (*example.message == '\0') {
        EXPECT_EQ(run.error, "");
    } else {
        EXPECT_NE(run.error.find(example.message), std::string::npos) << run.error;
        // rfind from position 0 can match only at the very start, so this asks that standard error
        // begin with the prefix. The message itself may stand anywhere, which lets a row with
        // several failing files name just one of them.
        EXPECT_EQ(run.error.rfind("qarn: ", 0), 0u) << run.error;
    }
    // The whole map is compared, so a partial output left by a failed run, or an input removed by
    // mistake, fails the case even though no row mentions it.
    EXPECT_EQ(Contents(), expected);
}

// In these tables status 1 goes with files that cannot be opened, created or written, 2 with
// requests the tool refuses, and 3 with contents that do not suit the code size. With several
// files the rest are still handled and the highest status wins: a missing file (1), a corrupt
// stream (3) and a good one (0) give 3, and the good one's output is written. The summary row
// follows from kA, whose 24 bytes become 21, and 21 / 24 is 87.50%. The row's name becomes part of
// the test's name, so it must be unique in its table and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Files, CommandLine,
    testing::Values(
        CommandLineCase{"CompressesEachFileBesideIt",
                        {"a", "b"},
                        0,
                        {{"a.lzw", Compressed(kA)}, {"b.lzw", Compressed(kB)}}},
        CommandLineCase{"CompressWordIsMinusZ", {"compress", "a"}, 0, {{"a.lzw", Compressed(kA)}}},
        CommandLineCase{"DecompressesEachFileBesideIt", {"-d", "c.lzw", "d.lzw"}, 0, {{"c", kC}, {"d", kD}}},
        CommandLineCase{"DecompressWordIsMinusD", {"decompress", "c.lzw"}, 0, {{"c", kC}}},
        CommandLineCase{"LaterOptionWins", {"-d", "-z", "a"}, 0, {{"a.lzw", Compressed(kA)}}},
        CommandLineCase{"WordAfterDashDashIsAName", {"--", "compress"}, 1, {}, "", "cannot open 'compress'"},
        CommandLineCase{"NameStartingWithDashAfterDashDash", {"--", "-a"}, 1, {}, "", "cannot open '-a'"},
        CommandLineCase{"OldTwoNameFormHintsAtMinusO",
                        {"compress", "a", "out"},
                        1,
                        {{"a.lzw", Compressed(kA)}},
                        "",
                        "(every name is an input; name the output with -o)"},
        CommandLineCase{"FailureOnOneLeavesTheOthersDone",
                        {"a", "missing", "b"},
                        1,
                        {{"a.lzw", Compressed(kA)}, {"b.lzw", Compressed(kB)}},
                        "",
                        "cannot open 'missing'"},
        CommandLineCase{"ExistingOutputIsKeptTheOthersDone",
                        {"e", "a"},
                        2,
                        {{"a.lzw", Compressed(kA)}},
                        "",
                        "'e.lzw' exists; use -f to overwrite it"},
        CommandLineCase{"ForceReplacesAnExistingOutput", {"-f", "e"}, 0, {{"e.lzw", Compressed(kE)}}},
        CommandLineCase{"StatusIsTheHighestOfAllFiles",
                        {"-d", "missing.lzw", "corrupt.lzw", "c.lzw"},
                        3,
                        {{"c", kC}},
                        "",
                        "'corrupt.lzw' is not a valid stream for --code-size 8"},
        CommandLineCase{"CompressingASuffixedFileIsRefused",
                        {"c.lzw"},
                        2,
                        {},
                        "",
                        "'c.lzw' already ends in .lzw; use -f to compress it again"},
        CommandLineCase{
            "ForceCompressesASuffixedFile", {"-f", "c.lzw"}, 0, {{"c.lzw.lzw", Compressed(Compressed(kC))}}},
        CommandLineCase{"DecompressingWithoutTheSuffixIsRefused",
                        {"-d", "stream", "c.lzw"},
                        2,
                        {{"c", kC}},
                        "",
                        "'stream' does not end in .lzw, so its output has no name; give -o OUT or -c"},
        CommandLineCase{"DecompressingTheBareSuffixIsRefused",
                        {"-d", "directory/.lzw"},
                        2,
                        {},
                        "",
                        "'directory/.lzw' has no name before .lzw"},

        CommandLineCase{"StandardInputWithoutNames", {}, 0, {}, Compressed(kA), "", kA},
        CommandLineCase{"DashIsStandardInput", {"-d", "-"}, 0, {}, kC, "", Compressed(kC)},
        CommandLineCase{"ToStandardOutput", {"-c", "a"}, 0, {}, Compressed(kA)},
        CommandLineCase{"CombinedShortOptions", {"-dcf", "stream"}, 0, {}, kC},
        CommandLineCase{"DecompressesSeveralToStandardOutput",
                        {"--stdout", "--decompress", "c.lzw", "d.lzw"},
                        0,
                        {},
                        kC + kD},
        CommandLineCase{"CompressingSeveralToStandardOutputIsRefused",
                        {"-c", "a", "b"},
                        2,
                        {},
                        "",
                        "-c cannot compress several FILEs"},
        CommandLineCase{"NamedOutput", {"-o", "out", "a"}, 0, {{"out", Compressed(kA)}}},
        CommandLineCase{"NamedOutputOfAStreamWithoutSuffix", {"-doout", "stream"}, 0, {{"out", kC}}},
        CommandLineCase{
            "NamedOutputAfterOtherLetters", {"-fo", "e.lzw", "e"}, 0, {{"e.lzw", Compressed(kE)}}},
        CommandLineCase{"NamedOutputDashIsStandardOutput", {"-o", "-", "a"}, 0, {}, Compressed(kA)},
        CommandLineCase{"NamedOutputForSeveralFilesIsRefused",
                        {"-o", "out", "a", "b"},
                        2,
                        {},
                        "",
                        "-o names one output, but 2 FILEs were given"},
        CommandLineCase{
            "NamedOutputAndStandardOutputAreRefused", {"-c", "-o", "out", "a"}, 2, {}, "", "give one"},

        CommandLineCase{"TestsWithoutWriting", {"-t", "c.lzw", "d.lzw", "stream"}, 0, {}},
        CommandLineCase{"TestFindsAnInvalidStream",
                        {"--test", "c.lzw", "corrupt.lzw"},
                        3,
                        {},
                        "",
                        "'corrupt.lzw' is not a valid stream"},
        CommandLineCase{
            "TestWithANamedOutputIsRefused", {"-t", "-o", "out", "c.lzw"}, 2, {}, "", "-t writes no output"},
        CommandLineCase{"RmRemovesEachInput",
                        {"--rm", "a", "b"},
                        0,
                        {{"a", kGone}, {"b", kGone}, {"a.lzw", Compressed(kA)}, {"b.lzw", Compressed(kB)}}},
        CommandLineCase{"RmAfterDecompressing", {"-d", "--rm", "c.lzw"}, 0, {{"c.lzw", kGone}, {"c", kC}}},
        CommandLineCase{"RmKeepsAnInputWrittenToStandardOutput", {"--rm", "-c", "a"}, 0, {}, Compressed(kA)},
        CommandLineCase{
            "RmKeepsAnInputWhoseRunFailed", {"-d", "--rm", "corrupt.lzw"}, 3, {}, "", "not a valid stream"},
        CommandLineCase{"KeepUndoesRm", {"--rm", "-k", "a"}, 0, {{"a.lzw", Compressed(kA)}}},
        CommandLineCase{"VerboseSummaryPerFile",
                        {"-v", "a"},
                        0,
                        {{"a.lzw", Compressed(kA)}},
                        "",
                        "qarn: a: compressed 24 -> 21 bytes (87.50% of the original)"},
        CommandLineCase{
            "QuietSaysNothing", {"-q", "--rm", "a"}, 0, {{"a", kGone}, {"a.lzw", Compressed(kA)}}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// No row here lists a change, so each also proves that the failure leaves every starting file
// intact and no output behind. That matters most for SameFile, where -f is given and writing the
// output would destroy the input. In the last row, code size 6 has room for bytes 0 to 63, and the
// first byte of "a" is 'T', which is 84.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CommandLine,
    testing::Values(
        CommandLineCase{"UnknownOption", {"--level", "9", "a"}, 2, {}, "", "unknown option '--level'"},
        CommandLineCase{"UnknownLetterInAGroup", {"-dx", "c.lzw"}, 2, {}, "", "unknown option '-x' in '-dx'"},
        CommandLineCase{"ValueForAFlag", {"--rm=yes", "a"}, 2, {}, "", "option '--rm' takes no value"},
        // Regression: it was said to take no value.
        CommandLineCase{"UnknownOptionWithAValue", {"--foo=1", "a"}, 2, {}, "", "unknown option '--foo'"},
        CommandLineCase{"CodeSizeOutOfRange", {"--code-size", "12", "a"}, 2, {}, "", "2 to 11"},
        CommandLineCase{"CodeSizeNotANumber", {"--code-size=8x", "a"}, 2, {}, "", "not '8x'"},
        CommandLineCase{"CodeSizeMissing", {"a", "--code-size"}, 2, {}, "", "needs a value"},
        CommandLineCase{"OutputNameMissing", {"a", "-o"}, 2, {}, "", "-o needs a file name"},
        CommandLineCase{"EmptyName", {"a", ""}, 2, {}, "", "empty file name"},
        CommandLineCase{"GifCodeSizeAboveEight",
                        {"--gif", "--code-size", "9", "a"},
                        2,
                        {},
                        "",
                        "--gif takes a code size from 2 to 8, not 9"},
        CommandLineCase{"SameFile", {"-f", "-o", "./a", "a"}, 2, {}, "", "both the input and the output"},
        CommandLineCase{"OutputIsADirectory", {"-o", "directory", "a"}, 2, {}, "", "is a directory"},
        CommandLineCase{"MissingInput", {"missing"}, 1, {}, "", "cannot open 'missing'"},
        CommandLineCase{"InputIsADirectory", {"directory"}, 2, {}, "", "'directory' is a directory"},
        CommandLineCase{
            "NoSuchOutputDirectory", {"-o", "nowhere/out", "a"}, 1, {}, "", "cannot create a file beside"},
        CommandLineCase{
            "CorruptStream", {"-d", "corrupt.lzw"}, 3, {}, "", "'corrupt.lzw' is not a valid stream"},
        CommandLineCase{"ByteTooLargeForTheCodeSize",
                        {"--code-size", "6", "a"},
                        3,
                        {},
                        "",
                        "'a' holds a byte too large for --code-size 6"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Writing to /dev/full fails with the error for a full disk, while /dev/null takes everything.
// Both exist before the run, yet neither row gives -f: a device is not refused as an existing
// output the way "e.lzw" is. The guard is there because Windows has no such paths.
INSTANTIATE_TEST_SUITE_P(
    Devices, CommandLine,
    testing::Values(
        CommandLineCase{"DeviceFull", {"-o", "/dev/full", "a"}, 1, {}, "", "No space left on device"},
        CommandLineCase{"DeviceWrittenInPlace", {"-o", "/dev/null", "a"}, 0, {}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });
#endif

// Regression: an empty input was "3 bytes (0.00% of the original)".
TEST_F(Tool, VerboseSummaryOfAnEmptyInputHasNoRatio) {
    // No name is given, so the tool reads standard input, which is empty here.
    const Finished packed = Qarn({"-v"});
    EXPECT_EQ(packed.end.status, 0);
    // Only the start is compared; what follows the comma is left open apart from the two searches
    // below.
    EXPECT_EQ(packed.error.rfind("qarn: standard input: compressed 0 -> 3 bytes, ", 0), 0u) << packed.error;
    const Finished unpacked = Qarn({"-dv"}, Compressed(""));
    EXPECT_EQ(unpacked.end.status, 0);
    EXPECT_EQ(unpacked.error.rfind("qarn: standard input: decompressed 3 -> 0 bytes, ", 0), 0u)
        << unpacked.error;
    // One of the two sizes is 0 in both runs, so neither a percentage nor a speed would mean
    // anything, and neither may be printed.
    for (const Finished* run : {&packed, &unpacked}) {
        EXPECT_EQ(run->error.find('%'), std::string::npos) << run->error;
        EXPECT_EQ(run->error.find("MB/s"), std::string::npos) << run->error;
    }
}

TEST_F(Tool, HelpAndVersionGoToStandardOutput) {
    // The version macro is joined to the literals at compile time, so the expected text follows
    // the header when the version changes.
    for (const auto& [argument, shown] :
         std::map<std::string, std::string>{{"-h", "Usage: qarn [OPTION...] [FILE...]\n"},
                                            {"--help", "Usage: qarn [OPTION...] [FILE...]\n"},
                                            {"-V", "qarn " QARN_VERSION_STRING "\n"},
                                            {"--version", "qarn " QARN_VERSION_STRING "\n"}}) {
        SCOPED_TRACE(argument);
        // They win over everything else on the line, which is not looked at.
        const Finished run = Qarn({"-d", argument, "missing"});
        // "missing" does not exist and would give status 1 if the tool tried to open it, so 0
        // shows that it stopped at the option, even with -d in front.
        EXPECT_EQ(run.end.status, 0);
        // A prefix check, since the help goes on after its usage line.
        EXPECT_EQ(run.output.rfind(shown, 0), 0u) << run.output;
        EXPECT_EQ(run.error, "");
    }
}

}  // namespace
}  // namespace qarn::test
