// Detail finer than the cells of an enlarged fire: on a large photo at the automatic scale the
// flames have, at 1:1, the structure of flames rendered at their own size; the detail follows the
// heat's changes only, rises with the flames, and keeps away when the painted pixels are too
// coarse to show it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/render.h"
#include "engine/resample.h"
#include "filterhost/filter_host.h"
#include "host/entry.h"
#include "host/native_seam.h"
#include "presets/preset_codec.h"
#include "tests/native/engine_testing.h"

namespace {

TestImage boxReduced(const TestImage& in, int32_t rate) {
    TestImage out;
    out.width = in.width / rate, out.height = in.height / rate, out.planes = 3;
    out.pixels.resize((size_t)out.width * out.height * 3);
    for (int32_t y = 0; y < out.height; y++)
        for (int32_t x = 0; x < out.width; x++)
            for (int32_t c = 0; c < 3; c++) {
                uint32_t sum = 0;
                for (int32_t j = 0; j < rate; j++)
                    for (int32_t i = 0; i < rate; i++)
                        sum += in.pixels[((size_t)(y * rate + j) * in.width + x * rate + i) * in.planes + c];
                out.pixels[((size_t)y * out.width + x) * 3 + c] = (uint8_t)(sum / (rate * rate));
            }
    return out;
}

// Bilinear enlargement, as an image editor enlarges a photo.
TestImage enlarged(const TestImage& in, int32_t W, int32_t H) {
    TestImage out;
    out.width = W, out.height = H, out.planes = 3;
    out.pixels.resize((size_t)W * H * 3);
    for (int32_t y = 0; y < H; y++) {
        const int64_t sy = ((2 * (int64_t)y + 1) * in.height * 128) / H - 128;
        const int32_t y0 = sy < 0 ? 0 : (int32_t)(sy >> 8), fy = sy < 0 ? 0 : (int32_t)(sy & 255);
        const int32_t y1 = y0 + 1 < in.height ? y0 + 1 : y0;
        for (int32_t x = 0; x < W; x++) {
            const int64_t sx = ((2 * (int64_t)x + 1) * in.width * 128) / W - 128;
            const int32_t x0 = sx < 0 ? 0 : (int32_t)(sx >> 8), fx = sx < 0 ? 0 : (int32_t)(sx & 255);
            const int32_t x1 = x0 + 1 < in.width ? x0 + 1 : x0;
            for (int32_t c = 0; c < 3; c++) {
                auto at = [&](int32_t i, int32_t j) { return (int32_t)in.pixels[((size_t)j * in.width + i) * in.planes + c]; };
                const int32_t top = at(x0, y0) * (256 - fx) + at(x1, y0) * fx;
                const int32_t bottom = at(x0, y1) * (256 - fx) + at(x1, y1) * fx;
                out.pixels[((size_t)y * W + x) * 3 + c] = (uint8_t)((top * (256 - fy) + bottom * fy + 32768) >> 16);
            }
        }
    }
    return out;
}

std::vector<uint8_t> rendered(const TestImage& image, const FireSettings& settings) {
    pluginPrepareRun();
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = image;
    RunSetup setup;
    setup.settings = settings;
    EXPECT_EQ(0, runFilter(host, setup));
    return host.image.pixels;
}

// The flames' structure at 1:1: the mean change of brightness from a pixel to its right and lower
// neighbours, over the pixels the fire changed (more than 40 levels in a channel).
double structureOf(const TestImage& photo, const std::vector<uint8_t>& fired, double* coverage) {
    const int32_t W = photo.width, H = photo.height;
    auto luma = [&](int32_t x, int32_t y) {
        const uint8_t* p = &fired[((size_t)y * W + x) * 3];
        return (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
    };
    double sum = 0;
    size_t n = 0;
    for (int32_t y = 0; y + 1 < H; y++)
        for (int32_t x = 0; x + 1 < W; x++) {
            const uint8_t* f = &fired[((size_t)y * W + x) * 3];
            const uint8_t* p = &photo.pixels[((size_t)y * W + x) * 3];
            if (abs(f[0] - p[0]) <= 40 && abs(f[1] - p[1]) <= 40 && abs(f[2] - p[2]) <= 40) continue;
            sum += abs(luma(x + 1, y) - luma(x, y)) + abs(luma(x, y + 1) - luma(x, y));
            n++;
        }
    *coverage = (double)n / ((double)W * H);
    return n ? sum / (double)n : 0.0;
}

TEST(FireDetail, FlamesAtOneToOneHaveTheStructureOfFlamesAtTheirOwnSize) {
    TestImage photo;
    char error[600];
    if (!loadImageFile("/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg", &photo, error, sizeof error))
        GTEST_SKIP() << "no photograph here (plasma-workspace-wallpapers)";
    FireSettings s;
    defaultSettings(&s);
    const std::string preset = std::string(ZEL_SOURCE_DIR) + "/resources/presets/Devi20Rodev/photo-ablaze.zrv";
    ASSERT_TRUE(loadPresetFile(preset.c_str(), &s));
    const TestImage small = boxReduced(photo, 4);         // 640 x 400: the engine's own size
    const TestImage large = enlarged(photo, 6000, 3750); // 24 megapixels
    s.fireScale = 100;
    double smallCover, largeCover;
    const double own = structureOf(small, rendered(small, s), &smallCover);
    s.fireScale = 0;
    const double automatic = structureOf(large, rendered(large, s), &largeCover);
    printf("structure inside the flames at 1:1: %.1f levels a pixel at 640 pixels and the full scale (%.1f%% of "
           "the picture burns), %.1f at 6000 pixels and the automatic scale (%.1f%%)\n",
           own, 100 * smallCover, automatic, 100 * largeCover);
    // Without the detail the large photo's flames measure about a ninth of the small one's; with it
    // more than half. (Moving the heat farther would measure more, but folds it into grain.)
    EXPECT_GE(automatic, own / 2);
    pluginPrepareRun();
}

// A grid enlarged 8 times through the detail, as the painting does it: row by row, the enlarged
// heat and then the moved reading.
struct Painted {
    int32_t W, H; // pixels
    std::vector<uint8_t> plain, detailed;
};

// everyCell: the detail reads every cell, even those it would leave out as even.
Painted paintGrid(const std::vector<uint8_t>& grid, int32_t cellsX, int32_t cellsY, int64_t time, int32_t factor = 8,
                  bool everyCell = false) {
    std::unique_ptr<EngineState> e = std::make_unique<EngineState>();
    FireCapture cap;
    memset(&cap, 0, sizeof cap);
    cap.W = cellsX, cap.H = cellsY, cap.planes = 1;
    cap.heat = const_cast<uint8_t*>(grid.data());
    cap.areaW = cellsX * factor, cap.areaH = cellsY * factor;
    cap.time = time;
    Painted p;
    p.W = cap.areaW, p.H = cap.areaH;
    const AxisMap mx = tilingMap(p.W, cellsX), my = tilingMap(p.H, cellsY);
    Enlargement cols;
    EXPECT_TRUE(beginEnlargement(&cols, mx, cellsX, 0, p.W));
    FireDetail d;
    const bool on = beginFireDetail(&d, *e, cap, mx, my, 0, p.W);
    EXPECT_EQ(factor >= 2, on);
    std::vector<int32_t> work(fireDetailScratch(d) + 1);
    clearFireDetailScratch(d, work.data());
    fireDetailPlane(&d, *e, grid.data(), 0);
    if (on && everyCell) memset(d.reach, 1, (size_t)cellsX * cellsY);
    p.plain.resize((size_t)p.W * p.H);
    p.detailed.resize((size_t)p.W * p.H);
    for (int32_t y = 0; y < p.H; y++) {
        uint8_t* row = &p.plain[(size_t)y * p.W];
        enlargeRow(grid.data(), cellsX, cellsY, cols, my, y, row);
        memcpy(&p.detailed[(size_t)y * p.W], row, (size_t)p.W);
        addFireDetail(d, y, &p.detailed[(size_t)y * p.W], work.data());
    }
    releaseFireDetail(&d);
    releaseEnlargement(&cols);
    return p;
}

// A flame: cold on the left, a hot body whose heat falls off towards its top and sides, and a
// saturated core.
std::vector<uint8_t> flameGrid(int32_t W, int32_t H) {
    std::vector<uint8_t> g((size_t)W * H, 0);
    for (int32_t j = 0; j < H; j++)
        for (int32_t i = W / 3; i < W; i++) {
            const int32_t fromEdge = i - W / 3, height = H - j;
            int32_t v = fromEdge * 40 + height * 12;
            g[(size_t)j * W + i] = (uint8_t)(v > 255 ? 255 : v);
        }
    return g;
}

TEST(FireDetail, MovesTheHeatOnlyWhereItChanges) {
    const int32_t W = 48, H = 40;
    const std::vector<uint8_t> grid = flameGrid(W, H);
    const Painted p = paintGrid(grid, W, H, 80);
    size_t rimChanged = 0, rim = 0;
    for (int32_t y = 0; y < p.H; y++)
        for (int32_t x = 0; x < p.W; x++) {
            const size_t i = (size_t)y * p.W + x;
            const int32_t cell = (x / 8) - W / 3;
            // Far from any heat (five cells and more) it stays cold; deep in the saturated core it
            // stays saturated.
            if (cell < -5) {
                EXPECT_EQ(0, p.detailed[i]) << x << "," << y;
            }
            if (cell > 12 && y < p.H - 80) {
                EXPECT_EQ(255, p.detailed[i]) << x << "," << y;
            }
            if (p.plain[i] > 20 && p.plain[i] < 200) rim++, rimChanged += p.detailed[i] != p.plain[i];
        }
    // Where the heat changes from cell to cell, most pixels read it from elsewhere.
    EXPECT_GT(rimChanged, rim / 2);
}

TEST(FireDetail, CellsLeftOutAreThoseNoMoveCouldChange) {
    // Tongues of heat with cold air above and beside them: the long moves along the flow read
    // far. A pixel of a cell left out keeps the enlarged heat; had it read its move, the heat
    // would have been within the flat threshold (lifted) of it, or a tongue ends in a straight
    // line at the cell's edge.
    const int32_t W = 48, H = 48;
    std::vector<uint8_t> grid((size_t)W * H, 0);
    for (int32_t i = 12; i < 36; i++) {
        const int32_t top = 24 + (i * 7) % 5;
        for (int32_t j = top; j < H; j++) grid[(size_t)j * W + i] = (uint8_t)((j - top) * 40 + 60 > 255 ? 255 : (j - top) * 40 + 60);
    }
    const int32_t most = fireDetailFlat * (256 + fireDetailLift) / 256 + 1;
    for (int64_t time : {0, 40, 97}) {
        const Painted some = paintGrid(grid, W, H, time), every = paintGrid(grid, W, H, time, 8, true);
        int32_t worst = 0;
        for (size_t i = 0; i < some.detailed.size(); i++) {
            const int32_t gap = abs(some.detailed[i] - every.detailed[i]);
            worst = gap > worst ? gap : worst;
        }
        EXPECT_LE(worst, most) << "at time " << time;
    }
}

TEST(FireDetail, RisesWithTheFlames) {
    // The detail of a step later is the detail of now moved up: the rows of the later frame match
    // the rows of the earlier one some pixels below them better than at any other shift.
    const int32_t W = 48, H = 40;
    const std::vector<uint8_t> grid = flameGrid(W, H);
    const Painted a = paintGrid(grid, W, H, 80), b = paintGrid(grid, W, H, 81);
    int32_t best = 0;
    double bestScore = 1e300;
    for (int32_t shift = -12; shift <= 12; shift++) {
        double score = 0;
        for (int32_t y = 40; y < a.H - 40; y++)
            for (int32_t x = W / 3 * 8 - 24; x < W / 3 * 8 + 24; x++) {
                const int32_t later = b.detailed[(size_t)y * a.W + x] - b.plain[(size_t)y * a.W + x];
                const int32_t earlier =
                    a.detailed[(size_t)(y + shift) * a.W + x] - a.plain[(size_t)(y + shift) * a.W + x];
                score += (later - earlier) * (later - earlier);
            }
        if (score < bestScore) bestScore = score, best = shift;
    }
    EXPECT_GT(best, 0) << "the detail moved " << (best < 0 ? "down" : "nowhere");
}

TEST(FireDetail, NoneWhereThePixelsAreNoSmallerThanHalfACell) {
    const std::vector<uint8_t> grid = flameGrid(24, 20);
    paintGrid(grid, 24, 20, 10, 1); // EXPECTs that no detail begins
}

} // namespace
