// Flame compositing: heat to palette colour and cover, the source-shape test and the rules for
// the fourth and fifth plane, in the main pass and in the layers' variant.
#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <vector>
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "tests/native/engine_testing.h"

namespace {

// A fresh engine whose heat field and source map are the fixture's own vectors.
struct FlameFixture : EngineFixture {
    std::vector<uint8_t> heat, shape, image;
    RenderContext c;

    void SetUp() override {
        defaultSettings(&e.settings);
        e.settings.sourceMode = 2;
        e.settings.alpha = 255;
        buildFirePalette(e);
        makeArea(5, 4, 3);
    }

    // A W x H area whose rows carry 3 spare bytes, filled with an asymmetric base picture.
    void makeArea(int32_t W, int32_t H, int32_t planes) {
        memset(&c, 0, sizeof c);
        c.W = W;
        c.H = H;
        c.planes = planes;
        c.outRowBytes = W * planes + 3;
        c.fieldWidth = W + 4;
        c.fieldHeight = H + 5;
        heat.assign((size_t)c.fieldWidth * c.fieldHeight, 0);
        shape.assign(heat.size(), 0);
        image.assign((size_t)c.outRowBytes * H, 0);
        for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(i * 37 + 11);
        c.outData = image.data();
        c.inData = image.data();
        c.inRowBytes = c.outRowBytes;
        e.render.heatField = heat.data();
        e.render.sourceMap = shape.data();
    }
    // The colouring reads pixel (x, y) from cell (x + 2, y + 4).
    uint8_t& heatOf(int32_t x, int32_t y) { return heat[(size_t)(y + 4) * c.fieldWidth + x + 2]; }
    uint8_t& shapeOf(int32_t x, int32_t y) { return shape[(size_t)(y + 4) * c.fieldWidth + x + 2]; }
    uint8_t* pixel(int32_t x, int32_t y) { return image.data() + (size_t)y * c.outRowBytes + (size_t)x * c.planes; }
    void setPixel(int32_t x, int32_t y, std::vector<uint8_t> bytes) { memcpy(pixel(x, y), bytes.data(), bytes.size()); }
    std::vector<uint8_t> bytesOf(int32_t x, int32_t y) { return std::vector<uint8_t>(pixel(x, y), pixel(x, y) + c.planes); }
};

// With four planes and a transparent pixel the colour is written unblended, which shows the
// palette entry the heat picks; the transparency shows the cover.
TEST_F(FlameFixture, HeatPicksPaletteEntryAndCover) {
    struct Case {
        uint8_t heat, alpha;
        uint8_t r, g, b, cover;
    } cases[] = {
        {1, 240, 0x00, 0x00, 0x20, 5},     // index 251: builtInPalette[4], dark, covers little
        {100, 255, 0xFC, 0xFC, 0x84, 249}, // index 32: builtInPalette[223]
        {155, 255, 0xFC, 0xFC, 0xFC, 249}, // index 0: the brightest, (252 / 255)^2
        {155, 240, 0xFC, 0xFC, 0xFC, 255}, // at least as bright as alpha: full cover
        {200, 240, 0xFC, 0xFC, 0x40, 255}, // index 51: builtInPalette[204]
        {255, 255, 0x00, 0x00, 0x00, 0},   // index 255: black, no cover
    };
    for (const Case& k : cases) {
        makeArea(3, 3, 4);
        e.settings.alpha = k.alpha;
        heatOf(1, 2) = k.heat;
        setPixel(1, 2, {9, 8, 7, 0});
        compositeFlames(e, c);
        EXPECT_EQ((std::vector<uint8_t>{k.r, k.g, k.b, (uint8_t)(k.cover)}), bytesOf(1, 2)) << (int)k.heat;
    }
}

TEST_F(FlameFixture, BlendUsesTheSquaredCoverAndOnlyTheHeatedCell) {
    std::vector<uint8_t> before = image;
    heatOf(3, 2) = 155;
    setPixel(3, 2, {0, 100, 255});
    before = image;
    compositeFlames(e, c);
    EXPECT_EQ((std::vector<uint8_t>{246, 248, 252}), bytesOf(3, 2)); // (252 / 255)^2 cover
    for (int32_t y = 0; y < c.H; y++)
        for (int32_t x = 0; x < c.W; x++)
            if (x != 3 || y != 2) {
                EXPECT_EQ(0, memcmp(before.data() + (size_t)y * c.outRowBytes + x * 3, pixel(x, y), 3)) << x << "," << y;
            }
    EXPECT_EQ(0, memcmp(before.data() + 15, image.data() + 15, 3)); // the row padding
}

// The colour table is kept from call to call (the strips of a render share it); every call must
// still paint with its own palette and alpha, in any order. Three planes, the blend written out.
uint8_t modelBlend(const EngineState& e, uint8_t base, int32_t heat, int ch) {
    const float t = heat > 155 ? (float)(heat - 155) * 0.01f : (float)(heat - 155) * 0.00645161f;
    int32_t index = truncToInt(t * t * 255.0f);
    if (index > 255) index = 255;
    const uint8_t* entry = e.firePalette[255 - index];
    const uint8_t rgb[3] = {entry[2], entry[1], entry[0]};
    const uint8_t P = std::max(std::max(rgb[0], rgb[1]), rgb[2]);
    const float alpha = (float)e.settings.alpha;
    const float a = (float)P > alpha ? 1.0f : (float)P / alpha;
    const float N = a * a;
    return (uint8_t)truncToInt((1.0f - N) * (float)base + N * (float)rgb[ch]);
}

TEST_F(FlameFixture, KeptTableFollowsThePaletteAndAlpha) {
    struct Step {
        uint8_t customGradient, alpha;
        uint32_t colour2;
    } steps[] = {{0, 255, 0}, {1, 255, 0x00FFFF}, {1, 255, 0x00FFFE}, {1, 200, 0x00FFFE}, {0, 200, 0}, {0, 255, 0}};
    for (const Step& k : steps) {
        makeArea(6, 3, 3);
        e.settings.customGradient = k.customGradient;
        e.settings.alpha = k.alpha;
        e.settings.gradientColor2 = k.colour2;
        e.settings.gradientPos2 = 100;
        buildFirePalette(e);
        for (int32_t x = 0; x < c.W; x++) heatOf(x, 2) = (uint8_t)(110 + 25 * x);
        std::vector<uint8_t> expected = image;
        for (int32_t x = 0; x < c.W; x++)
            for (int ch = 0; ch < 3; ch++) {
                uint8_t& b = expected[(size_t)2 * c.outRowBytes + (size_t)x * 3 + ch];
                b = modelBlend(e, b, heatOf(x, 2), ch);
            }
        compositeFlames(e, c);
        EXPECT_EQ(expected, image) << (int)k.customGradient << " alpha " << (int)k.alpha << " " << std::hex << k.colour2;
    }
}

TEST_F(FlameFixture, FirstRowNeverTakesColourAndTheLastDoes) {
    for (int32_t x = 0; x < c.W; x++) heat[(size_t)3 * c.fieldWidth + x + 2] = 155; // row 0's cell y + 3
    for (int32_t x = 0; x < c.W; x++) heatOf(x, 0) = 155;
    heatOf(4, c.H - 1) = 155;
    std::vector<uint8_t> before = image;
    compositeFlames(e, c);
    EXPECT_EQ(0, memcmp(before.data(), image.data(), (size_t)c.outRowBytes));
    EXPECT_NE(0, memcmp(before.data() + (size_t)(c.H - 1) * c.outRowBytes + 12, pixel(4, c.H - 1), 3));
}

TEST_F(FlameFixture, SourceModeDecidesWhereFlamesMayPaint) {
    struct Case {
        uint8_t mode;
        bool paintsInside, paintsOutside;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, true, true}, {9, true, true}};
    for (bool layer : {false, true}) {
        for (const Case& k : cases) {
            makeArea(5, 4, 3);
            e.settings.sourceMode = k.mode;
            heatOf(1, 1) = heatOf(2, 3) = 155;
            shapeOf(1, 1) = 1;
            setPixel(1, 1, {1, 2, 3});
            setPixel(2, 3, {1, 2, 3});
            if (layer)
                paintLayerFlames(e, c);
            else
                compositeFlames(e, c);
            EXPECT_EQ(k.paintsInside, pixel(1, 1)[0] != 1) << (int)k.mode << " " << layer;
            EXPECT_EQ(k.paintsOutside, pixel(2, 3)[0] != 1) << (int)k.mode << " " << layer;
        }
    }
}

