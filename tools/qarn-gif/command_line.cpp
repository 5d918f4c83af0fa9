// SPDX-License-Identifier: MIT
#include "command_line.h"

namespace qarn::gif_tool {

// Turns the argument words into an Options or an error. ParseCommandLine builds a Parser, whose
// private handlers are reached through the CommandLineScanner base: Operand takes the command word
// and the FILEs, while Flag, Output and Long take options. Since an option may come before the
// command word, the handlers only store its value and note it in used_; Check, which needs the
// whole line, judges the combination. kUsage is const at namespace scope and is visible to other
// sources only through the extern declaration in the header.
const char* const kUsage =
    "Usage: qarn-gif info [--json] FILE...\n"
    "       qarn-gif frames [-f] [-v] FILE -o DIR\n"
    "       qarn-gif recompress [-0...-9] [OPTION...] FILE -o OUT\n"
    "       qarn-gif recompress [-0...-9] [OPTION...] --in-place FILE...\n"
    "\n"
    "Lists, extracts and losslessly recompresses the frames of GIF files. A FILE\n"
    "of '-' is standard input.\n"
    "\n"
    "  info        the logical screen, then one line per frame: its position and\n"
    "              size, interlacing, colour table, LZW minimum code size, image\n"
    "              data, decoded bytes and their ratio; the extensions counted\n"
    "  frames      each frame's colour indices as DIR/NNNN.idx, one byte a pixel\n"
    "              in the order the file stores the rows, and DIR/frames.txt, each\n"
    "              frame's geometry\n"
    "  recompress  every frame's image data encoded again and every other byte\n"
    "              kept; each frame is decoded again and compared before OUT is\n"
    "              written, and a frame whose data would not get smaller keeps it\n"
    "\n"
    "      --json              info: one JSON object per FILE\n"
    "  -o OUT                  frames: the directory (made if missing);\n"
    "                          recompress: the output ('-' is standard output)\n"
    "      --in-place          recompress: replace each FILE, through a temporary\n"
    "                          file and a rename; an unchanged FILE is not written\n"
    "  -0 ... -9               recompress: the encoder's level, 0 to 9 (default 6);\n"
    "                          level 0 is today's stream\n"
    "      --keep-code-size    recompress: keep each frame's LZW minimum code size\n"
    "                          (by default, the smallest that holds its largest index)\n"
    "      --force-recompress  recompress: re-encode every frame, also where its data\n"
    "                          grows\n"
    "  -f, --force             overwrite existing outputs\n"
    "  -v, --verbose           frames, recompress: print what each FILE came to\n"
    "  -V, --version           print the version\n"
    "  -h, --help              print this help\n"
    "  --                      every argument after it is a FILE\n"
    "\n"
    "Exit status: 0 success, 1 I/O error, 2 usage error (including a refusal),\n"
    "3 invalid data: a FILE that is not a GIF, is cut or malformed, or has a frame\n"
    "that does not decode. With several FILEs, the highest status of them all.\n"
    "See qarn-gif(1) for more.\n";

namespace {

// The commands an option applies to.
struct Scope {
    // Initialised by position, as in {false, true, true} for an option of frames and recompress,
    // so reordering these fields changes the meaning of every such list below.
    bool info, frames, recompress;
};

// The base receives this class as a template argument and calls its handlers without virtual
// functions, so their names and signatures have to match what the base expects.
class Parser : public tool::CommandLineScanner<Parser, Options> {
public:
    using CommandLineScanner::CommandLineScanner;

private:
    // The handlers are private, so the base could not call them without this.
    friend CommandLineScanner;
    static constexpr const char* kOutputWithoutName = "-o needs a name";

    // The first operand has to be a command and every later one is a FILE, even one that spells a
    // command: "info info" lists a file named info. The ended-options marker changes nothing here.
    bool Operand(const std::string& word, bool /*optionsEnded*/) {
        if (commandGiven_) {
            options_.files.push_back(word);
            return true;
        }
        static constexpr struct {
            const char* name;
            Command command;
        } kCommands[] = {
            {"info", Command::info}, {"frames", Command::frames}, {"recompress", Command::recompress}};
        for (const auto& command : kCommands)
            if (word == command.name) {
                options_.command = command.command;
                commandGiven_ = true;
                return true;
            }
        return Fail("unknown command '" + word + "'; give info, frames or recompress");
    }

    // Notes an option to be checked against the command once it is known.
    void Used(const std::string& name, Scope scope) { used_.push_back({name, scope}); }

