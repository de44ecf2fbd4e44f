// Fire at a reduced scale through the module's selector sequence and the preview: the final image
// is the base image at full size with the enlarged fire of the simulation run on the reduced copy,
// the strips do not change it, the automatic scale keeps the preview's proportions, and failures
// leave the base image.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <memory>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/fire_scale.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/resample.h"
#include "filterhost/filter_host.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/native_seam.h"
#include "host/plugin_state.h"
#include "tests/native/engine_testing.h"

namespace {

// Bright bars and a disc on a dark ground, with transparency in plane 3.
TestImage sceneImage(int32_t width, int32_t height, int32_t planes) {
    TestImage img;
    img.width = width;
    img.height = height;
    img.planes = planes;
    img.pixels.assign((size_t)width * height * planes, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint8_t* p = &img.pixels[((size_t)y * width + x) * planes];
            bool bar = (x / 15) % 3 == 0 && y > height / 2 && y < height - 8;
            int32_t dx = x - width * 2 / 3, dy = y - height / 3;
            bool disc = dx * dx + dy * dy < width * height / 60;
            // The ground is black except for a faint texture in its right third, so that flames
            // start only there and on the bright shapes.
            const bool texture = x > width * 2 / 3 && (x + y) % 4 == 0;
            p[0] = (uint8_t)(bar ? 245 : (texture ? 12 + (x * 7 + y) % 9 : 0));
            p[1] = (uint8_t)(disc ? 230 : (texture ? 8 + y % 6 : 0));
            p[2] = (uint8_t)(bar && disc ? 255 : (texture ? 20 + x % 5 : 0));
            if (planes >= 4) p[3] = (uint8_t)((x + 2 * y) % 7 == 0 ? 0 : 210);
            if (planes >= 5) p[4] = 90;
        }
    return img;
}

struct Walk {
    int32_t rows = 0;
    bool continueWalk = false;
    bool useRect = false;
    PIRect rect = {0, 0, 0, 0};
    bool mask = false;
    int abortAfter = -1;
};

std::vector<uint8_t> render(const TestImage& image, const FireSettings& settings, const Walk& run,
                            int16_t* result = nullptr) {
    pluginPrepareRun();
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = image;
    host.options.abortAfter = run.abortAfter;
    RunSetup setup;
    setup.settings = settings;
    setup.rows = run.rows;
    setup.continueWalk = run.continueWalk;
    setup.useRect = run.useRect;
    setup.rect = run.rect;
    setup.useMask = run.mask;
    int16_t r = runFilter(host, setup);
    if (result)
        *result = r;
    else
        EXPECT_EQ(0, r);
    return host.image.pixels;
}

// The fire of the simulation run on a reduced copy, straight through the render pass's own
// simulation with the sizes a copy at that scale has (as the preview runs on its copy).
struct Reference {
    FireCapture fire;
    std::vector<uint8_t> heat, glow;
};

void simulateReference(EngineState& e, const std::vector<uint8_t>& copy, int32_t W, int32_t H, int32_t planes,
                       const FireSettings& settings, const PIRect& filterRect, double scale, Reference* out) {
    e.settings = settings;
    RenderState& r = e.render;
    r.renderMode = renderFinal;
    r.stepsPerCall = r.gustPos = settings.iterations;
    r.scaledWidth = truncToInt((filterRect.right - filterRect.left) / scale + 0.5);
    r.scaledHeight = truncToInt((filterRect.bottom - filterRect.top) / scale + 0.5);

    RenderContext c;
    memset(&c, 0, sizeof c);
    c.W = W;
    c.H = H;
    c.planes = planes;
    c.inData = copy.data();
    c.inRowBytes = W * planes;
    std::vector<uint8_t> small = copy; // the layers grow from the painted copy
    c.outData = small.data();
    c.outRowBytes = W * planes;
    c.fieldWidth = W + 4;
    c.fieldHeight = H + 5;
    c.finalRender = true;
    // The counts of a final render of the image reduced to that scale.
    c.countRight = reducedSize(filterRect.right, scale);
    c.countBottom = reducedSize(filterRect.bottom, scale);

    FireCapture& cap = out->fire;
    memset(&cap, 0, sizeof cap);
    cap.W = W;
    cap.H = H;
    cap.planes = 1 + settings.layers;
    out->heat.assign((size_t)W * H * cap.planes, 0);
    out->glow.assign((size_t)W * H, 0);
    cap.heat = out->heat.data();
    cap.glow = settings.glow ? out->glow.data() : nullptr;
    cap.areaW = filterRect.right - filterRect.left;
    cap.areaH = filterRect.bottom - filterRect.top;
    cap.time = settings.iterations;
    const EngineCallbacks none = {nullptr, nullptr, nullptr};
    bool aborted = false;
    ASSERT_TRUE(simulateFire(e, c, none, &cap, &aborted));
    ASSERT_FALSE(aborted);
}

// The reference painting: every heat plane enlarged and painted in turn below the filter's first
// row, then the glow over every row.
void paintReference(EngineState& e, TestImage* img, const PIRect& filterRect, const Reference& ref, const AxisMap& mx,
                    const AxisMap& my, std::vector<bool>* touched) {
    const FireCapture& cap = ref.fire;
    const int32_t W = filterRect.right - filterRect.left, H = filterRect.bottom - filterRect.top;
    Enlargement cols;
    ASSERT_TRUE(beginEnlargement(&cols, mx, cap.W, 0, W));
    std::vector<uint8_t> values(W);
    buildFirePalette(e);
    prepareFlameColours(e);
    prepareGlowTint(e);
    touched->assign((size_t)img->width * img->height, false);
    auto rowOf = [&](int32_t y) {
        return &img->pixels[((size_t)(filterRect.top + y) * img->width + filterRect.left) * img->planes];
    };
    auto note = [&](int32_t y) {
        for (int32_t x = 0; x < W; x++)
            if (values[x]) (*touched)[(size_t)(filterRect.top + y) * img->width + filterRect.left + x] = true;
    };
    // The detail finer than the cells, on every enlarged row.
    FireDetail detail;
    beginFireDetail(&detail, e, cap, mx, my, 0, W);
    std::vector<int32_t> detailWork(fireDetailScratch(detail) + 1);
    clearFireDetailScratch(detail, detailWork.data());
    for (int32_t plane = 0; plane < cap.planes; plane++) {
        fireDetailPlane(&detail, e, cap.heat + (size_t)plane * cap.W * cap.H, plane);
        for (int32_t y = 1; y < H; y++) {
            enlargeRow(cap.heat + (size_t)plane * cap.W * cap.H, cap.W, cap.H, cols, my, y, values.data());
            addFireDetail(detail, y, values.data(), detailWork.data());
            note(y);
            paintFlameRow(e, rowOf(y), values.data(), nullptr, W, img->planes, plane > 0);
        }
    }
    releaseFireDetail(&detail);
    if (cap.glow)
        for (int32_t y = 0; y < H; y++) {
            enlargeRow(cap.glow, cap.W, cap.H, cols, my, y, values.data());
            note(y);
            tintGlowRow(rowOf(y), values.data(), W, img->planes);
        }
    releaseEnlargement(&cols);
}

// Bright bars along the bottom of a black picture, one of them half covered by a green disc: the
// flames rise from the bottom and leave the top of the picture alone.
TestImage propertyImage() {
    TestImage img;
    img.width = 240;
    img.height = 160;
    img.planes = 3;
    img.pixels.assign((size_t)img.width * img.height * 3, 0);
    for (int32_t y = 120; y < 152; y++)
        for (int32_t x = 0; x < img.width; x++) {
            uint8_t* p = &img.pixels[((size_t)y * img.width + x) * 3];
            const bool bar = x % 45 < 15;
            const bool disc = (x - 180) * (x - 180) + (y - 132) * (y - 132) < 100;
            if (bar) p[0] = 250, p[1] = 200, p[2] = 90 + x % 7;
            if (disc) p[1] = 240;
        }
    return img;
}

const char* const propertySettings = "glow=1 glowSize=20 glowVolume=60 layers=1 iterations=10 density=100 speckle=200 drops=1";

// The whole run equals the base image with the enlarged fire of the simulation on the reduced
// copy: the host's copy at a whole factor (cell i is the image's pixel (inRect.left + i) x rate,
// as the filter host takes it), or the plug-in's own area average of the strips.
TEST(ScaledFire, ReducedRenderIsTheEnlargedSimulationOfTheReducedCopy) {
    const struct {
        const char* name;
        uint8_t fireScale;
        Walk run;
        bool hostCopy;
    } cases[] = {
        {"host copy", 25, Walk{}, true},
        {"host copy, strips, rectangle", 25, Walk{9, false, true, PIRect{5, 7, 154, 231}}, true},
        {"own reduction, continue walk", 25, Walk{13, true}, false},
        {"own reduction of a fractional scale", 40, Walk{10, false}, false},
        {"own reduction, rectangle", 40, Walk{0, true, true, PIRect{3, 6, 150, 200}}, false},
    };
    const TestImage image = propertyImage();
    for (const auto& c : cases) {
        FireSettings settings = settingsFrom(propertySettings);
        settings.fireScale = c.fireScale;
        std::vector<uint8_t> out = render(image, settings, c.run);

        PIRect filter = c.run.useRect ? c.run.rect : PIRect{0, 0, (int16_t)image.height, (int16_t)image.width};
        const int32_t W = filter.right - filter.left, H = filter.bottom - filter.top;
        const double scale = 100.0 / c.fireScale;
        std::vector<uint8_t> copy;
        int32_t cellsX, cellsY;
        AxisMap mx, my;
        if (c.hostCopy) {
            const int32_t rate = (int32_t)scale;
            const int32_t left = filter.left / rate, top = filter.top / rate;
            cellsX = filter.right / rate - left;
            cellsY = filter.bottom / rate - top;
            for (int32_t j = 0; j < cellsY; j++)
                for (int32_t i = 0; i < cellsX; i++) {
                    const uint8_t* p = &image.pixels[((size_t)(top + j) * rate * image.width + (left + i) * rate) * 3];
                    copy.insert(copy.end(), p, p + 3);
                }
            mx = AxisMap{1, rate, filter.left - left * rate};
            my = AxisMap{1, rate, filter.top - top * rate};
        } else {
            cellsX = reducedSize(W, scale);
            cellsY = reducedSize(H, scale);
            BoxReduction b;
            ASSERT_TRUE(beginBoxReduction(&b, W, H, cellsX, cellsY, 3, false));
            for (int32_t y = 0; y < H; y++)
                addBoxRow(&b, &image.pixels[((size_t)(filter.top + y) * image.width + filter.left) * 3], nullptr);
            finishBoxReduction(&b);
            copy.assign(b.pixels, b.pixels + (size_t)cellsX * cellsY * 3);
            releaseBoxReduction(&b);
            mx = tilingMap(W, cellsX);
            my = tilingMap(H, cellsY);
        }

        // The reference runs on an engine of its own, as the plug-in's is at the start of a run.
        std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
        Reference ref;
        simulateReference(*engine, copy, cellsX, cellsY, 3, settings, filter, scale, &ref);
        TestImage expect = image;
        std::vector<bool> touched;
        paintReference(*engine, &expect, filter, ref, mx, my, &touched);

        EXPECT_EQ(expect.pixels, out) << c.name;
        // Outside the fire every pixel is the image's own, at full resolution.
        size_t outside = 0, inside = 0;
        for (size_t i = 0; i < touched.size(); i++) {
            if (touched[i]) {
                inside++;
                continue;
            }
            outside++;
            ASSERT_EQ(0, memcmp(&image.pixels[i * 3], &out[i * 3], 3)) << c.name << " pixel " << i;
        }
        EXPECT_GT(inside, touched.size() / 20) << c.name;
        EXPECT_GT(outside, touched.size() / 20) << c.name;
    }
}

// What the host is asked for: at a whole factor, one reduced copy of the filter rectangle (nothing
// to write back), then the strips; otherwise a walk that only reads, then the walk that writes.
TEST(ScaledFire, TheHostIsAskedForTheCopyBeforeTheStripsAreWritten) {
    const struct {
        const char* settings;
        bool continueWalk;
        int reads;        // requests with nothing to write before the first strip written
        bool reducedCopy; // the first of them asks for a copy reduced by 4
    } cases[] = {
        {"fireScale=25", false, 1, true},
        {"fireScale=40", false, 5, false}, // 60 rows in strips of 13: five strips read
        {"fireScale=25", true, 5, false},
        {"fireScale=100", false, 0, false},
    };
    for (const auto& c : cases) {
        pluginPrepareRun();
        TestHost host;
        host.entry = ENTRYPOINT;
        host.image = sceneImage(120, 60, 3);
        RunSetup setup;
        setup.settings = settingsFrom(c.settings);
        setup.rows = 13;
        setup.continueWalk = c.continueWalk;
        ASSERT_EQ(0, runFilter(host, setup)) << c.settings;
        int reads = 0;
        size_t i = 0;
        for (; i < host.requestedOut.size(); i++) {
            const PIRect& r = host.requestedOut[i];
            if (r.bottom > r.top && r.right > r.left) break;
            reads++;
        }
        EXPECT_EQ(c.reads, reads) << c.settings << (c.continueWalk ? ", continue walk" : "");
        // Then the five strips that are written, top to bottom, over the whole width.
        ASSERT_EQ(i + 5, host.requestedOut.size()) << c.settings;
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(13 * k, host.requestedOut[i + k].top);
            EXPECT_EQ(120, host.requestedOut[i + k].right);
        }
        EXPECT_EQ(0x10000, host.record.inputRate) << "the strips come at full size";
    }
    // The reduced copy: the filter rectangle divided by the rate, asked at that input rate.
    pluginPrepareRun();
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = sceneImage(120, 60, 3);
    struct Seen {
        PIRect in;
        Fixed rate;
        bool seen = false;
    } static seen;
    seen = Seen();
    host.progressHook = [](void*, const FilterRecord& r, int32_t, int32_t) {
        if (!seen.seen) seen = Seen{r.inRect, r.inputRate, true};
    };
    RunSetup setup;
    setup.settings = settingsFrom("fireScale=25");
    ASSERT_EQ(0, runFilter(host, setup));
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(4 << 16, seen.rate);
    EXPECT_EQ(0, seen.in.top);
    EXPECT_EQ(15, seen.in.bottom);
    EXPECT_EQ(30, seen.in.right);
}

