// Glow: block averaging, B-spline enlargement and the tint, checked against a plain
// pixel-by-pixel model of the same steps and on hand-made cases.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "tests/native/engine_testing.h"

namespace {

// The glow written out directly, one value at a time, without any of the engine's tables.
float modelSpline(float d) {
    if (d >= -2.0f && d < -1.0f) return (d + 2.0f) * (d + 2.0f) / 2.0f;
    if (d >= -1.0f && d < 0.0f) return 0.5f - d - d * d;
    if (d >= 0.0f && d < 1.0f) return (1.0f - d) * (1.0f - d) / 2.0f;
    return 0.0f;
}

void modelGlow(const EngineState& e, const RenderContext& c, const uint8_t* heat, const uint8_t* shape, uint8_t* out) {
    const FireSettings& f = e.settings;
    const int w = f.glowSize / 5 + 2;
    const int N = c.W / w + 5, M = c.H / w + 5;
    std::vector<float> T(4 * (size_t)w);
    for (int r = 0; r < 4; r++)
        for (int i = 0; i < w; i++) T[r * w + i] = modelSpline((float)(i + 2) / (float)w - (float)(r - 1));
    std::vector<uint8_t> S((size_t)N * M, 0), G((size_t)M * w * N * w, 0);
    int last = 0;
    for (int r = 0; r < c.H + 2; r += w) {
        for (int col = 2; col - 2 < c.W + 2; col += w) {
            int sum = 0, count = 0;
            for (int y = r + 2; y >= r - w + 3; y--) {
                for (int x = col; x >= col - w + 1; x--) {
                    int v = last;
                    if (x >= 0 && x <= c.W + 3 && y >= 0 && y <= c.H + 4) {
                        size_t at = (size_t)y * c.fieldWidth + x;
                        v = heat[at];
                        if ((f.sourceMode == 0 && shape[at] == 0) || (f.sourceMode == 1 && shape[at] != 0)) v = 0;
                        last = v;
                    }
                    if (v > 0) {
                        sum += v;
                        count++;
                    }
                }
            }
            if (count > 0) {
                float mean = (float)sum / (float)count;
                S[(size_t)(2 + r / w) * N + 2 + (col - 2) / w] = (uint8_t)truncToInt(mean < 255.0f ? mean : 255.0f);
            }
        }
    }
    for (int R = 2; R <= M - 3; R++)
        for (int i = 2; i <= N - 3; i++)
            for (int j = 0; j < w; j++)
                for (int k = 0; k < w; k++) {
                    float v = 0.0f;
                    for (int a = 0; a < 3; a++)
                        for (int b = 0; b < 3; b++)
                            v = v + T[(a + 1) * w + j] * T[(b + 1) * w + k] * (float)S[(size_t)(R + a) * N + i + b];
                    if (v < 0.0f) v = 0.0f;
                    if (v > 255.0f) v = 255.0f;
                    G[((size_t)R * w + j) * ((size_t)N * w) + (size_t)i * w + k] = (uint8_t)truncToInt(v);
                }
    const int rgb[3] = {(int)(f.glowColor & 0xFF), (int)((f.glowColor >> 8) & 0xFF), (int)((f.glowColor >> 16) & 0xFF)};
    for (int y = 0; y < c.H; y++)
        for (int x = 0; x < c.W; x++) {
            int g = G[(size_t)(2 * w + y) * ((size_t)N * w) + 2 * w + x];
            if (g == 0) continue;
            float s = (float)g * 0.0181818f * (float)f.glowVolume * 0.00392157f;
            if (s > 1.0f) s = 1.0f;
            uint8_t* px = out + (size_t)y * c.outRowBytes + (size_t)x * c.planes;
            for (int ch = 0; ch < 3; ch++) px[ch] = (uint8_t)truncToInt((1.0f - s) * (float)px[ch] + s * (float)rgb[ch]);
            if (c.planes >= 4) {
                float v = (float)px[3] + 255.0f * s;
                px[3] = (uint8_t)truncToInt(v < 255.0f ? v : 255.0f);
            }
            if (c.planes >= 5) px[4] = 255;
        }
}

// A fresh engine whose heat field and source map are the fixture's own vectors.
struct GlowFixture : EngineFixture {
    std::vector<uint8_t> heat, shape, image;
    RenderContext c;

