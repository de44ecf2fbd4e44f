// The whole render pass through the module's selector sequence: regression hashes on small
// fixtures for every source mode, direction, burn shape and plane count, with a mask and in
// strips, plus the properties that must hold whatever the fire looks like.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "filterhost/filter_host.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/native_seam.h"


namespace {

// Bright shapes on a dark ground, wide enough for blob flames; plane 3 and 4 carry a pattern
// of transparency.
TestImage fixtureImage(int32_t width, int32_t height, int32_t planes) {
    TestImage img;
    img.width = width;
    img.height = height;
    img.planes = planes;
    img.pixels.assign((size_t)width * height * planes, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint8_t* p = &img.pixels[((size_t)y * width + x) * planes];
            bool bar = (x / 9) % 3 == 0 && y > height / 3 && y < height - 6;
            bool disc = (x - width * 2 / 3) * (x - width * 2 / 3) + (y - height / 2) * (y - height / 2) < 150;
            const uint8_t rgb[3] = {(uint8_t)(bar ? 250 : 20 + x % 7), (uint8_t)(disc ? 240 : 10 + y % 5),
                                    (uint8_t)(bar && disc ? 255 : 30)};
            memcpy(p, rgb, (size_t)(planes < 3 ? planes : 3));
            if (planes >= 4) p[3] = (uint8_t)((x + y) % 5 == 0 ? 0 : 200);
            if (planes >= 5) p[4] = (uint8_t)(x % 11 == 0 ? 0 : 90);
        }
    return img;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct PassCase {
    const char* name;
    int planes;
    int32_t rows;      // strip height, 0 = one strip
    bool continueWalk;
    bool mask;
    bool rect;
    const char* settings; // name=value pairs separated by spaces
};

void applySettings(FireSettings* s, const char* text) {
    char buf[256];
    snprintf(buf, sizeof buf, "%s", text);
    for (char* tok = strtok(buf, " "); tok; tok = strtok(nullptr, " ")) {
        char* eq = strchr(tok, '=');
        ASSERT_NE(nullptr, eq) << tok;
        *eq = 0;
        const SettingInfo* info = findSetting(tok);
        ASSERT_NE(nullptr, info) << tok;
        setSetting(s, *info, strtoll(eq + 1, nullptr, 10));
    }
}

std::vector<uint8_t> renderCase(const PassCase& c, int32_t width = 200, int32_t height = 48, int16_t expected = 0) {
    pluginPrepareRun();
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = fixtureImage(width, height, c.planes);
    if (c.mask) {
        host.image.mask.assign((size_t)width * height, 0);
        for (int32_t y = 4; y < height - 4; y++)
            for (int32_t x = width / 4; x < width * 3 / 4; x++) host.image.mask[(size_t)y * width + x] = 255;
    }
    RunSetup setup;
    defaultSettings(&setup.settings);
    applySettings(&setup.settings, c.settings);
    setup.rows = c.rows;
    setup.continueWalk = c.continueWalk;
    setup.useMask = c.mask;
    if (c.rect) {
        setup.useRect = true;
        setup.rect = PIRect{5, 7, (int16_t)(height - 3), (int16_t)(width - 11)};
    }
    EXPECT_EQ(expected, runFilter(host, setup)) << c.name;
    return host.image.pixels;
}

const PassCase passCases[] = {
    {"defaults", 3, 0, false, false, false, ""},
    {"sparks", 3, 0, false, false, false, "sparks=1"},
    {"source0", 3, 0, false, false, false, "sourceMode=0 sparks=1"},
    {"source1", 3, 0, false, false, false, "sourceMode=1 sparks=1"},
    {"source3", 3, 0, false, false, false, "sourceMode=3 sparks=1"},
    {"source9", 3, 0, false, false, false, "sourceMode=9"},
    {"invert", 3, 0, false, false, false, "invertSource=1 sparks=1"},
    {"direction1", 3, 0, false, false, false, "direction=1 sparks=1"},
    {"direction2", 3, 0, false, false, false, "direction=2 sparks=1"},
    {"direction3", 3, 0, false, false, false, "direction=3 sparks=1"},
    {"direction4", 3, 0, false, false, false, "direction=4 sparks=1"},
    {"direction5", 3, 0, false, false, false, "direction=5 sparks=1"},
    {"direction6", 3, 0, false, false, false, "direction=6 sparks=1"},
    {"direction7", 3, 0, false, false, false, "direction=7 sparks=1"},
    {"direction8", 3, 0, false, false, false, "direction=8 drops=1"},
    {"wind", 3, 0, false, false, false, "windStrength=200 windAngle=30 sparks=1"},
    {"drops", 3, 0, false, false, false, "drops=1 dropSize=60 dropDensity=200"},
    {"glow", 3, 0, false, false, false, "glow=1 glowSize=40"},
    {"custom gradient", 3, 0, false, false, false, "customGradient=1 gradientPos2=40 gradientColor2=16711680"},
    {"layers", 3, 0, false, false, false, "layers=2 iterations=12"},
    {"burn shape 0", 3, 0, false, false, false, "burn=1 burnShape=0 phase=400 burnDirection=2"},
    {"burn shape 1", 3, 0, false, false, false, "burn=1 burnShape=1 phase=500 burnDirection=4"},
    {"burn shape 2", 3, 0, false, false, false, "burn=1 burnShape=2 phase=600"},
    {"burn shape 3", 3, 0, false, false, false, "burn=1 burnShape=3 phase=700 burnAnimated=0"},
    {"planes 4", 4, 0, false, false, false, "sparks=1 glow=1"},
    {"planes 5", 5, 0, false, false, false, "sparks=1 glow=1"},
    {"mask", 3, 0, false, true, false, "sparks=1"},
    {"mask planes 4", 4, 0, false, true, false, "sourceMode=0"},
    {"strips advance", 3, 13, false, false, false, "sparks=1"},
    {"strips continue", 3, 13, true, false, false, "sparks=1"},
    {"strips burn", 3, 11, false, false, false, "burn=1 burnShape=1 phase=500"},
    {"rect", 3, 0, false, false, true, "sparks=1"},
    {"iterations 0", 3, 0, false, false, false, "iterations=0 sparks=1"},
    {"strips of one row", 3, 1, false, false, false, "sparks=1 glow=1"},
    {"strips of one row, burn", 3, 1, true, false, false, "burn=1 burnShape=1 phase=500 sparks=1 drops=1"},
    {"burn circle far out", 3, 0, false, false, false, "burn=1 burnShape=2 phase=2147483647 iterations=6 sparks=1"},
    {"burn circle in strips", 3, 7, false, false, false, "burn=1 burnShape=3 phase=900 sparks=1 glow=1"},
};

// Expected output hashes, one per case above. Regenerate with ZEL_PRINT_HASHES=1 when a change
// of the fire is intended; an optimisation must leave every one of them alone.
const uint64_t expectedHashes[] = {
#include "render_pass_hashes.inc"
};
static_assert(sizeof expectedHashes / sizeof expectedHashes[0] == sizeof passCases / sizeof passCases[0],
              "one hash per case");

TEST(RenderPass, OutputsMatchTheirRegressionHashes) {
    bool print = getenv("ZEL_PRINT_HASHES") != nullptr;
    for (size_t i = 0; i < sizeof passCases / sizeof passCases[0]; i++) {
        uint64_t h = fnv1a(renderCase(passCases[i]));
        if (print)
            printf("    0x%016llxull, // %s\n", (unsigned long long)h, passCases[i].name);
        else
            EXPECT_EQ(expectedHashes[i], h) << passCases[i].name;
    }
}

// The fire scale byte reads 100 in every case above; any value above it is the full scale too and
// must leave every byte as it is. Each value takes a third of the cases.
TEST(RenderPass, FireScalesAboveOneHundredRenderAsTheFullScale) {
    const char* scales[] = {"fireScale=101", "fireScale=180", "fireScale=255"};
    for (size_t i = 0; i < sizeof passCases / sizeof passCases[0]; i++) {
        PassCase c = passCases[i];
        char settings[256];
        snprintf(settings, sizeof settings, "%s %s", c.settings, scales[i % 3]);
        c.settings = settings;
        EXPECT_EQ(expectedHashes[i], fnv1a(renderCase(c))) << c.name << " " << scales[i % 3];
    }
}

// Bytes 33 to 35 of the block were padding that earlier versions never wrote on purpose: blocks
// kept by hosts may hold anything there. Only a check that matches makes them a flame source,
// one in 32768 of all values; any other padding renders exactly as before.
TEST(RenderPass, PaddingOfEarlierBlocksChangesNothing) {
    uint32_t checking = 0;
    for (uint32_t v = 0; v < (1u << 24); v++) {
        const uint8_t kind = (uint8_t)v, level = (uint8_t)(v >> 8), check = (uint8_t)(v >> 16);
        if ((kind == flameSourceBright || kind == flameSourceEdges) && check == flameSourceCheck(kind, level)) checking++;
    }
    EXPECT_EQ(512u, checking);
    uint32_t seed = 12345;
    for (size_t i : {0, 1, 17, 24, 26, 28}) {
        for (int round = 0; round < 6; round++) {
            uint8_t padding[3];
            do {
                for (uint8_t& b : padding) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
                if (round == 0) padding[0] = 2, padding[1] = 40; // a source whose check does not match
                if (round == 1) padding[0] = padding[1] = padding[2] = 0xCD;
            } while (padding[2] == flameSourceCheck(padding[0], padding[1]) && (padding[0] == 1 || padding[0] == 2));
            pluginPrepareRun();
            TestHost host;
            host.entry = ENTRYPOINT;
            host.image = fixtureImage(200, 48, passCases[i].planes);
            RunSetup setup;
            defaultSettings(&setup.settings);
            applySettings(&setup.settings, passCases[i].settings);
            setup.rows = passCases[i].rows;
            setup.blockPadding = padding;
            if (passCases[i].mask) {
                host.image.mask.assign((size_t)200 * 48, 0);
                for (int32_t y = 4; y < 44; y++)
                    for (int32_t x = 50; x < 150; x++) host.image.mask[(size_t)y * 200 + x] = 255;
                setup.useMask = true;
            }
            ASSERT_EQ(0, runFilter(host, setup));
            EXPECT_EQ(expectedHashes[i], fnv1a(host.image.pixels)) << passCases[i].name << " round " << round;
        }
    }
}

TEST(RenderPass, RenderingTwiceGivesTheSameBytes) {
    for (const PassCase& c : {passCases[1], passCases[17], passCases[19]})
        EXPECT_EQ(fnv1a(renderCase(c)), fnv1a(renderCase(c))) << c.name;
}

TEST(RenderPass, ReusingTheSourceMapBetweenStepsChangesNoByte) {
    for (const PassCase& c : passCases) {
        pluginEngine.reuseSourceMaps = false;
        uint64_t plain = fnv1a(renderCase(c));
        pluginEngine.reuseSourceMaps = true;
        EXPECT_EQ(plain, fnv1a(renderCase(c))) << c.name;
    }
}

// Without heat (no blobs, no sparks) a burn shows only its reveal, which must not depend on how
// the host cuts the image into strips.
TEST(RenderPass, BurnRevealIsTheSameInStripsAsInOnePiece) {
    const char* shapes[] = {
        "density=0 burn=1 burnShape=0 burnDirection=0 phase=500", "density=0 burn=1 burnShape=0 burnDirection=6 phase=300",
        "density=0 burn=1 burnShape=1 burnDirection=4 phase=500", "density=0 burn=1 burnShape=1 burnDirection=1 phase=700",
        "density=0 burn=1 burnShape=2 phase=600",                 "density=0 burn=1 burnShape=3 phase=450",
    };
    for (const char* s : shapes) {
        PassCase whole = {"whole", 4, 0, false, false, false, s};
        PassCase strips = {"strips", 4, 7, true, false, false, s};
        std::vector<uint8_t> a = renderCase(whole, 120, 50), b = renderCase(strips, 120, 50);
        EXPECT_EQ(a, b) << s;
        size_t cleared = 0;
        for (size_t i = 0; i < a.size(); i += 4) cleared += (a[i] | a[i + 1] | a[i + 2] | a[i + 3]) == 0;
        EXPECT_GT(cleared, 0u) << s;
        EXPECT_LT(cleared, a.size() / 4) << s;
    }
}

TEST(RenderPass, ParticleCountsStayInsideTheArraysWhateverTheGeometry) {
    // A remembered strip height far taller than the image, a rectangle not starting at 0 and the
    // densest settings: the counts are capped, nothing is written outside (the sanitizer build
    // checks it), and the run succeeds.
    PassCase c = {"tall strips", 3, 4000, false, false, true, "sparkDensity=255 density=255 sparks=1 iterations=3"};
    std::vector<uint8_t> out = renderCase(c, 64, 30);
    EXPECT_EQ((size_t)64 * 30 * 3, out.size());
}

TEST(RenderPass, HugeIterationCountsStopWhenTheUserAborts) {
    for (bool advance : {true, false}) {
        pluginPrepareRun();
        TestHost host;
        host.entry = ENTRYPOINT;
        host.image = fixtureImage(60, 20, 3);
        RunSetup setup;
        defaultSettings(&setup.settings);
        setup.settings.iterations = 0x7FFFFFFF;
        setup.settings.layers = 255;
        setup.continueWalk = !advance;
        host.options.abortAfter = 3; // the walk's own check, then the first steps
        EXPECT_EQ(userCanceledErr, runFilter(host, setup));
        EXPECT_LT(host.abortCalls, 100);
    }
}

// The run then ends with the host's "not enough memory", not as a render that changed nothing.
TEST(RenderPass, MissingSimulationMemoryLeavesTheBaseImage) {
    for (int failAfter : {0, 1, 2, 3}) {
        PassCase c = {"defaults", 3, 0, false, false, false, "sparks=1"};
        engineFailAllocationsAfter = failAfter;
        std::vector<uint8_t> out = renderCase(c, 60, 20, memFullErr);
        engineFailAllocationsAfter = -1;
        EXPECT_EQ(fixtureImage(60, 20, 3).pixels, out) << failAfter;
        EXPECT_EQ(nullptr, pluginEngine.render.sourceMap);
    }
}

TEST(RenderPass, OddGeometryIsSafe) {
    // Planes outside 3..5 and tiny or empty areas: no crash, no write outside the buffers.
    for (int planes : {1, 2, 6, 8})
        for (int32_t size : {1, 2, 5}) {
            PassCase c = {"odd", planes, 0, false, false, false, "sparks=1 glow=1 drops=1"};
            std::vector<uint8_t> out = renderCase(c, size, size);
            EXPECT_EQ((size_t)size * size * planes, out.size());
        }
}

} // namespace
