// SPDX-License-Identifier: MIT
// qarn-gif, driven as a program on the files of independent encoders and on
// hostile ones: info says what giflib reads, frames writes the indices giflib
// reads, recompress keeps every byte but the image data and its files read in
// giflib and Pillow as their inputs do, never larger; a file that is cut,
// malformed or a bomb gets a clear message and leaves nothing behind.
#include <cctype>
#include <sstream>

#include "json_value.h"
#include "qarn_gif.hpp"
#include "testkit/bomb_stream.h"
#include "testkit/code_packing.h"
#include "testkit/gif_files.h"
#include "testkit/gif_writer.h"
#include "testkit/giflib_reader.h"
#include "testkit/pillow.h"
#include "tool_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace qarn::test {
namespace {

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The frames in the result hold offsets into `file`, so they may be used only with the bytes that
// were parsed, or with a copy of them.
gif::file Parsed(const Bytes& file) { return gif::read_file(file.data(), file.size()); }

// Every byte of the file but the frames' image data, with a mark where each frame's data stood.
Bytes AllButImageData(const Bytes& file) {
    Bytes rest;
    // Holds the end of the previous frame's data, so each pass copies what lies between two
    // frames' data. This needs the frames in file order.
    std::size_t at = 0;
    for (const gif::frame& frame : Parsed(file).frames) {
        rest.insert(rest.end(), file.begin() + std::ptrdiff_t(at),
                    file.begin() + std::ptrdiff_t(frame.image_data_offset));
        // The mark has the same length whatever the data's length was, so two files compare equal
        // when just their image data differs, while a frame lost or moved still shows. The
        // code-size byte belongs to the data and may change unseen here.
        rest.insert(rest.end(), {'<', 'd', 'a', 't', 'a', '>'});
        at = frame.image_data_end();
    }
    // Takes the trailer and whatever follows it too; for a file without frames this copies the
    // whole of it.
    rest.insert(rest.end(), file.begin() + std::ptrdiff_t(at), file.end());
    return rest;
}

// What giflib reads of a file, as one comparable text: geometry, palettes and indices of every frame.
std::string GiflibFrames(const Bytes& file) {
    const GiflibReading reading = ReadWithGiflib(file);
    std::ostringstream text;
    // The error comes first in the text, so a file that giflib refuses compares equal only to one
    // it refuses with the same error and the same frames before it.
    text << reading.error << "\n";
    for (const GiflibFrame& frame : reading.frames)
        text << frame.left << "," << frame.top << " " << frame.width << "x" << frame.height << " "
             << frame.interlaced << " " << ToHex(frame.palette) << " " << ToHex(frame.indices) << "\n";
    return text.str();
}

std::vector<JsonValue> JsonLines(const std::string& output) {
    std::vector<JsonValue> objects;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::string error;
        std::optional<JsonValue> value = ParseJson(line, error);
        // ASSERT_ macros cannot be used in a function that returns a value. A line that does not
        // parse is reported here and left out, so the caller's check on the number of objects
        // guards its indexing.
        EXPECT_TRUE(value) << error << " in: " << line;
        if (value) objects.push_back(std::move(*value));
    }
    return objects;
}

class GifTool : public Tool {
protected:
    // The fixture as a file in the test's directory, under its own name.
    std::string Copy(const fs::path& path) {
        // The command is given the bare name, which is therefore also what its messages and JSON
        // show for the file. Working on a copy keeps --in-place and the removals below away from
        // the fixture itself.
        const std::string name = Utf8(path.filename());
        Write(name, ReadFile(path));
        return name;
    }
    Bytes ReadBytesOf(const std::string& name) const { return AsBytes(Read(name)); }

    // Recompresses every file with `options` and holds each output against its input.
    void ExpectRecompressedAlike(const std::vector<fs::path>& gifs, const std::vector<std::string>& options,
                                 const std::string& python) {
        // An ASSERT_ that fails in here returns from this helper only; the calling test goes on
        // with its next statement. An empty list would otherwise pass without a comparison.
        ASSERT_FALSE(gifs.empty());
        std::size_t smaller = 0;
        for (const fs::path& path : gifs) {
            SCOPED_TRACE(Utf8(path.filename()));
            const std::string input = Copy(path);
            std::vector<std::string> arguments = {"recompress", input, "-o", "out.gif"};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const Finished run = QarnGif(arguments);
            ASSERT_EQ(run.end.status, 0) << run.error;
            EXPECT_EQ(run.error, "");
            const Bytes before = ReadBytesOf(input), after = ReadBytesOf("out.gif");
            // Equal size is allowed, since a file whose frames are already short is written out as
            // it was.
            EXPECT_LE(after.size(), before.size());
            // The comparison adds 0 or 1. The total is checked after the loop, because a
            // recompress that merely copied its input would pass the other size check for every
            // file.
            smaller += after.size() < before.size();
            EXPECT_TRUE(AllButImageData(after) == AllButImageData(before))
                << "a byte outside the image data changed";
            if (GiflibPresent()) {
                EXPECT_EQ(GiflibFrames(after), GiflibFrames(before));
            }
            // An empty `python` means that the caller wants no Pillow comparison or that none is
            // installed; the caller decides whether that is a failure or a skip.
            if (!python.empty()) {
                const Finished theirs = RunToEnd({python, QARN_PILLOW_FRAMES, Path(input).string()}, ".");
                const Finished ours = RunToEnd({python, QARN_PILLOW_FRAMES, Path("out.gif").string()}, ".");
                ASSERT_EQ(theirs.end.status, 0) << theirs.output << theirs.error;
                EXPECT_EQ(ours.output, theirs.output) << "Pillow reads the frames or palettes otherwise";
            }
            // Code sizes: the smallest that holds each frame's largest index, or each frame's own.
            const gif::file read = Parsed(before), written = Parsed(after);
            ASSERT_EQ(written.frames.size(), read.frames.size());
            for (std::size_t n = 0; n < read.frames.size(); ++n) {
                // Equal length is taken to mean that the frame was left alone. It then keeps its
                // own code size, which may be larger than needed, so the check below does not
                // apply to it.
                if (written.frames[n].image_data_length == read.frames[n].image_data_length) continue;
                Bytes indices;
                ASSERT_TRUE(gif::decode_frame(before.data(), before.size(), read.frames[n], indices));
                int bits = 2;
                // `bits` carries over from one index to the next and so ends at the width of the
                // largest. Index 3 leaves it at 2, index 4 raises it to 3 and index 255 to 8. It
                // starts at 2 because qarn's GIF code sizes begin there, even for an image of a
                // single colour.
                for (std::uint8_t index : indices)
                    while (index >> bits) ++bits;
                const bool keep =
                    std::find(options.begin(), options.end(), "--keep-code-size") != options.end();
                // With --keep-code-size a shortened frame must still carry the input's code size;
                // otherwise it must carry the computed minimum.
                EXPECT_EQ(written.frames[n].code_size, keep ? read.frames[n].code_size : bits)
                    << "frame " << n;
            }
            // Both files go before the next round: recompress refuses to replace an existing
            // out.gif without -f, so a leftover would fail the next file.
            fs::remove(Path(input));
            fs::remove(Path("out.gif"));
        }
        EXPECT_GT(smaller, 0u) << "no file got smaller";
    }
};