    void SetUp() override {
        defaultSettings(&e.settings);
        e.settings.glow = 1;
        e.settings.glowColor = 0x3080F0;
        makeArea(19, 13, 3);
    }
    void TearDown() override { engineFailAllocationsAfter = -1; }
    void makeArea(int32_t W, int32_t H, int32_t planes) {
        memset(&c, 0, sizeof c);
        c.W = W;
        c.H = H;
        c.planes = planes;
        c.outRowBytes = W * planes + 5;
        c.fieldWidth = W + 4;
        c.fieldHeight = H + 5;
        heat.assign((size_t)c.fieldWidth * c.fieldHeight, 0);
        shape.assign(heat.size(), 0);
        image.assign((size_t)c.outRowBytes * H, 0);
        for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(i * 29 + 3);
        c.outData = image.data();
        e.render.heatField = heat.data();
        e.render.sourceMap = shape.data();
    }
    // An uneven fire: a hot patch to the lower left, scattered cells, and a shape over half of it.
    void scatterHeat(uint32_t seed) {
        for (size_t i = 0; i < heat.size(); i++) {
            seed = seed * 1103515245u + 12345u;
            uint32_t v = (seed >> 16) & 0xFF;
            heat[i] = v < 120 ? 0 : (uint8_t)v;
            shape[i] = (seed >> 8) & 1;
        }
        for (int32_t y = c.H / 2; y < c.fieldHeight; y++)
            for (int32_t x = 0; x < c.fieldWidth / 3; x++) heat[(size_t)y * c.fieldWidth + x] = 200;
    }
    void fillHeat(uint8_t v) { memset(heat.data(), v, heat.size()); }
    uint8_t* pixel(int32_t x, int32_t y) { return image.data() + (size_t)y * c.outRowBytes + (size_t)x * c.planes; }
};

TEST_F(GlowFixture, MatchesThePlainModel) {
    struct Case {
        int32_t W, H, planes;
        uint8_t glowSize, glowVolume, sourceMode;
    } cases[] = {
        {19, 13, 3, 0, 200, 2},   {19, 13, 4, 7, 255, 0},  {23, 17, 5, 14, 90, 1},  {31, 9, 6, 60, 255, 3},
        {37, 23, 3, 255, 255, 2}, {8, 40, 4, 150, 30, 2},  {1, 1, 3, 0, 255, 2},    {64, 48, 4, 33, 1, 0},
    };
    for (const Case& k : cases) {
        makeArea(k.W, k.H, k.planes);
        e.settings.glowSize = k.glowSize;
        e.settings.glowVolume = k.glowVolume;
        e.settings.sourceMode = k.sourceMode;
        scatterHeat((uint32_t)(k.W * 131 + k.glowSize));
        std::vector<uint8_t> expected = image;
        modelGlow(e, c, heat.data(), shape.data(), expected.data());
        glowPass(e, c);
        EXPECT_EQ(expected, image) << k.W << "x" << k.H << " planes " << k.planes << " size " << (int)k.glowSize;
        EXPECT_NE(expected, std::vector<uint8_t>(image.size(), 0));
    }
}

// Block size trunc(glowSize / 5) + 2 shows as the period of the blur over a uniform heat field:
// every block repeats the same weights. With a volume of 55 the tint of black towards white is
// close to the blurred value itself.
TEST_F(GlowFixture, BlockSizeIsThePeriodOfTheBlur) {
    struct Case {
        uint8_t glowSize;
        int32_t period;
    } cases[] = {{0, 2}, {1, 2}, {4, 2}, {5, 3}, {150, 32}, {254, 52}, {255, 53}};
    for (const Case& k : cases) {
        makeArea(240, 160, 3);
        fillHeat(200);
        memset(image.data(), 0, image.size());
        e.settings.glowSize = k.glowSize;
        e.settings.glowVolume = 55;
        e.settings.glowColor = 0xFFFFFF;
        glowPass(e, c);
        // Row 10, left of where the coarse map ends: every block sees nine equal coarse values.
        const uint8_t* row = pixel(0, 10);
        bool periodic = true, shorter = true;
        for (int32_t x = 0; x < 2 * k.period; x++) {
            periodic = periodic && row[3 * x] == row[3 * (x + k.period)];
            shorter = shorter && row[3 * x] == row[3 * (x + k.period - 1)];
        }
        EXPECT_TRUE(periodic) << (int)k.glowSize;
        EXPECT_FALSE(shorter) << (int)k.glowSize;
    }
    // Blocks of 2: even rows and columns take the heat itself, odd ones 7/8 of it.
    makeArea(40, 30, 3);
    fillHeat(200);
    memset(image.data(), 0, image.size());
    e.settings.glowSize = 0;
    e.settings.glowVolume = 55;
    e.settings.glowColor = 0xFFFFFF;
    glowPass(e, c);
    EXPECT_EQ(199, pixel(10, 10)[0]);
    EXPECT_EQ(174, pixel(11, 10)[0]);
}

TEST_F(GlowFixture, NoHeatLeavesTheImageUnchanged) {
    for (int32_t planes : {3, 4, 5}) {
        makeArea(21, 11, planes);
        e.settings.glowSize = 255;
        e.settings.glowVolume = 255;
        std::vector<uint8_t> before = image;
        glowPass(e, c);
        EXPECT_EQ(before, image) << planes;
    }
}

TEST_F(GlowFixture, SourceModeChoosesTheHeatThatGlows) {
    struct Case {
        uint8_t mode;
        bool insideGlows, outsideGlows;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, true, true}};
    for (const Case& k : cases) {
        for (bool heatInside : {true, false}) {
            makeArea(15, 12, 3);
            e.settings.sourceMode = k.mode;
            e.settings.glowSize = 10;
            for (int32_t y = 4; y < 10; y++)
                for (int32_t x = 5; x < 11; x++) {
                    heat[(size_t)y * c.fieldWidth + x] = 150;
                    shape[(size_t)y * c.fieldWidth + x] = heatInside ? 1 : 0;
                }
            std::vector<uint8_t> before = image;
            glowPass(e, c);
            EXPECT_EQ(heatInside ? k.insideGlows : k.outsideGlows, before != image)
                << (int)k.mode << (heatInside ? " inside" : " outside");
        }
    }
}