// One simulation for the whole filter rectangle: however the host cuts the image, the bytes are
// the same; and the plug-in's own reduction gives the same copy in either walk.
TEST(ScaledFire, StripsDoNotChangeTheFire) {
    const TestImage image = sceneImage(180, 70, 4);
    const char* settings[] = {
        "fireScale=25 sparks=1 glow=1 layers=2 iterations=10 density=100 speckle=200",
        "fireScale=40 drops=1 windStrength=150 windAngle=60 density=100 speckle=200 sourceMode=3",
        "fireScale=50 burn=1 burnShape=1 burnDirection=4 phase=500 sourceMode=0 speckle=200",
        "fireScale=30 burn=1 burnShape=2 phase=600 glow=1 speckle=250",
        "fireScale=0 density=100 speckle=250", // automatic: this small image renders at full scale
    };
    for (const char* text : settings) {
        const FireSettings s = settingsFrom(text);
        const std::vector<uint8_t> whole = render(image, s, Walk{});
        EXPECT_NE(image.pixels, whole) << text;
        if (s.fireScale == fireScaleAutomatic) {
            FireSettings full = s;
            full.fireScale = fireScaleFull;
            EXPECT_EQ(render(image, full, Walk{}), whole) << "no larger than the engine's own size";
            continue;
        }
        for (int32_t rows : {1, 7, 13})
            EXPECT_EQ(whole, render(image, s, Walk{rows, false})) << text << ", advance walk, strips of " << rows;
        const std::vector<uint8_t> own = render(image, s, Walk{0, true});
        for (int32_t rows : {5, 16}) EXPECT_EQ(own, render(image, s, Walk{rows, true})) << text << ", continue walk";
        if (s.fireScale == 40) {
            EXPECT_EQ(own, whole) << "a fractional scale reduces the strips itself in both walks";
        }
    }
}

