// SPDX-License-Identifier: MIT
// The GIF examples run as programs on the committed files of independent
// encoders: gif_decode must give the first frame's indices that Pillow (the
// fixtures' manifest) and giflib read, and gif_encode must write a GIF from
// them that giflib and Pillow read back pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "qarn.hpp"
#include "qarn_gif.hpp"
#include "testkit/child_process.h"
#include "testkit/giflib_reader.h"
#include "testkit/pillow.h"

namespace qarn::test {
namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives empty Bytes rather than a failure here. Callers see it
// through their next check, as when the parser finds no GIF signature.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates, so a path can be written again without old bytes trailing, and the stream
// closes on return, before a child process is given the path.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The manifest's line for each file's first frame: "WIDTHxHEIGHT HASH", as
// PillowFirstFrame gives it.
std::map<std::string, std::string> FirstFramesInManifest() {
    std::map<std::string, std::string> frames;
    std::ifstream manifest(fs::path(QARN_GIF_FIXTURES) / "manifest.txt");
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        std::string file, hash;
        int number = -1, left, top, width, height;
        // Lines that are blank, start with # or lack one of the seven fields are skipped silently,
        // so a damaged manifest only shows as missing entries.
        if (line.empty() || line[0] == '#' ||
            !(fields >> file >> number >> left >> top >> width >> height >> hash))
            continue;
        // The line "a.gif 0 0 0 4 3 H" gives frames["a.gif"] = "4x3 H". Left and top are read only
        // to reach the fields behind them, and frames numbered 1 and up are dropped.
        if (number == 0) frames[file] = std::to_string(width) + "x" + std::to_string(height) + " " + hash;
    }
    return frames;
}

// Gives each test a scratch directory for the files passed to and from the example programs. The
// process id in its name keeps test processes running at the same time apart.
class GifExamples : public testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() / ("qarn-gif-examples-" + std::to_string(getpid()));
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }
    fs::path directory_;
};

