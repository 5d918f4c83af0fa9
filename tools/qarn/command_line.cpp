// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <charconv>

#include "gif_code_size.h"

namespace qarn::tool {

// Turns qarn's arguments into Options or a refusal, and holds the help text. Parser gives its base
// class CommandLineScanner the parts particular to qarn: Operand, Flag, Long and Output each
// record one argument in options_, and Check judges the combination. Conflicts are therefore found
// whatever order the options came in, while of two options that set the same field the later one
// wins. Nothing ties this text to the parser, so an option added to Flag or Long has to be
// described here as well.
const char* const kUsage =
    "Usage: qarn [OPTION...] [FILE...]\n"
    "\n"
    "Compresses each FILE to FILE.lzw, or with -d decompresses each FILE.lzw to\n"
    "FILE, with LZW in the code-stream layout of GIF image data. Without a FILE,\n"
    "or for '-', reads standard input and writes standard output. Inputs are kept.\n"
    "A FILE must be a regular file: give others (devices, FIFOs) on standard input.\n"
    "\n"
    "  -z, --compress     compress (the default)\n"
    "  -d, --decompress   decompress\n"
    "  -t, --test         decompress and discard the output: the exit status says\n"
    "                     whether each FILE is a valid stream\n"
    "  -c, --stdout       write to standard output\n"
    "  -o OUT             write to OUT (one FILE only)\n"
    "  -k, --keep         keep each input (the default)\n"
    "      --rm           remove each input once its output file is complete\n"
    "  -f, --force        overwrite an existing output; write compressed data to a\n"
    "                     terminal or read it from one; compress a FILE ending in .lzw;\n"
    "                     follow a FILE that is a symbolic link; with --rm, remove a\n"
    "                     FILE that has other hard links\n"
    "  -0 .. -9           compression level: 0 (the default) writes the stream qarn\n"
    "                     always wrote; higher levels choose where clear codes go for\n"
    "                     a smaller stream, decoded alike by every GIF decoder\n"
    "  -q, --quiet        show no progress line\n"
    "  -v, --verbose      print the sizes, the ratio and the throughput of each FILE\n"
    "      --code-size N  bits per input symbol, 2 to 11 (default 8); give the same\n"
    "                     value to compress and decompress. Below 8, every input\n"
    "                     byte must be below 2^N.\n"
    "      --gif          the compressed data is GIF image data: the code-size byte,\n"
    "                     sub-blocks of up to 255 bytes, the zero-length terminator.\n"
    "                     Code sizes 2 to 8; -d reads it from the data.\n"
    "  -V, --version      print the version\n"
    "  -h, --help         print this help\n"
    "  --                 every argument after it is a FILE\n"
    "\n"
    "'qarn compress ...' and 'qarn decompress ...' are 'qarn -z ...' and 'qarn -d ...'.\n"
    "\n"
    "An output file is written beside its name and renamed only when it is\n"
    "complete: a failed or interrupted run leaves none behind. It takes the\n"
    "input's permission bits and modification time (one of standard input gets a\n"
    "new file's).\n"
    "\n"
    "Exit status: 0 success, 1 I/O error, 2 usage error (including a refusal),\n"
    "3 invalid data. With several FILEs, the highest status of them all.\n"
    "See qarn(1) for more.\n";

namespace {

// from_chars takes no leading space or plus sign and reports an empty or overflowing number;
// comparing `stop` with `end` refuses trailing characters, as in "8x". `codeSize` can be changed
// even when the result is false ("12" stores 12), so use it only on true.
bool ParseCodeSize(const std::string& text, int& codeSize) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, codeSize);
    return failure == std::errc() && stop == end && codeSize >= 2 && codeSize <= 11;
}

// Passes itself to its base as a template argument, so the base can call these members without
// virtual functions; their names and signatures have to stay as the base expects.
class Parser : public CommandLineScanner<Parser, Options> {
public:
    using CommandLineScanner::CommandLineScanner;

private:
    // The members below are private, and this lets the base reach them.
    friend CommandLineScanner;
    static constexpr const char* kOutputWithoutName = "-o needs a file name";

    // "compress" and "decompress" are command words only before any FILE, before the end of
    // options, and once. In "qarn compress compress" the second is a file name, as it is in "qarn
    // -- compress".
    bool Operand(const std::string& name, bool optionsEnded) {
        if (!optionsEnded && options_.files.empty() && !options_.commandWord &&
            (name == "compress" || name == "decompress")) {
            options_.mode = name == "compress" ? Mode::compress : Mode::decompress;
            options_.commandWord = true;
            return true;
        }
        options_.files.push_back(name);
        return true;
    }