// The highest row that shows fire, as a share of the height from the bottom (0: no fire). The
// scene is grey, so a pixel whose red and blue differ is coloured by the flames.
double fireTop(const uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, int32_t planes) {
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint8_t* p = pixels + (size_t)y * rowBytes + (size_t)x * planes;
            if (abs(p[0] - p[2]) > 40) return 1.0 - (double)y / height;
        }
    return 0.0;
}

struct FrameTops {
    double top = 0;
    int frames = 0;
};

bool noteFrame(void* user, const PreviewFrame& frame) {
    FrameTops& t = *(FrameTops*)user;
    t.frames++;
    t.top = fireTop(frame.pixels, frame.rowBytes, frame.width, frame.height, frame.planes);
    return true;
}

// A 24-megapixel image at the automatic scale: its flames rise as far, for the image's height, as
// the preview's do after the same number of steps. A black scene with a bright band low down,
// where the flames start.
TEST(ScaledFire, AutomaticScaleKeepsThePreviewsProportions) {
    TestImage image;
    image.width = 6000;
    image.height = 4000;
    image.planes = 3;
    image.pixels.assign((size_t)image.width * image.height * 3, 0);
    for (int32_t y = 3300; y < 3600; y++) memset(&image.pixels[(size_t)y * image.width * 3], 240, (size_t)image.width * 3);
    const FireSettings s = settingsFrom("fireScale=0 density=100 speckle=160 iterations=40");

    std::vector<uint8_t> final = render(image, s, Walk{});
    const double finalTop = fireTop(final.data(), image.width * 3, image.width, image.height, 3);

    pluginPrepareRun();
    TestHost host;
    host.image = image;
    FrameTops tops;
    char error[200] = "";
    ASSERT_TRUE(pluginPreviewAnimation(host, s, 152, 150, 40, noteFrame, &tops, error, sizeof error)) << error;
    ASSERT_EQ(40, tops.frames);

    const double band = 1.0 - 3300.0 / 4000.0; // the flames' base, as a share of the height
    const double finalHeight = finalTop - band, previewHeight = tops.top - band;
    EXPECT_GT(previewHeight, 0.05);
    EXPECT_NEAR(finalHeight, previewHeight, 0.2 * previewHeight)
        << "tallest flame: final " << finalHeight << ", preview " << previewHeight;
}