// Full volume: a blurred value of 56 tints completely and makes a transparent pixel opaque; 55
// falls a hair short (its factor is 0.9999993), so a channel going from 0 to 255 stops at 254.
// With blocks of 2 and a uniform heat field, the pixels at even rows and columns of the interior
// take the heat itself as blurred value.
TEST_F(GlowFixture, FullVolumeTintsCompletelyFromFiftySix) {
    e.settings.glowSize = 0;
    e.settings.glowVolume = 255;
    e.settings.glowColor = 0x00FF00; // green
    struct Case {
        uint8_t heat;
        uint8_t green, opacity;
    } cases[] = {{54, 250, 250}, {55, 254, 254}, {56, 255, 255}, {200, 255, 255}};
    for (const Case& k : cases) {
        makeArea(40, 30, 5);
        fillHeat(k.heat);
        for (int32_t y = 0; y < c.H; y++)
            for (int32_t x = 0; x < c.W; x++) memset(pixel(x, y), 0, 5);
        glowPass(e, c);
        const uint8_t* px = pixel(20, 14);
        EXPECT_EQ(0, px[0]) << (int)k.heat;
        EXPECT_EQ(k.green, px[1]) << (int)k.heat;
        EXPECT_EQ(0, px[2]) << (int)k.heat;
        EXPECT_EQ(k.opacity, px[3]) << (int)k.heat;
        EXPECT_EQ(255, px[4]) << (int)k.heat;
    }
}

// The tint and the enlargement's weights are kept from call to call (the strips of a render share
// them): each call must still glow with its own colour, volume and size, in any order.
TEST_F(GlowFixture, KeptTablesFollowColourVolumeAndSize) {
    struct Step {
        uint32_t colour;
        uint8_t volume, size;
    } steps[] = {{0x3080F0, 200, 20}, {0x3080F1, 200, 20}, {0xFF3080F1, 200, 20}, {0x3080F1, 201, 20},
                 {0x3080F1, 201, 25}, {0x3080F0, 200, 20}, {0x0000FF, 255, 0},  {0x3080F0, 200, 20}};
    for (const Step& k : steps) {
        makeArea(23, 17, 4);
        e.settings.glowColor = k.colour;
        e.settings.glowVolume = k.volume;
        e.settings.glowSize = k.size;
        scatterHeat(11);
        std::vector<uint8_t> expected = image;
        modelGlow(e, c, heat.data(), shape.data(), expected.data());
        glowPass(e, c);
        EXPECT_EQ(expected, image) << std::hex << k.colour << std::dec << " volume " << (int)k.volume << " size "
                                   << (int)k.size;
    }
}

TEST_F(GlowFixture, FailedAllocationLeavesTheImageUnchanged) {
    scatterHeat(7);
    for (int after : {0, 1, 2}) {
        std::vector<uint8_t> before = image;
        engineFailAllocationsAfter = after;
        glowPass(e, c);
        engineFailAllocationsAfter = -1;
        EXPECT_EQ(before, image) << after;
    }
    std::vector<uint8_t> before = image;
    glowPass(e, c);
    EXPECT_NE(before, image);
}

} // namespace