// Base pixel {0, 100, 255, b3, 77}; heat 155 with alpha 255: colour FC FC FC, blend 246 248 252,
// N x 255 + 0.5 gives 249, P x N + 0.5 gives 246.
TEST_F(FlameFixture, TransparencyPlanesInTheMainPassAndTheLayers) {
    struct Case {
        int32_t planes;
        uint8_t b3;
        bool layer;
        std::vector<uint8_t> expected;
    } cases[] = {
        {3, 0, false, {246, 248, 252}},
        {3, 0, true, {246, 248, 252}},
        {4, 9, false, {246, 248, 252, 255}},
        {4, 9, true, {246, 248, 252, 255}},
        {4, 0, false, {252, 252, 252, 249}},
        {4, 0, true, {252, 252, 252, 246}},
        {5, 9, false, {252, 252, 252, 249, 255}},
        {5, 250, false, {252, 252, 252, 250, 255}},
        {5, 250, true, {252, 252, 252, 249, 255}},
        {5, 0, false, {246, 248, 252, 249, 255}},
        {5, 0, true, {246, 248, 252, 249, 255}},
        {6, 250, false, {252, 252, 252, 250, 255, 66}},
        {6, 0, true, {246, 248, 252, 249, 255, 66}},
    };
    for (const Case& k : cases) {
        makeArea(2, 2, k.planes);
        heatOf(0, 1) = 155;
        std::vector<uint8_t> base = {0, 100, 255, k.b3, 77, 66};
        base.resize((size_t)k.planes);
        setPixel(0, 1, base);
        if (k.layer)
            paintLayerFlames(e, c);
        else
            compositeFlames(e, c);
        EXPECT_EQ(k.expected, bytesOf(0, 1)) << k.planes << " planes, byte 3 " << (int)k.b3 << (k.layer ? ", layer" : "");
    }
}