// The preview at a reduced scale is a window onto the simulation the final render runs: the whole
// area's copy on the final's grid, carried on from frame to frame. In the fitted view each preview
// pixel shows the final coloured and then averaged: its cells coloured over the photo's area average
// on the grid, their mean; where its pixels are smaller than a cell, the cells enlarged as the final
// render enlarges them and painted over the preview's own image.
struct WindowCheck {
    const TestHost* host;
    int32_t cellsX, cellsY;
    bool reduce;
    std::vector<std::vector<uint8_t>> frames;
};

bool checkWindowFrame(void* user, const PreviewFrame& frame) {
    WindowCheck& w = *(WindowCheck*)user;
    // The frames come from the plug-in's engine, as the dialog's do.
    EngineState& e = pluginEngine;
    const RenderState& r = e.render;
    EXPECT_EQ(w.cellsX, r.bufferWidth) << "the preview simulates on the final render's grid";
    EXPECT_EQ(w.cellsY, r.bufferHeight);
    const int32_t fw = r.bufferWidth + 4;
    auto heat = [&](int32_t i, int32_t j) { return (int32_t)r.heatField[(size_t)(j + 4) * fw + i + 2]; };

    const FilterRecord& f = w.host->record;
    std::vector<uint8_t> expect;
    for (int32_t y = 0; y < frame.height; y++) {
        const uint8_t* in = (const uint8_t*)f.inData + (size_t)y * f.inRowBytes;
        expect.insert(expect.end(), in, in + (size_t)frame.width * frame.planes);
    }
    buildFirePalette(e);
    prepareFlameColours(e);
    std::vector<uint8_t> values(frame.width);
    Enlargement cols = {};
    const AxisMap mx = tilingMap(frame.width, w.cellsX), my = tilingMap(frame.height, w.cellsY);
    std::vector<uint8_t> grid((size_t)w.cellsX * w.cellsY);
    for (int32_t j = 0; j < w.cellsY; j++)
        for (int32_t i = 0; i < w.cellsX; i++) grid[(size_t)j * w.cellsX + i] = (uint8_t)heat(i, j);
    if (!w.reduce) {
        EXPECT_TRUE(beginEnlargement(&cols, mx, w.cellsX, 0, frame.width));
    }
    if (w.reduce) {
        // Two by two cells a preview pixel: each cell coloured over the grid's copy of the photo
        // (the first row takes no colour), then their mean, halves rounded up.
        const BoxReduction& b = e.previewSource.copy;
        const size_t cellRow = (size_t)w.cellsX * frame.planes;
        std::vector<uint8_t> cells(b.pixels, b.pixels + cellRow * w.cellsY);
        std::vector<uint8_t> heats(w.cellsX);
        for (int32_t j = 1; j < w.cellsY; j++) {
            for (int32_t i = 0; i < w.cellsX; i++) heats[i] = (uint8_t)heat(i, j);
            paintFlameRow(e, &cells[(size_t)j * cellRow], heats.data(), nullptr, w.cellsX, frame.planes, false);
        }
        for (int32_t y = 0; y < frame.height; y++)
            for (int32_t x = 0; x < frame.width; x++)
                for (int32_t p = 0; p < frame.planes; p++) {
                    const uint8_t* c = &cells[(size_t)(2 * y) * cellRow + (size_t)(2 * x) * frame.planes + p];
                    expect[((size_t)y * frame.width + x) * frame.planes + p] =
                        (uint8_t)((c[0] + c[frame.planes] + c[cellRow] + c[cellRow + frame.planes] + 2) / 4);
                }
    }
    // Image pixels smaller than the cells take the detail the final gives them, moved as far as the
    // preview's steps have carried it.
    FireCapture cap;
    memset(&cap, 0, sizeof cap);
    cap.W = w.cellsX, cap.H = w.cellsY, cap.planes = 1, cap.heat = grid.data();
    cap.areaW = frame.width, cap.areaH = frame.height, cap.time = e.previewSource.steps;
    FireDetail detail;
    memset(&detail, 0, sizeof detail);
    if (!w.reduce) {
        EXPECT_TRUE(beginFireDetail(&detail, e, cap, mx, my, 0, frame.width));
    }
    std::vector<int32_t> detailWork(fireDetailScratch(detail) + 1);
    clearFireDetailScratch(detail, detailWork.data());
    fireDetailPlane(&detail, e, grid.data(), 0);
    for (int32_t y = 1; !w.reduce && y < frame.height; y++) {
        enlargeRow(grid.data(), w.cellsX, w.cellsY, cols, my, y, values.data());
        addFireDetail(detail, y, values.data(), detailWork.data());
        paintFlameRow(e, &expect[(size_t)y * frame.width * frame.planes], values.data(), nullptr, frame.width,
                      frame.planes, false);
    }
    releaseEnlargement(&cols);
    releaseFireDetail(&detail);
    std::vector<uint8_t> got;
    for (int32_t y = 0; y < frame.height; y++)
        got.insert(got.end(), frame.pixels + (size_t)y * frame.rowBytes,
                   frame.pixels + (size_t)y * frame.rowBytes + (size_t)frame.width * frame.planes);
    EXPECT_EQ(expect, got) << "frame " << frame.index;
    w.frames.push_back(got);
    return true;
}

