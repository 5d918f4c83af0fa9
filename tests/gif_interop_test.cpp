// SPDX-License-Identifier: MIT
// GIF files from other encoders decode to the colour indices other decoders read
// from them, and giflib reads the streams QarnLib writes back as the indices
// they were made from.
//
// The files in fixtures/gif and their manifest of Pillow's indices come from
// fixtures/make-gifs.sh (ImageMagick, Pillow, giflib, gifsicle, netpbm).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "qarn.h"
#include "qarn_gif.hpp"
#include "testkit/gif_files.h"
#include "testkit/gif_writer.h"
#include "testkit/giflib_reader.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

// Checks the codec against other GIF software in both directions. For decoding, a GIF file is
// parsed into frames, each frame's code stream goes through QarnDecompressEx once for every entry
// of kFeeds, and the result, put into raster order, is compared with hashes from a manifest or
// with giflib's own indices. For encoding, generated pictures are compressed, wrapped as GIF
// frames and read back by giflib. Helpers that return a value report problems without stopping, so
// their callers go on with what they got, while a fatal assertion in a void helper ends that
// helper alone.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot open " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The xor comes before the multiplication, which wraps modulo 2^64; the manifest's hashes must be
// made in the same order or nothing matches. Empty input gives the starting constant.
std::uint64_t Fnv1a64(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// "" when equal; otherwise where they first differ, without printing whole pictures.
std::string Difference(const Bytes& ours, const Bytes& theirs) {
    // The four-iterator form stops at the end of the shorter sequence, so unequal lengths are
    // fine. {1, 2} against {1, 2, 3} reports a first difference at 2, without values because one
    // side has none there.
    const auto [a, b] = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
    if (a == ours.end() && b == theirs.end()) return "";
    std::ostringstream text;
    text << ours.size() << " indices against " << theirs.size() << ", first difference at "
         << (a - ours.begin());
    if (a != ours.end() && b != theirs.end()) text << ": " << int(*a) << " against " << int(*b);
    return text.str();
}

// ExpectManifestIndices compares this list with the keys of a std::map, so GifFilesIn has to
// deliver the files in ascending order of name.
std::vector<std::string> GifNamesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& path : GifFilesIn(directory)) names.push_back(path.filename().string());
    return names;
}

// One manifest line: a frame's box and the hash of its indices in raster order.
struct ManifestFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::uint64_t hash = 0;
};

std::map<std::string, std::vector<ManifestFrame>> ReadManifest(const std::filesystem::path& directory) {
    std::map<std::string, std::vector<ManifestFrame>> files;
    const Bytes text = ReadFile(directory / "manifest.txt");
    std::istringstream lines(std::string(text.begin(), text.end()));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file;
        std::size_t number = 0;
        ManifestFrame frame;
        // std::hex takes effect from the hash on; the numbers before it are read as decimal.
        fields >> file >> number >> frame.left >> frame.top >> frame.width >> frame.height >> std::hex >>
            frame.hash;
        // A frame's number must equal the count of frames kept so far, which makes it the index
        // into the vector. After frames 0 and 1, a line numbered 1 or 3 is rejected, and so are
        // later ones until a 2 appears. Testing the stream first keeps an unreadable line from
        // adding an empty entry to the map.
        if (!fields || number != files[file].size()) {
            ADD_FAILURE() << "bad manifest line: " << line;
            continue;
        }
        files[file].push_back(frame);
    }
    return files;
}

// The ways a stream is handed to the decoder: the chunk length (0 = one chunk)
// with the block size the writer gets.
struct Feed {
    std::size_t chunkSize;
    std::int32_t bufferSize;
};
// Chunks of one and two bytes make codes straddle chunk borders; 255 is the most a GIF data
// sub-block holds.
constexpr Feed kFeeds[] = {{0, 1 << 20}, {1, 4096}, {2, 4096}, {255, 255}};

std::string Describe(const Feed& feed) {
    return feed.chunkSize ? std::to_string(feed.chunkSize) + "-byte chunks" : std::string("one chunk");
}

// A GIF file's bytes and what the reader found in them.
struct ReadGif {
    Bytes bytes;
    gif::file gif;
};

ReadGif ReadGifFile(const std::filesystem::path& path) {
    // The bytes stay beside the parsed frames because DecodeFrame needs both to get at a frame's
    // codes.
    ReadGif read{ReadFile(path), {}};
    read.gif = gif::read_file(read.bytes.data(), read.bytes.size());
    EXPECT_EQ(read.gif.error, "");
    return read;
}