    // Returns false for a letter it does not know and leaves the report to the caller. Long also
    // calls it for the spelled-out forms, so both spellings share one effect.
    bool Flag(char letter) {
        switch (letter) {
            case 'f':
                options_.force = true;
                // The short name is noted even when --force was typed, so "info --force a.gif" is
                // refused with a message about '-f'.
                Used("-f", {false, true, true});
                return true;
            case 'v':
                options_.verbose = true;
                Used("-v", {false, true, true});
                return true;
            case 'V':
                // Neither -V nor -h is noted with Used, so the scope test in Check cannot object
                // to them beside any command.
                options_.request = Request::version;
                return true;
            case 'h':
                options_.request = Request::help;
                return true;
            default:
                if (letter < '0' || letter > '9') return false;
                // A later digit replaces an earlier one: -3 -7 leaves level 7, from '7' - '0'.
                options_.level = letter - '0';
                // The std::string is needed: "-" + letter on a bare literal would be pointer
                // arithmetic.
                Used(std::string("-") + letter, {false, false, true});
                return true;
        }
    }

    bool Output(const std::string& name) {
        Used("-o", {false, true, true});
        // An empty name stops here because WriteFrames calls back() on the directory, which is
        // undefined for an empty string.
        if (name.empty()) return Fail("empty name after -o");
        // The optional tells "not given" from "given", so a second -o is refused even when it
        // repeats the same name.
        if (options_.output) return Fail("-o is given twice");
        options_.output = name;
        return true;
    }

    // Names are compared whole, so abbreviations are not accepted. A switch that only sets a bool
    // needs just a row in kSwitches; giving it twice does no more than add a second note.
    bool Long(const std::string& argument) {
        static constexpr struct {
            const char* name;
            // A pointer to member lets one loop set whichever Options field the row names.
            bool Options::*flag;
            Scope scope;
        } kSwitches[] = {
            {"--json", &Options::json, {true, false, false}},
            {"--in-place", &Options::inPlace, {false, false, true}},
            {"--keep-code-size", &Options::keepCodeSize, {false, false, true}},
            {"--force-recompress", &Options::forceRecompress, {false, false, true}},
        };
        for (const auto& option : kSwitches)
            if (argument == option.name) {
                options_.*option.flag = true;
                Used(argument, option.scope);
                return true;
            }
        static constexpr struct {
            const char* name;
            char letter;
        } kFlags[] = {{"--force", 'f'}, {"--verbose", 'v'}, {"--version", 'V'}, {"--help", 'h'}};
        for (const auto& flag : kFlags)
            if (argument == flag.name) return Flag(flag.letter);
        // Reached only when no table matched. "--json=1" is cut before the '=' and gives "option
        // '--json' takes no value".
        if (argument.find('=') != std::string::npos)
            return Fail("option '" + argument.substr(0, argument.find('=')) + "' takes no value");
        return Fail("unknown option '" + argument + "'");
    }

    // The order matters: options_.command defaults to info, so it means nothing until
    // commandGiven_ is known, and the later messages use the command's name.
    bool Check() {
        if (!commandGiven_) return Fail("no command; give info, frames or recompress");
        static constexpr const char* kNames[] = {"info", "frames", "recompress"};
        // Indexed by the enumerator's value, so kNames has to keep the order of Command in the
        // header.
        const char* command = kNames[int(options_.command)];
        // The first misplaced option in typed order is reported: "-0 info a.gif" notes -0 for
        // recompress alone, then fails with "'-0' is not an option of info".
        for (const auto& [name, scope] : used_) {
            // Whatever is neither info nor frames is judged as recompress, so a new command needs
            // its own branch here.
            const bool applies = options_.command == Command::info     ? scope.info
                                 : options_.command == Command::frames ? scope.frames
                                                                       : scope.recompress;
            if (!applies) return Fail("'" + name + "' is not an option of " + command);
        }
        for (const std::string& file : options_.files)
            if (file.empty()) return Fail("empty file name");
        if (options_.files.empty()) return Fail(std::string(command) + " needs a FILE");
        const std::size_t inputs = options_.files.size();
        switch (options_.command) {
            case Command::info:
                break;
            case Command::frames:
                if (inputs > 1) return Fail("frames takes one FILE, not " + std::to_string(inputs));
                if (!options_.output)
                    return Fail("frames needs -o DIR, the directory to write the frames to");
                // Only the exact word '-' is refused; "./-" still names a directory.
                if (*options_.output == "-") return Fail("frames writes files into a directory, not to '-'");
                break;
            case Command::recompress:
                // With the next test, this leaves exactly one of -o and --in-place set for
                // recompress.
                if (options_.inPlace && options_.output)
                    return Fail("-o and --in-place both name the output; give one");
                if (!options_.inPlace && !options_.output)
                    return Fail("recompress needs -o OUT, or --in-place to replace each FILE");
                if (options_.output && inputs > 1)
                    return Fail("-o names one output, but " + std::to_string(inputs) +
                                " FILEs were given; use --in-place to recompress several");
                for (const std::string& file : options_.files)
                    if (options_.inPlace && file == "-")
                        return Fail("--in-place cannot replace standard input; give -o OUT");
                break;
        }
        return true;
    }

    // Needed beside options_.command, whose default of info looks the same as a typed info.
    bool commandGiven_ = false;
    // Kept in typed order, repeats included, for Check to walk once the command is known.
    std::vector<std::pair<std::string, Scope>> used_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).Parse();
}

}  // namespace qarn::gif_tool