TEST(ScaledFire, ThePreviewIsAWindowOntoTheFinalsSimulation) {
    // 600 x 400 at fireScale 50: a grid of 300 x 200 cells. The fitted preview shows 4 image pixels
    // a preview pixel (2 x 2 cells); a preview area as large as the image shows 1 (half a cell),
    // with the final's detail.
    const TestImage image = sceneImage(600, 400, 3);
    const FireSettings s = settingsFrom("fireScale=50 density=100 speckle=120 sparks=1 drops=1");
    const struct {
        int32_t areaWidth, areaHeight;
        bool reduce;
    } views[] = {{152, 150, true}, {600, 400, false}};
    for (const auto& v : views) {
        pluginPrepareRun();
        TestHost host;
        host.image = image;
        WindowCheck check;
        check.host = &host;
        check.cellsX = 300;
        check.cellsY = 200;
        check.reduce = v.reduce;
        char error[200] = "";
        ASSERT_TRUE(pluginPreviewAnimation(host, s, v.areaWidth, v.areaHeight, 6, checkWindowFrame, &check, error,
                                           sizeof error))
            << error;
        ASSERT_EQ(6u, check.frames.size());
        // The fire carries on from frame to frame.
        EXPECT_NE(check.frames[1], check.frames[5]);
        size_t coloured = 0;
        for (size_t i = 0; i < check.frames[5].size(); i += 3)
            coloured += abs(check.frames[5][i] - check.frames[5][i + 2]) > 40;
        EXPECT_GT(coloured, check.frames[5].size() / 3 / 50) << "the preview shows fire";
    }
    pluginPrepareRun();
}