TEST_F(GifExamples, DecodeFirstFramesAndEncodeThemBack) {
    const std::string python = PythonWithPillow();
    const bool pillow = !python.empty();
    // With this variable set, a missing Pillow fails the test at once instead of skipping part of
    // it.
    if (!pillow && std::getenv("QARN_REQUIRE_PILLOW")) FAIL() << kNoPillow;
    const std::map<std::string, std::string> manifest = FirstFramesInManifest();
    // An empty map would leave the loop below with nothing to check, and the test would pass.
    ASSERT_FALSE(manifest.empty());

    for (const auto& [file, pillowReading] : manifest) {
        SCOPED_TRACE(file);
        const fs::path gif = fs::path(QARN_GIF_FIXTURES) / file;
        const Bytes gifBytes = ReadFile(gif);
        const gif::file parsed = gif::read_file(gifBytes.data(), gifBytes.size());
        ASSERT_EQ(parsed.error, "");
        const gif::frame& frame = parsed.frames.at(0);

        const fs::path indicesFile = directory_ / "indices";
        const Finished decode = RunToEnd({QARN_GIF_DECODE, gif.string(), indicesFile.string()}, ".");
        ASSERT_EQ(decode.end.status, 0) << decode.error;
        EXPECT_NE(decode.output.find(std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                     ", code size " + std::to_string(frame.code_size)),
                  std::string::npos)
            << decode.output;
        // The example leaves interlaced rows in stored order.
        const Bytes raster = gif::raster_order(frame, ReadFile(indicesFile));
        // This needs no Python: the expected line was stored in the manifest, so it is checked
        // even where Pillow is absent.
        EXPECT_EQ(PillowLine(frame.width, frame.height, raster), pillowReading)
            << "gif_decode against Pillow";
        if (GiflibPresent()) {
            EXPECT_EQ(raster, ReadWithGiflib(gifBytes).frames.at(0).indices) << "against giflib";
        }

        // Replaces gif_decode's output with the rows in raster order. For an interlaced frame the
        // stored order would give gif_encode a shuffled picture, and the comparisons with raster
        // below would fail.
        WriteFile(indicesFile, raster);
        const fs::path encoded = directory_ / "encoded.gif";
        const Finished encode =
            RunToEnd({QARN_GIF_ENCODE, std::to_string(frame.width), std::to_string(frame.height),
                      std::to_string(frame.colours(parsed.screen)), indicesFile.string(), encoded.string()},
                     ".");
        ASSERT_EQ(encode.end.status, 0) << encode.error;
        const Bytes written = ReadFile(encoded);
        const gif::file reparsed = gif::read_file(written.data(), written.size());
        ASSERT_EQ(reparsed.error, "");
        ASSERT_EQ(reparsed.frames.size(), 1u);
        // The expected code size comes from the number of colours, not from the source frame,
        // whose encoder may have chosen a larger one than its palette needs.
        EXPECT_EQ(reparsed.frames[0].code_size,
                  gif::code_size_for(std::size_t(frame.colours(parsed.screen))).bits());
        if (GiflibPresent()) {
            const GiflibReading giflib = ReadWithGiflib(written);
            ASSERT_EQ(giflib.error, "");
            EXPECT_EQ(giflib.frames.at(0).indices, raster) << "giflib reading gif_encode's file";
        }
        if (pillow) {
            // The source's manifest line is expected again, which closes the round trip: same size
            // and same pixels after decoding and encoding.
            EXPECT_EQ(PillowFirstFrame(python, QARN_PILLOW_FRAMES, encoded.string()), pillowReading)
                << "Pillow reading gif_encode's file";
        }
    }
    // Skipping waits until the loop is done, so the checks that need neither library have run. It
    // also returns, so with both absent only giflib is reported.
    if (!GiflibPresent())
        GTEST_SKIP() << "giflib not found when configured (Debian: libgif-dev): not compared with it";
    if (!pillow) GTEST_SKIP() << kNoPillow << ": gif_encode's files not read by Pillow";
}

TEST_F(GifExamples, RefuseWhatTheyCannotUse) {
    const fs::path text = directory_ / "text";
    // These five bytes serve twice: as a file without a GIF signature, and below as indices for
    // gif_encode.
    WriteFile(text, Bytes{'h', 'e', 'l', 'l', 'o'});
    const Finished notGif = RunToEnd({QARN_GIF_DECODE, text.string(), (directory_ / "out").string()}, ".");
    EXPECT_EQ(notGif.end.status, 1);
    EXPECT_NE(notGif.error.find("not a GIF file"), std::string::npos) << notGif.error;

    // A GIF cut inside its image data.
    const Bytes whole = ReadFile(fs::path(QARN_GIF_FIXTURES) / "imagemagick-4colours.gif");
    const fs::path cut = directory_ / "cut.gif";
    // Half the file must end within frame 0's image data for the message expected below, so a
    // replacement fixture needs its header, tables and extensions to take up less than half.
    WriteFile(cut, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)));
    const Finished cutRun = RunToEnd({QARN_GIF_DECODE, cut.string(), (directory_ / "out").string()}, ".");
    EXPECT_EQ(cutRun.end.status, 1);
    EXPECT_NE(cutRun.error.find("the file ends inside the image data of frame 0"), std::string::npos)
        << cutRun.error;

    // Five bytes fit a 5 by 1 picture exactly, so the length is no reason to refuse them. The
    // values are: 'h' is 104, and with 4 colours an index may be 3 at most.
    const Finished badIndex = RunToEnd({QARN_GIF_ENCODE, "5", "1", "4", text.string(), cut.string()}, ".");
    EXPECT_EQ(badIndex.end.status, 1);
    EXPECT_NE(badIndex.error.find("is not below 4"), std::string::npos) << badIndex.error;
}

}  // namespace
}  // namespace qarn::test