TEST_F(GifTool, InfoSaysWhatGiflibReads) {
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    for (const fs::path& path : GifFilesIn(QARN_GIF_FIXTURES)) {
        SCOPED_TRACE(Utf8(path.filename()));
        const std::string name = Copy(path);
        const Finished run = QarnGif({"info", "--json", name});
        ASSERT_EQ(run.end.status, 0) << run.error;
        const std::vector<JsonValue> objects = JsonLines(run.output);
        ASSERT_EQ(objects.size(), 1u);
        const JsonValue& info = objects[0];
        EXPECT_EQ(info["file"].text, name);
        EXPECT_TRUE(info["trailer"].boolean);
        // A file read in full has no "error" key at all, so a consumer can tell success from its
        // absence.
        EXPECT_FALSE(info.Has("error"));
        const GiflibReading giflib = ReadWithGiflib(ReadBytesOf(name));
        ASSERT_EQ(info["frames"].items.size(), giflib.frames.size());
        for (std::size_t n = 0; n < giflib.frames.size(); ++n) {
            const JsonValue& frame = info["frames"].items[n];
            const GiflibFrame& theirs = giflib.frames[n];
            // The table size counts entries while giflib's palette is in bytes, three to an entry,
            // hence the factor. The JSON values are doubles, and integers of this size compare
            // exactly in them. decoded_bytes is one byte per pixel.
            EXPECT_EQ((std::vector{frame["left"].number, frame["top"].number, frame["width"].number,
                                   frame["height"].number, frame["colour_table_size"].number * 3,
                                   frame["decoded_bytes"].number}),
                      (std::vector<double>{double(theirs.left), double(theirs.top), double(theirs.width),
                                           double(theirs.height), double(theirs.palette.size()),
                                           double(theirs.indices.size())}))
                << "frame " << n;
            EXPECT_EQ(frame["interlaced"].boolean, theirs.interlaced);
        }
        // The text says the same, a line a frame.
        const Finished text = QarnGif({"info", name});
        ASSERT_EQ(text.end.status, 0) << text.error;
        // Finding the text at position 0 means that the output starts with it; "GIF8" covers both
        // signatures, GIF87a and GIF89a.
        EXPECT_EQ(text.output.find(name + ": GIF8"), 0u) << text.output;
        // The line break and the two spaces before the number keep a count of 1 from being found
        // inside 11, and the semicolon tells "frame" from "frames".
        EXPECT_NE(text.output.find("\n  " + std::to_string(giflib.frames.size()) +
                                   (giflib.frames.size() == 1 ? " frame;" : " frames;")),
                  std::string::npos)
            << text.output;
        fs::remove(Path(name));
    }
    // ImageMagick's three frames came with a loop, a comment and a graphic control extension each.
    const Finished run =
        QarnGif({"info", "--json", Copy(fs::path(QARN_GIF_FIXTURES) / "imagemagick-3frames.gif")});
    const std::vector<JsonValue> objects = JsonLines(run.output);
    const JsonValue& extensions = objects.at(0)["extensions"];
    // The total is the sum of the kinds: 3 + 3 + 1 = 7. The loop is the one application extension.
    EXPECT_EQ((std::vector{extensions["total"].number, extensions["graphic_control"].number,
                           extensions["comment"].number, extensions["application"].number}),
              (std::vector{7.0, 3.0, 3.0, 1.0}));
    ASSERT_EQ(extensions["applications"].items.size(), 1u);
    EXPECT_EQ(extensions["applications"].items[0].text, "NETSCAPE2.0");
}

// A file with an extension of each kind and two frames, one with a local table.
Bytes SmallAnimation() {
    Bytes file;
    gif::append_header(file, 6, 4, GreyLevels(4));
    gif::append_loop(file);
    gif::append_comment(file, "small");
    gif::append_graphic_control(file, 10);
    // 6 x 4 pixels need 24 indices, here all 3, the highest that the global table of 4 has. The
    // empty table argument leaves the frame on that global table.
    gif::append_frame(file, {0, 0, 6, 4, false}, {}, gif::compress(Bytes(24, 3), code_size{2}));
    gif::append_graphic_control(file, 10);
    // The indices 9 to 4 go past the global table, so this frame brings 16 greys of its own and
    // needs code size 4. It is interlaced and set off from the corner, so both columns of the
    // listing show something other than their plain values.
    gif::append_frame(file, {2, 1, 3, 2, true}, GreyLevels(16),
                      gif::compress(Bytes{9, 8, 7, 6, 5, 4}, code_size{4}));
    gif::append_trailer(file);
    // Two bytes past the trailer, which the info tests expect to see counted and not taken for an
    // error.
    file.insert(file.end(), {'z', 'z'});
    return file;
}