// No memory for the copy, the simulation or the painting: no crash, every block obtained is given
// back, and without the first block the strips keep their base image.
TEST(ScaledFire, MissingMemoryIsSafe) {
    const TestImage image = sceneImage(120, 60, 3);
    for (bool continueWalk : {false, true})
        for (const char* text : {"fireScale=25 layers=1 glow=1", "fireScale=40 sparks=1 sourceMode=0"})
            for (int failAfter = 0; failAfter < 14; failAfter++) {
                pluginPrepareRun();
                const size_t held = engineMemory.inUse;
                engineFailAllocationsAfter = failAfter;
                std::vector<uint8_t> out = render(image, settingsFrom(text), Walk{17, continueWalk});
                engineFailAllocationsAfter = -1;
                EXPECT_EQ(held, engineMemory.inUse) << text << " " << failAfter;
                if (failAfter == 0) {
                    EXPECT_EQ(image.pixels, out) << text;
                }
            }
}

TEST(ScaledFire, AnAbortDuringTheReducedSimulationEndsTheRun) {
    const TestImage image = sceneImage(120, 60, 3);
    for (bool continueWalk : {false, true}) {
        int16_t result = 0;
        Walk run{0, continueWalk};
        run.abortAfter = 4;
        std::vector<uint8_t> out = render(image, settingsFrom("fireScale=25 iterations=100000"), run, &result);
        EXPECT_EQ(userCanceledErr, result) << continueWalk;
        EXPECT_EQ(image.pixels, out) << "nothing written";
    }
}