TEST_F(FlameFixture, ColdTransparentPixelsLoseTheirColourUnderAGlowInTheMainPassOnly) {
    struct Case {
        int32_t planes;
        uint8_t glow, b3;
        bool layer;
        bool cleared;
    } cases[] = {
        {4, 1, 0, false, true},  {5, 1, 0, false, true}, {4, 1, 7, false, false},
        {4, 0, 0, false, false}, {4, 1, 0, true, false}, {3, 1, 0, false, false},
    };
    for (const Case& k : cases) {
        makeArea(2, 3, k.planes);
        e.settings.glow = k.glow;
        std::vector<uint8_t> base = {40, 50, 60, k.b3, 70};
        base.resize((size_t)k.planes);
        setPixel(1, 2, base);
        setPixel(1, 0, base);
        if (k.layer)
            paintLayerFlames(e, c);
        else
            compositeFlames(e, c);
        std::vector<uint8_t> expected = base;
        if (k.cleared) expected[0] = expected[1] = expected[2] = 0;
        EXPECT_EQ(expected, bytesOf(1, 2)) << k.planes << " " << (int)k.glow << " " << (int)k.b3 << " " << k.layer;
        EXPECT_EQ(base, bytesOf(1, 0)); // row 0 is not part of the pass
    }
}

// alpha 0 is outside the dialog's range but may come from a block: a bright colour covers fully
// and a black one gives 0 / 0, whose bytes come out 0 as on x86.
TEST_F(FlameFixture, AlphaZeroIsSafe) {
    makeArea(3, 3, 5);
    e.settings.alpha = 0;
    heatOf(0, 1) = 155;
    heatOf(1, 1) = 255;
    heatOf(2, 1) = 255;
    setPixel(0, 1, {1, 2, 3, 0, 4});
    setPixel(1, 1, {1, 2, 3, 0, 4});
    setPixel(2, 1, {1, 2, 3, 9, 4});
    compositeFlames(e, c);
    EXPECT_EQ((std::vector<uint8_t>{252, 252, 252, 255, 255}), bytesOf(0, 1));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 255}), bytesOf(1, 1));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 9, 255}), bytesOf(2, 1));
}

TEST_F(FlameFixture, MissingBuffersLeaveTheImageAlone) {
    heatOf(1, 1) = 155;
    std::vector<uint8_t> before = image;
    e.render.heatField = nullptr;
    compositeFlames(e, c);
    paintLayerFlames(e, c);
    EXPECT_EQ(before, image);
    e.render.heatField = heat.data();
    e.render.sourceMap = nullptr;
    e.settings.sourceMode = 0;
    compositeFlames(e, c);
    EXPECT_EQ(before, image);
}

} // namespace