// The frame's indices as QarnDecompressEx reads them, in raster order.
Bytes DecodeFrame(const ReadGif& read, const gif::frame& frame, const Feed& feed) {
    StreamHarness harness;
    EXPECT_EQ(Decompress(harness, gif::code_stream(read.bytes.data(), read.bytes.size(), frame),
                         frame.code_size, feed.bufferSize, feed.chunkSize),
              QarnOk);
    const Bytes decoded = harness.Output();
    EXPECT_EQ(decoded.size(), frame.pixels());
    // The decoder delivers rows in the order they are stored, which for an interlaced frame is not
    // top to bottom; Pillow's hashes and giflib's indices are compared in raster order.
    return gif::raster_order(frame, decoded);
}

void ExpectManifestIndices(const std::filesystem::path& directory) {
    const auto manifest = ReadManifest(directory);
    std::vector<std::string> listed;
    for (const auto& [file, frames] : manifest) listed.push_back(file);
    ASSERT_EQ(GifNamesIn(directory), listed) << "every GIF file and only those have manifest lines";
    for (const auto& [file, expected] : manifest) {
        SCOPED_TRACE(file);
        const ReadGif read = ReadGifFile(directory / file);
        // Fatal, because the loop below indexes both lists with the same n.
        ASSERT_EQ(read.gif.frames.size(), expected.size());
        for (std::size_t n = 0; n < expected.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            const gif::frame& frame = read.gif.frames[n];
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(
                (std::vector{frame.left, frame.top, frame.width, frame.height}),
                (std::vector{expected[n].left, expected[n].top, expected[n].width, expected[n].height}));
            for (const Feed& feed : kFeeds)
                EXPECT_EQ(Fnv1a64(DecodeFrame(read, frame, feed)), expected[n].hash) << Describe(feed);
        }
    }
}

void ExpectGiflibIndices(const std::filesystem::path& directory) {
    const std::vector<std::string> files = GifNamesIn(directory);
    // Without this, an empty directory would pass with nothing compared.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ReadGif read = ReadGifFile(directory / file);
        const GiflibReading giflib = ReadWithGiflib(read.bytes);
        ASSERT_EQ(giflib.error, "");
        ASSERT_EQ(read.gif.frames.size(), giflib.frames.size());
        for (std::size_t n = 0; n < read.gif.frames.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            // Raster order depends on this flag, so a disagreement here would make the index
            // comparison meaningless.
            ASSERT_EQ(read.gif.frames[n].interlaced, giflib.frames[n].interlaced);
            for (const Feed& feed : kFeeds)
                EXPECT_EQ(Difference(DecodeFrame(read, read.gif.frames[n], feed), giflib.frames[n].indices),
                          "")
                    << Describe(feed);
        }
    }
}

TEST(GifFixtures, DecodeToTheIndicesPillowReads) { ExpectManifestIndices(QARN_GIF_FIXTURES); }

TEST(GifFixtures, DecodeToTheIndicesGiflibReads) {
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    ExpectGiflibIndices(QARN_GIF_FIXTURES);
}