TEST_F(GifTool, InfoShowsTheScreenEveryFrameAndTheExtensions) {
    Write("small.gif", AsString(SmallAnimation()));
    const Finished run = QarnGif({"info", "small.gif"});
    ASSERT_EQ(run.end.status, 0) << run.error;
    // The image data column counts the framing. Frame 1 has a clear code, six indices and an end
    // code of 5 bits each, 40 bits or 5 bytes; the code size, the sub-block length and the
    // terminator make it 8. The ratio is image data over decoded bytes: 8 / 6 is 133.33% and 7 /
    // 24 is 29.17%.
    EXPECT_EQ(
        run.output,
        "small.gif: GIF89a, screen 6x4, global colour table of 4, background 0\n"
        "  frame  position     size         interlaced  colour table  code size  image data    decoded    "
        "ratio\n"
        "      0  0,0          6x4          no          global 4              2           7         24   "
        "29.17%\n"
        "      1  2,1          3x2          yes         local 16              4           8          6  "
        "133.33%\n"
        "  2 frames; 4 extensions: 2 graphic control, 1 comment, 1 application (NETSCAPE2.0); 2 bytes after "
        "the trailer\n");
}

TEST_F(GifTool, InfoJsonIsOneValidObjectPerFileWhateverItsName) {
    // Pairs the name on disk with the name the parsed JSON must give back. They differ only where
    // the name is not valid UTF-8.
    std::vector<std::pair<std::string, std::string>> names = {{"plain.gif", "plain.gif"}};
#ifndef _WIN32
    // Quotes, backslashes, control characters and bytes that are not UTF-8 may all be in a name.
    names.push_back({"q\"uo\\te\n\t\x01\x7f.gif", "q\"uo\\te\n\t\x01\x7f.gif"});
    names.push_back({"caf\xc3\xa9 \xe2\x82\xac.gif", "caf\xc3\xa9 \xe2\x82\xac.gif"});
    // Each byte that cannot be part of valid UTF-8 turns into one U+FFFD: one for ff, one for c3,
    // which "(" does not continue, and three for ed a0 80, an encoded surrogate. The "(" itself
    // survives.
    names.push_back({"bad\xff\xc3(\xed\xa0\x80.gif",
                     "bad\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.gif"});
#endif
    std::vector<std::string> arguments = {"info", "--json"};
    for (const auto& [name, shown] : names) {
        Write(name, AsString(SmallAnimation()));
        arguments.push_back(name);
    }
    const Bytes whole = SmallAnimation();
    const gif::frame second = Parsed(whole).frames.at(1);
    // Keeps two bytes of the second frame's data, its code size and the length of its first
    // sub-block, so the file ends where the contents of that sub-block should begin.
    Write("cut.gif",
          AsString(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(second.image_data_offset + 2))));
    // These two come after the good files, and the checks below find their objects by that
    // position.
    arguments.insert(arguments.end(), {"missing.gif", "cut.gif"});

    const Finished run = QarnGif(arguments);
    EXPECT_EQ(run.end.status, 3) << run.error;  // the highest of 1 (missing) and 3 (cut)
    const std::vector<JsonValue> objects = JsonLines(run.output);
    // The file that cannot be opened gets an object too, so the output stays in step with the
    // operands.
    ASSERT_EQ(objects.size(), names.size() + 2);
    for (std::size_t n = 0; n < names.size(); ++n) {
        EXPECT_EQ(objects[n]["file"].text, names[n].second);
        EXPECT_EQ(objects[n]["frames"].items.size(), 2u);
        EXPECT_EQ(objects[n]["bytes_after_trailer"].number, 2);
    }
    const JsonValue& missing = objects[names.size()];
    // Just the 12 characters of "cannot open:" are compared, as the reason after them is worded by
    // the system.
    EXPECT_EQ(missing["error"].text.substr(0, 12), "cannot open:");
    EXPECT_FALSE(missing.Has("frames"));
    const JsonValue& cut = objects[names.size() + 1];
    EXPECT_EQ(cut["frames"].items.size(), 1u) << "the frame before the cut is shown";
    // The offset is taken from the uncut file, which is right because the cut changes nothing
    // before it.
    EXPECT_EQ(cut["error"].text, "the file ends inside the image data of frame 1 (block at offset " +
                                     std::to_string(second.offset) + ")");
    EXPECT_FALSE(cut["trailer"].boolean);
    EXPECT_NE(run.error.find("qarn-gif: missing.gif: cannot open: "), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("qarn-gif: cut.gif: the file ends inside the image data of frame 1"),
              std::string::npos);
}