    // Also serves the long options that have a letter. An unknown letter returns false without
    // setting a message here, unlike Long.
    bool Flag(char letter) {
        switch (letter) {
            case 'z':
                options_.mode = Mode::compress;
                return true;
            case 'd':
                options_.mode = Mode::decompress;
                return true;
            case 't':
                options_.mode = Mode::test;
                return true;
            case 'c':
                options_.toStandardOutput = true;
                return true;
            case 'k':
                // Undoes an earlier --rm, just as a later --rm undoes this.
                options_.removeInputs = false;
                return true;
            case 'f':
                options_.force = true;
                return true;
            case 'q':
                options_.quiet = true;
                // Quiet and verbose clear each other, so both are never set from here and the
                // later one counts.
                options_.verbose = false;
                return true;
            case 'v':
                options_.verbose = true;
                options_.quiet = false;
                return true;
            case 'V':
                options_.request = Request::version;
                return true;
            case 'h':
                options_.request = Request::help;
                return true;
            default:
                // The digits are contiguous in C++, so '7' - '0' is 7 and the level stays within 0
                // to 9.
                if (letter < '0' || letter > '9') return false;
                options_.level = letter - '0';
                return true;
        }
    }

    // A second -o replaces the first. An empty name is accepted here and refused in Check.
    bool Output(const std::string& name) {
        options_.output = name;
        return true;
    }

    bool Long(const std::string& argument) {
        // Without an equals sign find returns npos, and substr then takes the whole argument as
        // the name.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        // Accepts "--code-size=9" and "--code-size 9". "--code-size=" yields an empty value, which
        // ParseCodeSize refuses.
        if (name == "--code-size") {
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (!TakeNext(value)) {
                return Fail("--code-size needs a value");
            }
            // Parsed into a local so that the option stays unset unless the value is valid; Check
            // relies on telling an unset size from a given one.
            int codeSize = 0;
            if (!ParseCodeSize(value, codeSize))
                return Fail("--code-size must be a number from 2 to 11, not '" + value + "'");
            options_.codeSize = codeSize;
            return true;
        }
        // The flags of a letter, and --rm and --gif, which have none.
        static constexpr struct {
            const char* name;
            char letter;
        } kFlags[] = {{"--compress", 'z'}, {"--decompress", 'd'}, {"--test", 't'},  {"--stdout", 'c'},
                      {"--keep", 'k'},     {"--force", 'f'},      {"--quiet", 'q'}, {"--verbose", 'v'},
                      {"--version", 'V'},  {"--help", 'h'},       {"--rm", '\0'},   {"--gif", '\0'}};
        // Names must match in full; abbreviations are not recognised.
        for (const auto& flag : kFlags) {
            if (name != flag.name) continue;
            // Refuses "--force=yes" and the like instead of ignoring the value.
            if (equals != std::string::npos) return Fail("option '" + name + "' takes no value");
            // Going through Flag gives the long form the same effect as its letter. The two
            // without a letter fall to the next line, which takes anything but --rm as --gif, so a
            // third such flag needs a case of its own.
            if (flag.letter != '\0') return Flag(flag.letter);
            (name == "--rm" ? options_.removeInputs : options_.gif) = true;
            return true;
        }
        return Fail("unknown option '" + name + "'");
    }

    // Adding the level to '0' gives one digit, which holds because Flag sets levels from 0 to 9.
    bool LevelWithoutCompression() {
        std::string message = "-";
        message += char('0' + options_.level);
        message += " is a compression level; -d and -t take none";
        return Fail(std::move(message));
    }

    // Stops at the first conflict, so the order of the tests decides which message a command line
    // with several gets.
    bool Check() {
        for (const std::string& file : options_.files)
            if (file.empty()) return Fail("empty file name");
        if (options_.output && options_.output->empty()) return Fail("empty file name after -o");
        if (options_.output && options_.toStandardOutput)
            return Fail("-c and -o both name the output; give one");
        // No FILE means standard input, which counts as one input, so -o is accepted without a
        // FILE.
        const std::size_t inputs = options_.files.empty() ? 1 : options_.files.size();
        if (options_.output && inputs > 1)
            return Fail("-o names one output, but " + std::to_string(inputs) +
                        " FILEs were given; leave out -o to name each output after its FILE");
        // Applies to compression only: decompressing several FILEs to standard output passes this
        // test.
        if (options_.mode == Mode::compress && options_.toStandardOutput && inputs > 1)
            return Fail("-c cannot compress several FILEs: qarn -d would read back only the first stream");
        if (options_.mode == Mode::test && options_.output) return Fail("-t writes no output; leave out -o");
        // Level 0 cannot be told from no level at all, so "-0 -d" is accepted while "-5 -d" is
        // refused.
        if (options_.level != 0 && options_.mode != Mode::compress) return LevelWithoutCompression();
        // ParseCodeSize lets 9 to 11 through, as they are valid without --gif. The test waits
        // until here because --gif may come after --code-size.
        if (options_.gif && options_.codeSize && *options_.codeSize > kGifLargestCodeSize)
            return Fail("--gif takes a code size from 2 to 8, not " + std::to_string(*options_.codeSize));
        return true;
    }
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).Parse();
}

}  // namespace qarn::tool