// The fixtures must keep covering what they were made for, whoever regenerates them.
TEST(GifFixtures, CoverEveryCodeSizeInterlacingAndSeveralFrames) {
    std::set<int> codeSizes;
    bool interlaced = false, localTable = false, severalFrames = false;
    for (const std::string& file : GifNamesIn(QARN_GIF_FIXTURES)) {
        const ReadGif read = ReadGifFile(std::filesystem::path(QARN_GIF_FIXTURES) / file);
        severalFrames |= read.gif.frames.size() > 1;
        for (const gif::frame& frame : read.gif.frames) {
            codeSizes.insert(frame.code_size);
            interlaced |= frame.interlaced;
            localTable |= frame.local_table.entries > 0;
        }
    }
    // Set equality fails on a missing code size and on an unexpected one alike.
    EXPECT_EQ(codeSizes, (std::set{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(interlaced);
    EXPECT_TRUE(localTable);
    EXPECT_TRUE(severalFrames);
}

// The same encoders, as installed here, writing the same pictures afresh.
TEST(GifFreshlyEncoded, DecodeToTheIndicesPillowAndGiflibRead) {
#ifdef _WIN32
    GTEST_SKIP() << "make-gifs.sh needs a POSIX shell";
#else
    const std::filesystem::path directory = QARN_FRESH_GIFS;
    // Files left by an earlier run would otherwise be tested as fresh. The parent directory must
    // exist before the command runs, since the shell opens the log there, next to the directory
    // and not in it.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory.parent_path());
    const std::string log = directory.string() + ".log";
    const std::string command = "bash '" QARN_MAKE_GIFS "' '" + directory.string() + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const Bytes output = ReadFile(log);
    const std::string printed(output.begin(), output.end());
    // Exit status 3 skips the test, unless QARN_REQUIRE_GIF_ENCODERS is set to whatever value,
    // which turns it into a failure. Any other nonzero status, or death by a signal, fails below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        if (std::getenv("QARN_REQUIRE_GIF_ENCODERS")) FAIL() << printed;
        GTEST_SKIP() << "no fresh GIF files: " << printed;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    ExpectManifestIndices(directory);
    // Skipping here leaves out the giflib half; failures already recorded by the manifest check
    // still fail the test.
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    ExpectGiflibIndices(directory);
#endif
}

// Pictures of 2^codeSize colours for the other direction: noise (short strings,
// the table fills every few thousand pixels) and a noisy ramp (longer strings).
Bytes Picture(int codeSize, int width, int height, bool ramp) {
    // The seed differs for each pair of code size and kind, and the raw generator output is the
    // same on every platform, so a failure can be reproduced.
    std::mt19937 random(unsigned(codeSize * 2 + ramp));
    const unsigned colours = 1u << codeSize;
    Bytes indices(std::size_t(width) * std::size_t(height));
    for (std::size_t n = 0; n < indices.size(); ++n) {
        // Multiplying before dividing keeps the steps even: with 4 colours and width 256, column
        // 100 gives 100 * 4 / 256 = 1, and each level lasts 64 pixels.
        const unsigned level = ramp ? unsigned(n % std::size_t(width)) * colours / unsigned(width) : 0;
        const unsigned noise = ramp ? (random() % 8 == 0 ? 1 : 0) : random();
        // The modulo wraps the top level plus noise back to 0, so no index falls outside the
        // colours the code size allows.
        indices[n] = std::uint8_t((level + noise) % colours);
    }
    return indices;
}

// Both lists run in parallel: picture n is what image n was compressed from.
void ExpectGiflibReadsBack(const std::vector<GifImage>& images, const std::vector<Bytes>& pictures) {
    const GiflibReading giflib = ReadWithGiflib(WriteGif(images));
    ASSERT_EQ(giflib.error, "");
    ASSERT_EQ(giflib.frames.size(), pictures.size());
    for (std::size_t n = 0; n < pictures.size(); ++n)
        EXPECT_EQ(Difference(giflib.frames[n].indices, pictures[n]), "")
            << "frame " << n << ", code size " << images[n].codeSize;
}

GifImage Compressed(const Bytes& picture, int codeSize, int width, int height, std::size_t chunkSize) {
    StreamHarness harness;
    // Blocks are 255 bytes whatever the feed, so the caller's feeds vary just the chunk length
    // here.
    EXPECT_EQ(Compress(harness, picture, codeSize, 255, chunkSize), QarnOk);
    return {width, height, codeSize, harness.Output()};
}

TEST(GifWrittenByQarn, GiflibReadsEveryCodeSizeBack) {
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    constexpr int kWidth = 256, kHeight = 256;
    for (const Feed& feed : kFeeds) {
        SCOPED_TRACE(Describe(feed));
        std::vector<GifImage> images;
        std::vector<Bytes> pictures;
        // Seven code sizes with two pictures each make one GIF of 14 frames per feed, so frame n
        // has code size 2 + n / 2 and is a ramp when n is odd.
        for (int codeSize = 2; codeSize <= 8; ++codeSize)
            for (bool ramp : {false, true}) {
                pictures.push_back(Picture(codeSize, kWidth, kHeight, ramp));
                images.push_back(Compressed(pictures.back(), codeSize, kWidth, kHeight, feed.chunkSize));
            }
        ExpectGiflibReadsBack(images, pictures);
    }
}

// One colour throughout: every string one byte longer than the one before, up to
// the longest the table holds (4091 bytes with code size 2).
TEST(GifWrittenByQarn, GiflibReadsTheLongestStringsBack) {
    if (!GiflibPresent()) GTEST_SKIP() << kNoGiflib;
    // Strings of 1, 2, 3 and so on up to 4091 bytes cover 4091 * 4092 / 2 = 8,370,186 pixels. The
    // picture has 8,601,600, so the longest string is reached; a height below 2044 would fall
    // short of it.
    constexpr int kWidth = 4096, kHeight = 2100;
    for (int codeSize : {2, 8}) {
        SCOPED_TRACE(testing::Message() << "code size " << codeSize);
        // The highest index the code size allows: 3 for code size 2, 255 for code size 8.
        const Bytes picture(std::size_t(kWidth) * kHeight, std::uint8_t((1 << codeSize) - 1));
        ExpectGiflibReadsBack({Compressed(picture, codeSize, kWidth, kHeight, 0)}, {picture});
    }
}

}  // namespace
}  // namespace qarn::test
