// SPDX-License-Identifier: MIT
// QarnEncoder's levels: every level's stream decodes back, in QarnLib, giflib
// and Pillow, stays within QARN_COMPRESS_BOUND, is the same however input and
// output are cut, and holds back no more than a trial's output; the levels
// above 0 keep full tables where that pays and stop where a byte is no root.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "../encoder_inputs.h"
#include "encoder_runs.h"
#include "qarn_stream.h"
#include "testkit/gif_writer.h"
#include "testkit/giflib_reader.h"
#include "testkit/pillow.h"
#include "testkit/stream_harness.h"

namespace qarn::test {
namespace {

constexpr int kLevels = 10;

// Pictures whose tables fill many times: tiles of a dithered pattern that
// stay alike (a full table kept pays) and, from some row on, change (a clear
// pays).
Bytes Picture(int codeSize, int width, int height, unsigned seed, int changeAtRow) {
    std::mt19937 random(seed);
    const unsigned colours = 1u << codeSize;
    Bytes indices(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned tile = y < changeAtRow ? unsigned(x / 7 + y / 5) : unsigned(x * y / 11);
            const unsigned noise = random() % 6 == 0 ? random() % 3 : 0;
            indices[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint8_t((tile + noise) % colours);
        }
    return indices;
}

// Indices with no pattern, as dithered noise: short streams of them gain
// most from codes kept narrow.
Bytes Noise(int codeSize, std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    Bytes indices(length);
    for (std::uint8_t& index : indices) index = std::uint8_t(random() % (1u << codeSize));
    return indices;
}

// The input at `level` through one encoder, whole, into room enough.
Bytes EncodeWhole(QarnEncoder* encoder, const Bytes& input, int codeSize, int level, std::int32_t* result) {
    EXPECT_EQ(QarnEncoderReset(encoder, codeSize), QarnOk);
    EXPECT_EQ(QarnEncoderSetLevel(encoder, level), QarnOk);
    Bytes stream(QARN_COMPRESS_BOUND(input.size()) + 1);
    std::size_t used = 0, written = 0;
    *result =
        QarnEncode(encoder, input.data(), input.size(), &used, stream.data(), stream.size(), &written, 1);
    stream.resize(written);
    return stream;
}

struct LevelInput {
    const char* name;
    int codeSize;
    Bytes input;
};

std::vector<LevelInput> LevelInputs() {
    std::vector<LevelInput> inputs = {
        {"TilesThatStayAlike", 8, Picture(8, 640, 400, 1, 400)},
        {"TilesThatChange", 6, Picture(6, 512, 512, 2, 256)},
        {"FewColours", 2, Picture(2, 800, 300, 3, 150)},
    };
    for (const EncoderInput& input : EncoderInputs())
        inputs.push_back({input.name, input.codeSize, input.input});
    return inputs;
}

TEST(EncoderLevels, EveryLevelDecodesBackWithinTheBound) {
    QarnEncoder* encoder = nullptr;
    ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
    for (const LevelInput& example : LevelInputs()) {
        std::int32_t levelZeroResult = -1;
        const Bytes levelZero = EncodeWhole(encoder, example.input, example.codeSize, 0, &levelZeroResult);
        for (int level = 1; level < kLevels; ++level) {
            SCOPED_TRACE(testing::Message() << example.name << ", level " << level);
            std::int32_t result = -1;
            const Bytes stream = EncodeWhole(encoder, example.input, example.codeSize, level, &result);
            if (levelZeroResult != QarnOk) {
                // A byte that is no root: the same result, whatever came before it.
                EXPECT_EQ(result, levelZeroResult);
                continue;
            }
            ASSERT_EQ(result, QarnOk);
            EXPECT_LE(stream.size(), QARN_COMPRESS_BOUND(example.input.size()));
            ASSERT_EQ(DecompressAll(stream, example.codeSize), example.input);
        }
    }
    QarnEncoderDestroy(encoder);
}

// At level 9 a stream that ends within its 64 KiB opening is written as the
// smallest of level 0's stream and streams with narrower codes: never larger
// than level 0's, and smaller for noise.
TEST(EncoderLevels, LevelNineWritesAShortStreamNoLargerThanLevelZero) {
    QarnEncoder* encoder = nullptr;
    ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
    std::vector<LevelInput> inputs = LevelInputs();
    for (int codeSize : {3, 5, 8}) {
        inputs.push_back({"Noise", codeSize, Noise(codeSize, 30000, unsigned(codeSize))});
        inputs.push_back({"NoiseToTheOpeningsEnd", codeSize, Noise(codeSize, 65536, unsigned(codeSize))});
    }
    for (const LevelInput& example : inputs) {
        if (example.input.size() > 65536) continue;
        SCOPED_TRACE(testing::Message() << example.name << ", code size " << example.codeSize);
        std::int32_t levelZeroResult = -1, result = -1;
        const Bytes levelZero = EncodeWhole(encoder, example.input, example.codeSize, 0, &levelZeroResult);
        const Bytes stream = EncodeWhole(encoder, example.input, example.codeSize, 9, &result);
        if (levelZeroResult != QarnOk) continue;
        ASSERT_EQ(result, QarnOk);
        EXPECT_LE(stream.size(), levelZero.size());
        if (std::string(example.name).rfind("Noise", 0) == 0) {
            EXPECT_LT(stream.size(), levelZero.size());
        }
        EXPECT_EQ(DecompressAll(stream, example.codeSize), example.input);
    }
    QarnEncoderDestroy(encoder);
}

// The trials keep a full table where it pays, and clear where it does not: a
// level above 0 writes another stream than level 0, and a smaller one.
TEST(EncoderLevels, HigherLevelsWriteSmallerStreamsOfPicturesThatStayAlike) {
    QarnEncoder* encoder = nullptr;
    ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
    const Bytes picture = Picture(8, 640, 400, 1, 400);
    std::int32_t result = -1;
    const std::size_t levelZero = EncodeWhole(encoder, picture, 8, 0, &result).size();
    for (int level : {1, 6, 9}) {
        const std::size_t size = EncodeWhole(encoder, picture, 8, level, &result).size();
        EXPECT_LT(size, levelZero) << "level " << level;
    }
    QarnEncoderDestroy(encoder);
}

TEST(EncoderLevels, TheStreamDependsOnTheInputAloneNotOnItsSlices) {
    QarnEncoder* encoder = nullptr;
    ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
    // Longer than level 9's opening, and within it (written again at the end).
    for (const Bytes& picture : {Picture(7, 512, 256, 4, 128), Noise(7, 40000, 4)})
        for (int level : {1, 6, 9}) {
            std::int32_t result = -1;
            const Bytes whole = EncodeWhole(encoder, picture, 7, level, &result);
            for (unsigned seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE(testing::Message()
                             << picture.size() << " bytes, level " << level << ", split " << seed);
                ASSERT_EQ(QarnEncoderReset(encoder, 7), QarnOk);
                ASSERT_EQ(QarnEncoderSetLevel(encoder, level), QarnOk);
                const ObjectRun run = RunObject(encoder, picture, RandomSplit(picture.size(), seed));
                EXPECT_EQ(run.result, QarnOk);
                EXPECT_EQ(run.stream, whole);
            }
        }
    QarnEncoderDestroy(encoder);
}

// What a level above 0 holds back is a trial's output, and at level 9 the
// opening's too: fed a byte at a time, the encoder never takes more than a
// trial's horizon of input and a string's length (after the opening at level
// 9) without writing a byte.
TEST(EncoderLevels, HoldsBackNoMoreThanATrial) {
    for (const auto& [level, mostQuiet] : {std::pair{1, 10240u + 4096u}, std::pair{8, 10240u + 4096u},
                                           std::pair{9, 65536u + 10240u + 4096u}}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        QarnEncoder* encoder = nullptr;
        ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
        ASSERT_EQ(QarnEncoderSetLevel(encoder, level), QarnOk);
        const Bytes picture = Picture(8, 640, 400, 5, 200);
        std::uint8_t output[64];
        std::size_t quiet = 0, longestQuiet = 0, total = 0;
        for (const std::uint8_t& byte : picture) {
            std::size_t used = 0, written = 0, more = 0;
            std::int32_t result = QarnEncode(encoder, &byte, 1, &used, output, sizeof output, &written, 0);
            ASSERT_EQ(used, 1u);
            // A trial that decides may give more than the room at once.
            while (result == QarnNeedOutput) {
                result = QarnEncode(encoder, nullptr, 0, &used, output, sizeof output, &more, 0);
                written += more;
            }
            ASSERT_EQ(result, QarnNeedInput);
            quiet = written == 0 ? quiet + 1 : 0;
            longestQuiet = std::max(longestQuiet, quiet);
            total += written;
        }
        EXPECT_GT(total, 0u);
        EXPECT_LE(longestQuiet, mostQuiet);
        QarnEncoderDestroy(encoder);
    }
}

TEST(EncoderLevels, GiflibAndPillowReadEveryLevelsStream) {
    const bool giflib = GiflibPresent();
    const std::string python = PythonWithPillow();
    if (!giflib && python.empty()) GTEST_SKIP() << "neither giflib nor Pillow is here";
    QarnEncoder* encoder = nullptr;
    ASSERT_EQ(QarnEncoderCreate(8, &encoder), QarnOk);
    const std::filesystem::path gif =
        std::filesystem::temp_directory_path() /
        ("qarn-levels-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".gif");
    // The last two end within level 9's opening, where noise is written again
    // with narrower codes.
    for (const auto& [codeSize, width, height, noise] :
         {std::tuple{8, 640, 400, false}, std::tuple{4, 512, 300, false}, std::tuple{2, 400, 200, false},
          std::tuple{8, 200, 150, true}, std::tuple{3, 160, 120, true}}) {
        const Bytes picture = noise ? Noise(codeSize, std::size_t(width) * std::size_t(height), 7)
                                    : Picture(codeSize, width, height, unsigned(codeSize), height / 2);
        for (int level = 0; level < kLevels; ++level) {
            SCOPED_TRACE(testing::Message() << "code size " << codeSize << ", level " << level);
            std::int32_t result = -1;
            const Bytes stream = EncodeWhole(encoder, picture, codeSize, level, &result);
            ASSERT_EQ(result, QarnOk);
            const Bytes file = WriteGif({{width, height, codeSize, stream}});
            if (giflib) {
                const GiflibReading reading = ReadWithGiflib(file);
                ASSERT_EQ(reading.error, "");
                ASSERT_EQ(reading.frames.size(), 1u);
                EXPECT_TRUE(reading.frames[0].indices == picture);
            }
            if (!python.empty()) {
                std::FILE* out = std::fopen(gif.string().c_str(), "wb");
                ASSERT_NE(out, nullptr);
                std::fwrite(file.data(), 1, file.size(), out);
                std::fclose(out);
                EXPECT_EQ(PillowFirstFrame(python, QARN_PILLOW_FRAMES, gif.string()),
                          PillowLine(width, height, picture));
            }
        }
    }
    std::filesystem::remove(gif);
    QarnEncoderDestroy(encoder);
}

}  // namespace
}  // namespace qarn::test