TEST_F(GifTool, FramesWritesGiflibsIndicesInStoredOrderAndTheirGeometry) {
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    for (const fs::path& path : GifFilesIn(QARN_GIF_FIXTURES)) {
        SCOPED_TRACE(Utf8(path.filename()));
        const std::string name = Copy(path);
        const Finished run = QarnGif({"frames", name, "-o", "frames"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        const Bytes file = ReadBytesOf(name);
        const gif::file read = Parsed(file);
        const GiflibReading giflib = ReadWithGiflib(file);
        ASSERT_EQ(giflib.frames.size(), read.frames.size());
        // frames.txt has a heading that starts with "# " and then a line for each frame in file
        // order. The loop reads it in step with the frames, so a missing or extra line puts the
        // rest out of place.
        std::istringstream geometry(Read("frames/frames.txt"));
        std::string line;
        std::getline(geometry, line);
        EXPECT_EQ(line.substr(0, 2), "# ");
        for (std::size_t n = 0; n < read.frames.size(); ++n) {
            char idx[32];
            std::snprintf(idx, sizeof idx, "%04zu.idx", n);
            const GiflibFrame& theirs = giflib.frames[n];
            // The .idx files hold the indices as stored, so an interlaced frame has to pass
            // through raster_order before it can match giflib's rows.
            EXPECT_TRUE(gif::raster_order(read.frames[n], AsBytes(Read(std::string("frames/") + idx))) ==
                        theirs.indices)
                << idx;
            std::getline(geometry, line);
            std::istringstream fields(line);
            std::string file, table;
            int left, top, width, height, interlaced, entries, codeSize;
            // Extraction depends on the order of the columns in frames.txt. The interlaced flag is
            // written as 0 or 1, and the table column says where the colours come from, before the
            // number of entries.
            fields >> file >> left >> top >> width >> height >> interlaced >> table >> entries >> codeSize;
            EXPECT_EQ(file, idx);
            EXPECT_EQ((std::vector{left, top, width, height, interlaced, entries * 3}),
                      (std::vector{theirs.left, theirs.top, theirs.width, theirs.height,
                                   int(theirs.interlaced), int(theirs.palette.size())}));
            // A frame without local entries falls back on the file's global table, and its entry
            // count in this line is then that of the global one.
            EXPECT_EQ(table, read.frames[n].local_table.entries ? "local" : "global");
        }
        EXPECT_FALSE(std::getline(geometry, line)) << "a line too many: " << line;
        // The whole directory goes, so that a file with fewer frames cannot be compared with .idx
        // files left from the one before.
        fs::remove_all(Path("frames"));
        fs::remove(Path(name));
    }
}

TEST_F(GifTool, RecompressKeepsEveryOtherByteAndWhatGiflibAndPillowRead) {
    const std::string python = PythonWithPillow();
    // Without Pillow the test normally goes on with the other checks and reports a skip at its
    // end. Setting QARN_REQUIRE_PILLOW turns the absence into a failure, so that a machine meant
    // to have it cannot pass without it.
    if (python.empty() && std::getenv("QARN_REQUIRE_PILLOW")) FAIL() << kNoPillow;
    const std::vector<fs::path> fixtures = GifFilesIn(QARN_GIF_FIXTURES);
    ExpectRecompressedAlike(fixtures, {}, python);
    // Pillow reads the files of the other options' runs as giflib does, once it reads those of the first.
    for (const auto& options : std::vector<std::vector<std::string>>{{"--keep-code-size"}, {"-0"}}) {
        SCOPED_TRACE(options[0]);
        ExpectRecompressedAlike(fixtures, options, "");
    }
    // Pillow writes code size 8 whatever the palette: its 4 colours take 2.
    Copy(fs::path(QARN_GIF_FIXTURES) / "pillow-4colours.gif");
    ASSERT_EQ(QarnGif({"recompress", "pillow-4colours.gif", "-o", "out.gif"}).end.status, 0);
    // Four colours have the indices 0 to 3, which fit in two bits. This pins the value itself,
    // where the helper only compares it with what it computed.
    EXPECT_EQ(Parsed(ReadBytesOf("out.gif")).frames.at(0).code_size, 2);
    // The skips stand last so that everything that can run has run; they only tell the report
    // which reader did not take part.
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    if (python.empty()) GTEST_SKIP() << kNoPillow << ": the recompressed files were not read by Pillow";
}

// The same encoders, as installed here, writing the test pictures afresh (CI's 45-gif-encoders.sh).
TEST_F(GifTool, RecompressesFreshFilesOfEveryEncoderAlike) {
#ifdef _WIN32
    GTEST_SKIP() << "make-gifs.sh needs a POSIX shell";
#else
    const fs::path directory = QARN_FRESH_GIFS;
    // Files from an earlier run would be mixed with the fresh ones. Only the parent directory is
    // created again here; the directory itself is left to the script.
    fs::remove_all(directory);
    fs::create_directories(directory.parent_path());
    // The log lies beside the directory and not in it, so clearing the directory does not touch it
    // and it is not among the files listed there.
    const std::string log = directory.string() + ".log";
    const int status =
        std::system(("bash '" QARN_MAKE_GIFS "' '" + directory.string() + "' >'" + log + "' 2>&1").c_str());
    const std::string printed = ReadFile(log);
    // std::system gives a wait status on POSIX, from which the exit status has to be extracted.
    // Exit status 3 is taken as encoders not available here and leads to a skip, or to a failure
    // if QARN_REQUIRE_GIF_ENCODERS is set. Another nonzero status fails the test below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        if (std::getenv("QARN_REQUIRE_GIF_ENCODERS")) FAIL() << printed;
        GTEST_SKIP() << "no fresh GIF files: " << printed;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    const std::string python = PythonWithPillow();
    ASSERT_FALSE(python.empty()) << "make-gifs.sh ran without Pillow";
    ExpectRecompressedAlike(GifFilesIn(directory), {}, python);
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
#endif
}

TEST_F(GifTool, ForceRecompressWritesLevelZerosStreamForEveryFrame) {
    std::size_t grew = 0;
    for (const fs::path& path : GifFilesIn(QARN_GIF_FIXTURES)) {
        SCOPED_TRACE(Utf8(path.filename()));
        const std::string name = Copy(path);
        const Finished run = QarnGif({"recompress", "-0", "--force-recompress", name, "-o", "out.gif"});
        ASSERT_EQ(run.end.status, 0) << run.error;
        const Bytes before = ReadBytesOf(name), after = ReadBytesOf("out.gif");
        const gif::file read = Parsed(before), written = Parsed(after);
        ASSERT_EQ(written.frames.size(), read.frames.size());
        for (std::size_t n = 0; n < read.frames.size(); ++n) {
            Bytes indices;
            // The indices come from the input, so the expected stream does not depend on the
            // output being right.
            ASSERT_TRUE(gif::decode_frame(before.data(), before.size(), read.frames[n], indices));
            const gif::frame& frame = written.frames[n];
            const Bytes data(after.begin() + std::ptrdiff_t(frame.image_data_offset),
                             after.begin() + std::ptrdiff_t(frame.image_data_end()));
            // gif::compress also writes the code size, the sub-blocks and the terminator, so this
            // compares the framing along with the codes. It uses the code size found in the
            // output; whether that is the smallest is checked elsewhere.
            EXPECT_TRUE(data == gif::compress(indices, code_size{frame.code_size})) << "frame " << n;
            // Counts frames that became longer. A plain recompress would have kept the old data
            // for those, so at least one is needed to show that the option makes a difference.
            grew += frame.image_data_length > read.frames[n].image_data_length;
        }
        if (GiflibPresent()) {
            EXPECT_EQ(GiflibFrames(after), GiflibFrames(before));
        }
        fs::remove(Path(name));
        fs::remove(Path("out.gif"));
    }
    EXPECT_GT(grew, 0u) << "every frame got smaller: --force-recompress was not put to the test";
}

TEST_F(GifTool, RecompressInPlaceReplacesOnlyFilesThatGetSmaller) {
    const std::string shrinks = Copy(fs::path(QARN_GIF_FIXTURES) / "pillow-4colours.gif");
    // This one cannot be made smaller, so it takes the path where nothing is written; the other
    // takes the path where the file is replaced.
    const std::string stays = Copy(fs::path(QARN_GIF_FIXTURES) / "imagemagick-4colours.gif");
    const std::string before = Read(shrinks), unchanged = Read(stays);
#ifndef _WIN32
    // A mode unlikely to be the default, so that the check at the end notices a replacement file
    // created with default permissions instead of the original's.
    fs::permissions(Path(shrinks), fs::perms(0640));
#endif
    // Equal contents alone would not show whether the file had been rewritten with the same bytes,
    // so the modification time is held too.
    const auto untouchedTime = fs::last_write_time(Path(stays));
    const Finished run = QarnGif({"recompress", "-v", "--in-place", shrinks, stays});
    ASSERT_EQ(run.end.status, 0) << run.error;
    EXPECT_NE(run.error.find("qarn-gif: " + stays +
                             ": 9851 -> 9851 bytes (100.00%), 0 of 1 frames re-encoded, left as "
                             "it was\n"),
              std::string::npos)
        << run.error;
    EXPECT_LT(Read(shrinks).size(), before.size());
    if (GiflibPresent()) {
        EXPECT_EQ(GiflibFrames(ReadBytesOf(shrinks)), GiflibFrames(AsBytes(before)));
    }
    EXPECT_EQ(Read(stays), unchanged);
    EXPECT_EQ(fs::last_write_time(Path(stays)), untouchedTime) << "an unchanged file was written";
    // The directory must hold just the two names again, whichever way a replacement was made.
    EXPECT_EQ(Names(), (std::set<std::string>{shrinks, stays})) << "a temporary file was left behind";
#ifndef _WIN32
    EXPECT_EQ(fs::status(Path(shrinks)).permissions(), fs::perms(0640));
#endif
}

TEST_F(GifTool, RecompressRefusesToReplaceAnOutputWithoutForce) {
    const std::string input = Copy(fs::path(QARN_GIF_FIXTURES) / "pillow-4colours.gif");
    Write("out.gif", "precious");
    Finished run = QarnGif({"recompress", input, "-o", "out.gif"});
    EXPECT_EQ(run.end.status, 2);
    EXPECT_EQ(run.error, "qarn-gif: 'out.gif' exists; use -f to overwrite it\n");
    EXPECT_EQ(Read("out.gif"), "precious");
    // The same path on both sides is refused with a message of its own, apart from the one about
    // an existing output.
    run = QarnGif({"recompress", input, "-o", input});
    EXPECT_EQ(run.end.status, 2);
    EXPECT_NE(run.error.find("is both the input and the output"), std::string::npos) << run.error;
    run = QarnGif({"recompress", "-f", input, "-o", "out.gif"});
    EXPECT_EQ(run.end.status, 0) << run.error;
    // The output begins with the version the input had; recompress does not raise it to GIF89a.
    EXPECT_EQ(Read("out.gif").substr(0, 6), "GIF87a");
#ifndef _WIN32
    // In place, a link would give way to a file and what it points to would stay as it was.
    fs::create_symlink(input, Path("link.gif"));
    // Taken after the link is made, so the comparison below covers the link's target as well as
    // the other files.
    const std::map<std::string, std::string> before = Contents();
    run = QarnGif({"recompress", "--in-place", "link.gif"});
    EXPECT_EQ(run.end.status, 2);
    EXPECT_EQ(run.error, "qarn-gif: 'link.gif' is not a regular file; --in-place replaces only those\n");
    EXPECT_TRUE(fs::is_symlink(Path("link.gif")));
    EXPECT_EQ(Contents(), before);
#endif
}

TEST_F(GifTool, ReadsStandardInputAndWritesStandardOutput) {
    const std::string input = Copy(fs::path(QARN_GIF_FIXTURES) / "pillow-3frames.gif");
    const Finished info = QarnGif({"info", "-"}, Read(input));
    EXPECT_EQ(info.end.status, 0) << info.error;
    // "standard input" stands where the listing has a file's name.
    EXPECT_EQ(info.output.find("standard input: GIF89a, screen 160x120"), 0u) << info.output;
    ASSERT_EQ(QarnGif({"recompress", input, "-o", "out.gif"}).end.status, 0);
    const Finished piped = QarnGif({"recompress", "-", "-o", "-"}, Read(input));
    EXPECT_EQ(piped.end.status, 0) << piped.error;
    // The route must not affect the result: reading and writing through pipes gives the bytes that
    // the run on named files gave.
    EXPECT_TRUE(piped.output == Read("out.gif"));
}

// A one-frame file around `imageData`, with a global table of 4 greys.
Bytes OneFrame(int width, int height, const Bytes& imageData) {
    // The size and the data are passed on independently, which lets the cases below claim more or
    // fewer pixels than the data holds.
    Bytes file;
    gif::append_header(file, width, height, GreyLevels(4));
    gif::append_frame(file, {0, 0, width, height, false}, {}, imageData);
    gif::append_trailer(file);
    return file;
}

// Takes the file by value, so the caller's copy stays whole for the next case; at() throws if the
// position is past the end.
Bytes Edited(Bytes file, std::size_t at, std::uint8_t value) {
    file.at(at) = value;
    return file;
}

struct HostileCase {
    const char* name;
    Bytes file;
    std::string message;  // after "qarn-gif: hostile.gif: "
};
void PrintTo(const HostileCase& example, std::ostream* out) { *out << example.name; }

// Most cases derive from one valid file, `good`, by a single change, so that the message can be
// put down to that change.
std::vector<HostileCase> HostileCases() {
    const Bytes eight = {0, 1, 2, 3, 3, 2, 1, 0};
    // 4 x 2 pixels take the eight indices exactly. The frame's block starts at offset 25, the
    // number in the messages: 6 bytes of signature, 7 of screen descriptor and 4 x 3 of colour
    // table.
    const Bytes good = OneFrame(4, 2, gif::compress(eight, code_size{2}));
    // The position of the code-size byte; the byte after it is the length of the first sub-block.
    // Several edits below aim at these two.
    const std::size_t imageData = Parsed(good).frames.at(0).image_data_offset;
    Bytes secondShort = SmallAnimation();
    const gif::frame second = Parsed(secondShort).frames.at(1);
    secondShort.erase(secondShort.begin() + std::ptrdiff_t(second.image_data_offset),
                      secondShort.begin() + std::ptrdiff_t(second.image_data_end()));
    // At code size 4 the clear code is 16, the end code 17 and the first codes are 5 bits wide.
    // The stream is valid but gives one index where the frame has 6 pixels.
    const Bytes oneIndex = FramedImageData(4, PackCodes({{16, 5}, {0, 5}, {17, 5}}));  // clear, index 0, end
    secondShort.insert(secondShort.begin() + std::ptrdiff_t(second.image_data_offset), oneIndex.begin(),
                       oneIndex.end());
    Bytes bomb;
    gif::append_header(bomb, 65535, 65535, GreyLevels(4));
    // 65535 x 65535 is 4294836225 pixels, past the limit of 134217728, so the frame must be
    // refused for its declared size.
    gif::append_frame(bomb, {0, 0, 65535, 65535, false}, {},
                      FramedImageData(2, MakeBomb(2, 1, 20000).stream));
    gif::append_trailer(bomb);
    // Ten bytes stop inside the screen descriptor, which ends at 13. Cutting at imageData + 3
    // leaves the code size, a length and one byte of codes. In the invalid code case, at code size
    // 2, 4 clears, 5 ends and 6 is the next code to be defined after index 0, so 7 means nothing
    // yet.
    return {
        {"empty", {}, "not a GIF file: no GIF87a or GIF89a signature"},
        {"text", {'h', 'e', 'l', 'l', 'o', '!', '!'}, "not a GIF file: no GIF87a or GIF89a signature"},
        {"cut in the screen descriptor", Bytes(good.begin(), good.begin() + 10),
         "the file ends inside the logical screen descriptor (block at offset 6)"},
        {"cut in the image data", Bytes(good.begin(), good.begin() + std::ptrdiff_t(imageData + 3)),
         "the file ends inside the image data of frame 0 (block at offset 25)"},
        {"a sub-block past the end", Edited(good, imageData + 1, 200),
         "the file ends inside the image data of frame 0 (block at offset 25)"},
        {"no trailer", Bytes(good.begin(), good.end() - 1),
         "the file ends without the trailer, after 1 frame"},
        {"an unknown block", Edited(good, good.size() - 1, 0x3A),
         "byte 0x3a at offset " + std::to_string(good.size() - 1) +
             " starts no block (not an extension, a frame or the trailer)"},
        {"too few pixels", OneFrame(4, 3, gif::compress(eight, code_size{2})),
         "frame 0: its image data ends after 8 of 12 pixels"},
        {"too few pixels in the second frame", secondShort,
         "frame 1: its image data ends after 1 of 6 pixels"},
        {"an invalid code", OneFrame(4, 2, FramedImageData(2, PackCodes({{4, 3}, {0, 3}, {7, 3}, {5, 3}}))),
         "frame 0: its image data holds an invalid code"},
        {"code size 9", Edited(good, imageData, 9), "frame 0: its LZW minimum code size is 9, not 2 to 8"},
        {"code size 0", Edited(good, imageData, 0), "frame 0: its LZW minimum code size is 0, not 2 to 8"},
        {"a bomb of 65535x65535", bomb,
         "frame 0: its 65535x65535 pixels are more than the 134217728 decoded at most"},
    };
}

class GifToolHostile : public GifTool, public testing::WithParamInterface<HostileCase> {};

TEST_P(GifToolHostile, GetsAClearMessageAndLeavesNoOutput) {
    const HostileCase& example = GetParam();
    Write("hostile.gif", AsString(example.file));
    // The full text of standard error is expected, the same from each command, so a second message
    // or a different wording in one of them fails.
    const std::string expected = "qarn-gif: hostile.gif: " + example.message + "\n";
    // Includes hostile.gif itself, so the snapshot shows both that no output or temporary file
    // stays and that --in-place left the input alone.
    const std::map<std::string, std::string> before = Contents();
    for (const auto& command :
         std::vector<std::vector<std::string>>{{"info", "hostile.gif"},
                                               {"frames", "hostile.gif", "-o", "frames"},
                                               {"recompress", "hostile.gif", "-o", "out.gif"},
                                               {"recompress", "--in-place", "hostile.gif"}}) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        const Finished run = QarnGif(command);
        EXPECT_EQ(run.end.status, 3);
        EXPECT_EQ(run.error, expected);
        EXPECT_EQ(Contents(), before);
        // info is exempt because it may list what it read before the fault, as it does for a cut
        // file with a good first frame.
        if (command[0] != "info") {
            EXPECT_EQ(run.output, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GifToolHostile, testing::ValuesIn(HostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in parameter
                             // names, so "code size 9" becomes code_size_9. The names must still
                             // differ after that. The cast keeps isalnum within its domain where
                             // char is signed.
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST_F(GifTool, TakesWhatDecodersShowAlikeAndKeepsItsBytes) {
    const Bytes eight = {0, 1, 2, 3, 3, 2, 1, 0};
    Bytes zeroSized;
    gif::append_header(zeroSized, 4, 2, GreyLevels(4));
    // No rows, yet with data: code size 2, a sub-block of three bytes and the terminator. An
    // ordinary frame follows, so reading has to carry on past the empty one.
    gif::append_frame(zeroSized, {0, 0, 4, 0, false}, {}, {2, 3, 1, 2, 3, 0});
    gif::append_frame(zeroSized, {0, 0, 4, 2, false}, {}, gif::compress(eight, code_size{2}));
    gif::append_trailer(zeroSized);
    // 0, 1, 1, 0 at code size 1: the second code is 3 bits wide already, as giflib reads it.
    const Bytes codeSizeOne =
        OneFrame(4, 1, FramedImageData(1, PackCodes({{2, 2}, {0, 2}, {1, 3}, {1, 3}, {0, 3}, {3, 3}})));
    Bytes trailing = OneFrame(4, 2, gif::compress(eight, code_size{2}));
    // Among these bytes are 0x2C and 0x3B, which start a frame and end the file elsewhere; after
    // the trailer they must not be read as blocks.
    trailing.insert(trailing.end(), {'P', 'K', 3, 4, 0x2C, 0x3B});
    // Sixteen indices for a frame of eight pixels. The second eight are surplus, and dropping them
    // is what makes the output smaller.
    Bytes moreData =
        OneFrame(4, 2, gif::compress(Bytes{0, 1, 2, 3, 3, 2, 1, 0, 3, 3, 3, 3, 3, 3, 3, 3}, code_size{2}));
    // Bytes 6 and 7, right after the signature, are the screen width. The frame stays at 4 x 2, so
    // memory must follow the frame and not the screen.
    moreData[6] = moreData[7] = 0xFF;  // an absurd screen of 65535 x 2
    // `any` is for the file forced from code size 1 to 2, whose length may go either way.
    enum Size { smaller, same, any };
    const struct {
        const char* name;
        Bytes file;
        std::size_t frames;
        std::vector<std::string> options;
        Size size;
    } cases[] = {
        // Its data is replaced by the shortest: nothing is shown either way.
        {"a frame without pixels", zeroSized, 2, {}, smaller},
        {"code size 1, written at 2", codeSizeOne, 1, {"--force-recompress"}, any},
        {"bytes after the trailer", trailing, 1, {}, same},
        {"more data than pixels on an absurd screen", moreData, 1, {}, smaller},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        Write("odd.gif", AsString(example.file));
        const Finished info = QarnGif({"info", "--json", "odd.gif"});
        ASSERT_EQ(info.end.status, 0) << info.error;
        EXPECT_EQ(JsonLines(info.output).at(0)["frames"].items.size(), example.frames);

        ASSERT_EQ(QarnGif({"frames", "odd.gif", "-o", "frames"}).end.status, 0);
        const gif::file read = Parsed(example.file);
        for (std::size_t n = 0; n < example.frames; ++n) {
            char idx[32];
            std::snprintf(idx, sizeof idx, "frames/%04zu.idx", n);
            // One byte per pixel and no surplus: the frame without rows gives an empty file, and
            // the one with sixteen indices gives eight bytes.
            EXPECT_EQ(Read(idx).size(), read.frames[n].pixels());
        }

        std::vector<std::string> arguments = {"recompress", "odd.gif", "-o", "out.gif"};
        arguments.insert(arguments.end(), example.options.begin(), example.options.end());
        const Finished run = QarnGif(arguments);
        ASSERT_EQ(run.end.status, 0) << run.error;
        const Bytes out = ReadBytesOf("out.gif");
        EXPECT_TRUE(AllButImageData(out) == AllButImageData(example.file));
        if (example.size != any) {
            // Both sides are truth values: a case marked `smaller` needs the output to have
            // shrunk, one marked `same` needs it not to have.
            EXPECT_EQ(out.size() < example.file.size(), example.size == smaller);
        }
        if (example.size != same) {
            // The last frame is the one looked at because the first of the zero-sized file has no
            // pixels. Its indices reach 3 at most, so 2 is the smallest code size that qarn writes
            // for them.
            EXPECT_EQ(Parsed(out).frames.back().code_size, 2);
        }
        // What giflib shows of the input, it shows of the output (it refuses a frame without pixels).
        if (GiflibPresent()) {
            EXPECT_EQ(GiflibFrames(out), GiflibFrames(example.file));
        }
        fs::remove_all(Path("frames"));
        fs::remove(Path("out.gif"));
    }
}

#ifndef _WIN32
// Frames of 32 MiB of one colour each, from a few kilobytes of data.
Bytes Bombs(int frames) {
    Bytes file;
    gif::append_header(file, 4096, 8192, GreyLevels(4));
    // 4096 x 8192 is 33554432 pixels, 32 MiB at a byte each. That is a quarter of the limit for a
    // frame, so the file is accepted however many frames repeat it.
    for (int n = 0; n < frames; ++n)
        gif::append_frame(file, {0, 0, 4096, 8192, false}, {},
                          FramedImageData(2, MakeBomb(2, 3, 6200).stream));
    gif::append_trailer(file);
    return file;
}

TEST_F(GifTool, HoldsOneFrameAtATime) {
    Write("one.gif", AsString(Bombs(1)));
    Write("four.gif", AsString(Bombs(4)));
    const Finished one = QarnGif({"recompress", "one.gif", "-o", "one-out.gif"});
    const Finished four = QarnGif({"recompress", "four.gif", "-o", "four-out.gif"});
    ASSERT_EQ(one.end.status, 0) << one.error;
    ASSERT_EQ(four.end.status, 0) << four.error;
    EXPECT_EQ(Parsed(ReadBytesOf("four-out.gif")).frames.size(), 4u);
    // Four frames of 32 MiB take no more than one: each frame's indices make room for the next.
    EXPECT_GE(one.end.peakResidentKiB, 32 * 1024) << "the frame was not held";
    // The allowance of 6 MiB covers variation between runs and the larger input, and is far below
    // the 32 MiB that a second frame held at the same time would add.
    EXPECT_LE(four.end.peakResidentKiB, one.end.peakResidentKiB + 6 * 1024);
    // info holds no indices at all: it takes about what a run that does nothing takes. (A child's peak
    // counts from the fork, so this test's own memory is a floor under every figure.)
    const Finished info = QarnGif({"info", "four.gif"});
    ASSERT_EQ(info.end.status, 0) << info.error;
    // A run of --version serves as the baseline. The 8 MiB on top leave no room for the 32 MiB of
    // a decoded frame, so info has to measure a frame without keeping its indices.
    EXPECT_LE(info.end.peakResidentKiB, QarnGif({"--version"}).end.peakResidentKiB + 8 * 1024);
    // Puts the figures into the test report, where a slow growth within the allowances can still
    // be seen.
    RecordProperty("recompress_peak_kib", std::to_string(four.end.peakResidentKiB));
    RecordProperty("info_peak_kib", std::to_string(info.end.peakResidentKiB));
}
#endif

struct UsageCase {
    std::vector<std::string> arguments;
    const char* message;
};

TEST_F(GifTool, CommandLineMistakesAreUsageErrors) {
    // None of the files named here exist, so these messages also show that the command line is
    // checked before a file is opened. Options may stand before or after the FILEs, and an option
    // that one command knows is still refused by another.
    const UsageCase cases[] = {
        {{}, "no command; give info, frames or recompress"},
        {{"list", "a.gif"}, "unknown command 'list'; give info, frames or recompress"},
        {{"info"}, "info needs a FILE"},
        {{"info", "-o", "x", "a.gif"}, "'-o' is not an option of info"},
        {{"info", "-9", "a.gif"}, "'-9' is not an option of info"},
        {{"frames", "--json", "a.gif", "-o", "d"}, "'--json' is not an option of frames"},
        {{"frames", "a.gif"}, "frames needs -o DIR, the directory to write the frames to"},
        {{"frames", "a.gif", "b.gif", "-o", "d"}, "frames takes one FILE, not 2"},
        {{"frames", "a.gif", "-o", "-"}, "frames writes files into a directory, not to '-'"},
        {{"recompress", "a.gif"}, "recompress needs -o OUT, or --in-place to replace each FILE"},
        {{"recompress", "--in-place", "a.gif", "-o", "b.gif"},
         "-o and --in-place both name the output; give one"},
        {{"recompress", "a.gif", "b.gif", "-o", "c.gif"},
         "-o names one output, but 2 FILEs were given; use --in-place to recompress several"},
        {{"recompress", "--in-place", "-"}, "--in-place cannot replace standard input; give -o OUT"},
        {{"recompress", "--level=3", "a.gif"}, "option '--level' takes no value"},
        {{"recompress", "-x", "a.gif"}, "unknown option '-x'"},
        {{"recompress", "-9x", "a.gif"}, "unknown option '-x' in '-9x'"},
        {{"recompress", "a.gif", "-o"}, "-o needs a name"},
        {{"recompress", "a.gif", "-o", ""}, "empty name after -o"},
    };
    for (const UsageCase& example : cases) {
        std::string joined;
        for (const std::string& argument : example.arguments) joined += " " + argument;
        SCOPED_TRACE(joined);
        const Finished run = QarnGif(example.arguments);
        EXPECT_EQ(run.end.status, 2);
        // The whole of standard error is compared: one message and the pointer to --help, with
        // nothing from a command that went on regardless.
        EXPECT_EQ(run.error, std::string("qarn-gif: ") + example.message + "\nTry 'qarn-gif --help'.\n");
    }
    const Finished help = QarnGif({"info", "--help"});
    // Help that was asked for is a success and goes to standard output, unlike the usage errors
    // above.
    EXPECT_EQ(help.end.status, 0);
    EXPECT_EQ(help.output.find("Usage: qarn-gif info"), 0u);
    EXPECT_EQ(QarnGif({"-V"}).output, std::string("qarn-gif ") + QARN_VERSION_STRING + "\n");
}

#ifndef _WIN32
// Regression: a FIFO or a device was read as a file, so that info on
// /dev/zero took memory until none was left. Only regular files are read by
// name, as qarn reads them; their data can come on standard input.
TEST_F(GifTool, RefusesOperandsThatAreNotRegularFiles) {
    // Nothing ever writes to this FIFO, so a plain open for reading would block and hang the test;
    // the kind of file has to be known before that.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    // Three kinds that fail in different ways if read: a FIFO that waits, a device that never ends
    // and a directory.
    for (const char* operand : {"pipe", "/dev/zero", "."}) {
        SCOPED_TRACE(operand);
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"info", operand},
                                                          {"frames", operand, "-o", "out"},
                                                          {"recompress", operand, "-o", "out.gif"}}) {
            const Finished run = QarnGif(arguments);
            EXPECT_EQ(run.end.status, 2);
            // The message is checked in two parts because the words between them depend on what
            // the operand is.
            EXPECT_NE(run.error.find(std::string("qarn-gif: ") + operand + ": is "), std::string::npos)
                << run.error;
            EXPECT_NE(run.error.find("not a regular file"), std::string::npos) << run.error;
        }
    }
}
#endif

}  // namespace
}  // namespace qarn::test
