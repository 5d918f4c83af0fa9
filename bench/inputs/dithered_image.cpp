// SPDX-License-Identifier: MIT
// Palettized image data, as a GIF holds it: smooth pictures rendered in full
// colour, then Floyd-Steinberg dithered to a fixed 256-colour palette. Dither
// noise in the gradients, flat runs in the clip art, texture in between.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "inputs.h"
#include "pseudo_random.h"

namespace qarn::bench {
namespace {

constexpr std::size_t kWidth = 1024;
constexpr std::size_t kSceneHeight = 384;

struct Colour {
    float r, g, b;
};

// The palette: a 6 x 7 x 6 colour cube (green finest), indices 0 to 251,
// index = (r * 7 + g) * 6 + b.
constexpr int kRedLevels = 6, kGreenLevels = 7, kBlueLevels = 6;

int Level(float value, int levels) {
    const int level = int(std::lround(value * float(levels - 1) / 255.0f));
    return std::clamp(level, 0, levels - 1);
}
float LevelValue(int level, int levels) { return float(level) * 255.0f / float(levels - 1); }

// The nearest cube colour: its index, and the colour itself in `chosen`.
std::uint8_t Nearest(const Colour& c, Colour& chosen) {
    const int r = Level(c.r, kRedLevels), g = Level(c.g, kGreenLevels), b = Level(c.b, kBlueLevels);
    chosen = {LevelValue(r, kRedLevels), LevelValue(g, kGreenLevels), LevelValue(b, kBlueLevels)};
    return std::uint8_t((r * kGreenLevels + g) * kBlueLevels + b);
}

Colour Mix(const Colour& a, const Colour& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float Smooth(float t) { return t * t * (3 - 2 * t); }

// Value noise on a lattice of random values, smoothly interpolated.
class Noise {
public:
    Noise() {
        PseudoRandom random(0x1a7e);
        for (float& v : lattice_) v = float(random.Unit());
    }
    float At(float x, float y) const {
        const int xi = int(std::floor(x)), yi = int(std::floor(y));
        const float tx = Smooth(x - float(xi)), ty = Smooth(y - float(yi));
        const float top = Lerp(Value(xi, yi), Value(xi + 1, yi), tx);
        const float bottom = Lerp(Value(xi, yi + 1), Value(xi + 1, yi + 1), tx);
        return Lerp(top, bottom, ty);
    }
    float Fractal(float x, float y) const {
        float sum = 0, amplitude = 0.5f;
        for (int octave = 0; octave < 5; ++octave, x *= 2, y *= 2, amplitude /= 2)
            sum += amplitude * At(x, y);
        return sum;
    }

private:
    static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
    float Value(int x, int y) const {
        return lattice_[(std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u) & 1023u];
    }
    std::array<float, 1024> lattice_;
};

// A sky fading to the horizon, a sun with a glow, rolling hills.
Colour Landscape(float x, float y, const Noise& noise) {
    const float horizon = 0.62f + 0.08f * std::sin(x * 7.0f) + 0.04f * std::sin(x * 19.0f + 1.0f);
    if (y > horizon) {
        const float depth = (y - horizon) / (1.0f - horizon);
        const float shade = 0.75f + 0.25f * noise.Fractal(x * 24, y * 24);
        return Mix({70 * shade, 150 * shade, 60 * shade}, {25, 70, 20}, depth);
    }
    Colour sky = Mix({40, 90, 200}, {250, 190, 140}, Smooth(y / horizon));
    const float dx = x - 0.7f, dy = y - 0.35f, distance = std::sqrt(dx * dx + dy * dy);
    if (distance < 0.06f) return {255, 240, 180};
    return Mix(sky, {255, 230, 160}, std::max(0.0f, 0.5f - distance * 2));
}

// Interfering sine waves, the classic plasma.
Colour Plasma(float x, float y) {
    const float v = std::sin(x * 11) + std::sin(y * 13 + x * 5) + std::sin(std::sqrt(x * x + y * y) * 17);
    return {127.5f + 127.5f * std::sin(v * 2.1f), 127.5f + 127.5f * std::sin(v * 2.1f + 2.1f),
            127.5f + 127.5f * std::sin(v * 2.1f + 4.2f)};
}

// Flat shapes in exact palette colours: no dither error, long runs.
Colour ClipArt(float x, float y) {
    const Colour background{255, 255, 255};
    for (int i = 0; i < 9; ++i) {
        const float cx = 0.1f + 0.1f * float(i), cy = 0.3f + 0.4f * float(i % 2);
        const Colour fill{LevelValue(i % 6, kRedLevels), LevelValue((i * 3) % 7, kGreenLevels),
                          LevelValue((5 - i) % 6, kBlueLevels)};
        if (i % 3 == 0 && std::abs(x - cx) < 0.04f && std::abs(y - cy) < 0.15f) return fill;
        if (i % 3 != 0 && (x - cx) * (x - cx) * 16 + (y - cy) * (y - cy) < 0.02f) return fill;
    }
    if (std::fmod(y * 12, 1.0f) < 0.04f) return {0, 0, 0};
    return background;
}

// Cloudy colour texture, something like a photograph of stone.
Colour Texture(float x, float y, const Noise& noise) {
    const float n = noise.Fractal(x * 12, y * 12), m = noise.Fractal(x * 5 + 40, y * 5);
    return {90 + 140 * n, 70 + 120 * n * m, 50 + 90 * m};
}

Colour Scene(std::size_t scene, float x, float y, const Noise& noise) {
    switch (scene % 4) {
        case 0:
            return Landscape(x, y, noise);
        case 1:
            return Plasma(x + float(scene), y);
        case 2:
            return ClipArt(x, y);
        default:
            return Texture(x + float(scene), y, noise);
    }
}

}  // namespace

Bytes DitheredImage(std::size_t size) {
    const Noise noise;
    Bytes pixels(size);
    // Errors carried to this row and the next, with one spare pixel each side.
    std::vector<Colour> here(kWidth + 2), below(kWidth + 2);
    const std::size_t rows = (size + kWidth - 1) / kWidth;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t scene = row / kSceneHeight;
        if (row % kSceneHeight == 0) std::fill(here.begin(), here.end(), Colour{0, 0, 0});
        std::fill(below.begin(), below.end(), Colour{0, 0, 0});
        const float y = float(row % kSceneHeight) / float(kSceneHeight);
        for (std::size_t column = 0; column < kWidth; ++column) {
            const Colour wanted = Scene(scene, float(column) / float(kWidth), y, noise);
            const Colour& carried = here[column + 1];
            const Colour c{std::clamp(wanted.r + carried.r, 0.0f, 255.0f),
                           std::clamp(wanted.g + carried.g, 0.0f, 255.0f),
                           std::clamp(wanted.b + carried.b, 0.0f, 255.0f)};
            Colour chosen;
            const std::uint8_t index = Nearest(c, chosen);
            const std::size_t at = row * kWidth + column;
            if (at < size) pixels[at] = index;
            const Colour error{c.r - chosen.r, c.g - chosen.g, c.b - chosen.b};
            auto spread = [&error](Colour& to, float weight) {
                to.r += error.r * weight;
                to.g += error.g * weight;
                to.b += error.b * weight;
            };
            spread(here[column + 2], 7.0f / 16);
            spread(below[column], 3.0f / 16);
            spread(below[column + 1], 5.0f / 16);
            spread(below[column + 2], 1.0f / 16);
        }
        std::swap(here, below);
    }
    return pixels;
}

}  // namespace qarn::bench