TEST(ScaledFire, OddGeometryAndSettingsAreSafe) {
    const char* settings[] = {
        "fireScale=1 sparks=1 glow=1 drops=1 layers=3",
        "fireScale=0 sourceMode=0 glow=1 layers=1",
        "fireScale=99 sourceMode=1 burn=1 burnShape=0 phase=400 layers=2 burnAnimated=0",
        "fireScale=7 sourceMode=0 burn=1 burnShape=3 phase=300 glow=1 invertSource=1",
        "fireScale=33 direction=9 windStrength=255 density=255 sparkDensity=255 speckle=255",
    };
    int n = 0;
    for (int planes : {3, 4, 5})
        for (int32_t size : {1, 3, 40})
            for (const char* text : settings) {
                // Selection and walk take turns, so that every combination comes up.
                const bool mask = n % 2 == 1, continueWalk = n / 2 % 2 == 1;
                n++;
                TestImage image = sceneImage(size, size / 2 + 1, planes);
                if (mask) {
                    image.mask.assign((size_t)image.width * image.height, 0);
                    for (size_t i = 0; i < image.mask.size(); i += 2) image.mask[i] = 255;
                }
                Walk run{3, continueWalk};
                run.mask = mask;
                std::vector<uint8_t> out = render(image, settingsFrom(text), run);
                EXPECT_EQ(image.pixels.size(), out.size());
            }
}

} // namespace
