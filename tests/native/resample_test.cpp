// The fire scale's arithmetic and the resampling behind it: the area average that reduces an
// image strip by strip, the smooth enlargement of a grid back to pixels, and the area average of
// a grid onto coarser pixels.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/fire_scale.h"
#include "engine/render.h"
#include "engine/resample.h"

namespace {

TEST(FireScale, SimulationScale) {
    struct {
        int32_t fireScale, width, height;
        double scale; // image pixels per cell
        int32_t cellsX, cellsY;
    } cases[] = {
        {100, 6000, 4000, 1.0, 6000, 4000}, // full scale, whatever the image
        {255, 6000, 4000, 1.0, 6000, 4000},
        {50, 6000, 4000, 2.0, 3000, 2000},
        {25, 300, 200, 4.0, 75, 50},
        {1, 100, 50, 100.0, 1, 1},
        {0, 6000, 4000, 6000.0 / 768, 768, 512}, // automatic: the longer side becomes 768 cells
        {0, 4000, 6000, 6000.0 / 768, 512, 768},
        {0, 2560, 1600, 2560.0 / 768, 768, 480},
        {0, 32767, 1, 32767.0 / 768, 768, 1},
        {0, 769, 300, 769.0 / 768, 768, 300},
        {0, 768, 768, 1.0, 768, 768}, // no larger than the engine's own size: full scale
        {0, 640, 400, 1.0, 640, 400},
        {0, 1, 1, 1.0, 1, 1},
    };
    for (const auto& c : cases) {
        const double scale = fireSimulationScale(c.fireScale, c.width, c.height);
        EXPECT_DOUBLE_EQ(c.scale, scale) << c.fireScale << " " << c.width << "x" << c.height;
        EXPECT_EQ(c.scale > 1.0, fireScaleReduces(c.fireScale, c.width, c.height)) << c.fireScale << " " << c.width;
        EXPECT_EQ(c.cellsX, reducedSize(c.width, scale)) << c.fireScale << " " << c.width;
        EXPECT_EQ(c.cellsY, reducedSize(c.height, scale)) << c.fireScale << " " << c.height;
    }
}

TEST(FireScale, ReducedSizes) {
    EXPECT_EQ(60, reducedSize(240, 4.0));
    EXPECT_EQ(38, reducedSize(150, 4.0)); // 37.5 rounds up
    EXPECT_EQ(96, reducedSize(240, 2.5));
    EXPECT_EQ(1, reducedSize(3, 100.0));
    EXPECT_EQ(0, reducedSize(0, 2.0));
    EXPECT_EQ(7, reducedSize(7, 1.0));
    EXPECT_EQ(7, reducedSize(7, NAN));
}

// The reference: every pixel's share of every cell computed directly, as lengths on the axis
// where pixel x covers [x cells, (x + 1) cells) and cell i covers [i size, (i + 1) size).
int64_t overlap(int64_t pixel, int64_t cell, int64_t size, int64_t cells) {
    int64_t lo = pixel * cells > cell * size ? pixel * cells : cell * size;
    int64_t hi = (pixel + 1) * cells < (cell + 1) * size ? (pixel + 1) * cells : (cell + 1) * size;
    return hi > lo ? hi - lo : 0;
}

std::vector<uint8_t> referenceAverage(const std::vector<uint8_t>& px, int32_t W, int32_t H, int32_t n, int32_t cellsX,
                                      int32_t cellsY) {
    std::vector<uint8_t> out((size_t)cellsX * cellsY * n);
    const uint64_t total = (uint64_t)W * H;
    for (int32_t j = 0; j < cellsY; j++)
        for (int32_t i = 0; i < cellsX; i++)
            for (int32_t ch = 0; ch < n; ch++) {
                uint64_t sum = 0;
                for (int32_t y = 0; y < H; y++)
                    for (int32_t x = 0; x < W; x++)
                        sum += (uint64_t)(overlap(x, i, W, cellsX) * overlap(y, j, H, cellsY)) *
                               px[((size_t)y * W + x) * n + ch];
                out[((size_t)j * cellsX + i) * n + ch] = (uint8_t)((sum + total / 2) / total);
            }
    return out;
}

TEST(Resample, BoxReductionIsTheAreaAverage) {
    // Four pixels onto three cells: each cell takes three quarters of one pixel and a quarter of
    // the next, or half of each.
    {
        BoxReduction b;
        ASSERT_TRUE(beginBoxReduction(&b, 4, 1, 3, 1, 1, false));
        const uint8_t row[4] = {0, 100, 200, 40};
        addBoxRow(&b, row, nullptr);
        finishBoxReduction(&b);
        EXPECT_EQ(25, b.pixels[0]);  // (3 x 0 + 1 x 100) / 4
        EXPECT_EQ(150, b.pixels[1]); // (2 x 100 + 2 x 200) / 4
        EXPECT_EQ(80, b.pixels[2]);  // (1 x 200 + 3 x 40) / 4
        releaseBoxReduction(&b);
    }
    const struct {
        int32_t W, H, cellsX, cellsY, planes;
        bool mask;
    } cases[] = {{9, 7, 3, 2, 3, false}, {10, 6, 4, 5, 4, true}, {13, 11, 13, 11, 3, false},
                 {31, 5, 7, 1, 5, true},  {6, 9, 1, 1, 3, true},   {17, 12, 6, 5, 3, false}};
    for (const auto& c : cases) {
        TestImage img = makeTestImage(c.W, c.H, c.planes, (uint32_t)(c.W * 31 + c.cellsX));
        TestImage maskImage = makeTestImage(c.W, c.H, 1, 99);
        std::vector<uint8_t> joined; // pixels and mask as one image of planes + 1 channels
        for (size_t p = 0; p < (size_t)c.W * c.H; p++) {
            joined.insert(joined.end(), &img.pixels[p * c.planes], &img.pixels[p * c.planes] + c.planes);
            joined.push_back(maskImage.pixels[p]);
        }
        std::vector<uint8_t> expect = referenceAverage(joined, c.W, c.H, c.planes + 1, c.cellsX, c.cellsY);
        BoxReduction b;
        ASSERT_TRUE(beginBoxReduction(&b, c.W, c.H, c.cellsX, c.cellsY, c.planes, c.mask));
        for (int32_t y = 0; y < c.H; y++)
            addBoxRow(&b, &img.pixels[(size_t)y * c.W * c.planes], &maskImage.pixels[(size_t)y * c.W]);
        finishBoxReduction(&b);
        for (int32_t i = 0; i < c.cellsX * c.cellsY; i++) {
            for (int32_t ch = 0; ch < c.planes; ch++)
                ASSERT_EQ(expect[(size_t)i * (c.planes + 1) + ch], b.pixels[(size_t)i * c.planes + ch])
                    << c.W << "x" << c.H << " cell " << i << " channel " << ch;
            if (c.mask) {
                ASSERT_EQ(expect[(size_t)i * (c.planes + 1) + c.planes], b.mask[i]) << "mask cell " << i;
            }
        }
        EXPECT_EQ(c.mask, b.mask != nullptr);
        releaseBoxReduction(&b);
    }
}

TEST(Resample, BoxReductionOfABrightLargePictureIsTheAreaAverage) {
    // Sums past 31 bits: a bright picture of more than 2^31 / 257 pixels (smaller pictures'
    // averages are taken in 32-bit integers).
    const int32_t W = 4099, H = 2101;
    std::vector<uint8_t> px((size_t)W * H * 3);
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(250 + i % 6);
    const std::vector<uint8_t> expect = referenceAverage(px, W, H, 3, 2, 1);
    BoxReduction b;
    ASSERT_TRUE(beginBoxReduction(&b, W, H, 2, 1, 3, false));
    for (int32_t y = 0; y < H; y++) addBoxRow(&b, &px[(size_t)y * W * 3], nullptr);
    finishBoxReduction(&b);
    for (int32_t i = 0; i < 6; i++) EXPECT_EQ(expect[(size_t)i], b.pixels[i]) << "value " << i;
    releaseBoxReduction(&b);
}

TEST(Resample, BoxReductionRefusesWhatItCannotHold) {
    BoxReduction b;
    EXPECT_FALSE(beginBoxReduction(&b, 0, 5, 1, 1, 3, false));
    EXPECT_FALSE(beginBoxReduction(&b, 5, 5, 6, 1, 3, false)); // a grid larger than the area
    EXPECT_FALSE(beginBoxReduction(&b, 5, 5, 2, 0, 3, false));
    EXPECT_FALSE(beginBoxReduction(&b, 5, 5, 2, 2, 0, false));
    engineFailAllocationsAfter = 2;
    EXPECT_FALSE(beginBoxReduction(&b, 5, 5, 2, 2, 3, false));
    engineFailAllocationsAfter = -1;
    EXPECT_EQ(nullptr, b.pixels);
    // Rows past the area's height and rows never fed change nothing and count as zero.
    ASSERT_TRUE(beginBoxReduction(&b, 2, 2, 1, 1, 1, false));
    const uint8_t row[2] = {200, 200};
    addBoxRow(&b, row, nullptr);
    finishBoxReduction(&b);
    addBoxRow(&b, row, nullptr);
    EXPECT_EQ(100, b.pixels[0]);
    releaseBoxReduction(&b);
}

TEST(Resample, CellOfAPixelAndItsPlaceBetweenCentres) {
    // Four pixels a cell: the centre of cell 0 lies between pixels 1 and 2 (at 2.0), so the centre
    // of pixel 2 (2.5) lies 1/8 of a cell past it.
    const AxisMap four = {1, 4, 0};
    const struct {
        int32_t x, cell, fraction, box;
    } cases[] = {
        {0, 0, 0, 0},   // before the first centre: clamped to it
        {1, 0, 0, 0},
        {2, 0, 32, 0},  // 2.5 / 4 - 0.5 = 1/8
        {5, 0, 224, 1}, // 7/8 of the way from cell 0 to cell 1, inside the box of cell 1
        {6, 1, 32, 1},
        {14, 3, 0, 3},  // past the last centre of a four-cell grid
    };
    for (const auto& c : cases) {
        int32_t cell, fraction;
        cellPosition(four, c.x, 4, &cell, &fraction);
        EXPECT_EQ(c.cell, cell) << c.x;
        EXPECT_EQ(c.fraction, fraction) << c.x;
        EXPECT_EQ(c.box, cellOfPixel(four, c.x, 4)) << c.x;
    }
    // An origin moves the pixels along the cells: with origin 3 pixel 1 is the first of cell 1.
    EXPECT_EQ(0, cellOfPixel(AxisMap{1, 4, 3}, 0, 9));
    EXPECT_EQ(1, cellOfPixel(AxisMap{1, 4, 3}, 1, 9));
    // Pixels of 3 units over cells of 2: pixel 1 (units 3..6, centre 4.5) lies in cell 2.
    EXPECT_EQ(2, cellOfPixel(AxisMap{3, 2, 0}, 1, 9));
    // An unusable map counts as one pixel a cell.
    EXPECT_EQ(5, cellOfPixel(AxisMap{0, 0, 0}, 5, 9));
}

// Catmull-Rom through the cell centres, computed in double, with each axis kept between its two
// nearest values as the enlargement keeps it.
double cubicAt(const double* v, int32_t n, double u) {
    u = u < 0 ? 0 : (u > n - 1 ? n - 1 : u);
    int32_t i = (int32_t)floor(u);
    if (i > n - 2) i = n - 2 < 0 ? 0 : n - 2;
    const double t = u - i;
    auto at = [&](int32_t k) { return v[k < 0 ? 0 : (k >= n ? n - 1 : k)]; };
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    double r = 0.5 * ((-t * t * t + 2 * t * t - t) * p0 + (3 * t * t * t - 5 * t * t + 2) * p1 +
                      (-3 * t * t * t + 4 * t * t + t) * p2 + (t * t * t - t * t) * p3);
    const double lo = p1 < p2 ? p1 : p2, hi = p1 < p2 ? p2 : p1;
    return r < lo ? lo : (r > hi ? hi : r);
}

TEST(Resample, EnlargementIsTheCubicThroughTheCellCentres) {
    // A 6 x 4 grid over 48 x 32 pixels (8 pixels a cell): a ramp, a hot spot and a step.
    const int32_t cellsX = 6, cellsY = 4, W = 48, H = 32;
    const uint8_t grid[cellsY][cellsX] = {
        {0, 50, 100, 150, 200, 250}, {0, 0, 255, 0, 0, 0}, {10, 10, 10, 200, 200, 200}, {0, 0, 0, 0, 0, 90}};
    const AxisMap mx = tilingMap(W, cellsX), my = tilingMap(H, cellsY);
    Enlargement cols;
    ASSERT_TRUE(beginEnlargement(&cols, mx, cellsX, 0, W));
    std::vector<uint8_t> row(W);
    int32_t worst = 0;
    for (int32_t y = 0; y < H; y++) {
        EXPECT_TRUE(enlargeRow(&grid[0][0], cellsX, cellsY, cols, my, y, row.data()));
        const double v = (y + 0.5) / 8 - 0.5;
        for (int32_t x = 0; x < W; x++) {
            const double u = (x + 0.5) / 8 - 0.5;
            double across[cellsY];
            for (int32_t j = 0; j < cellsY; j++) {
                double line[cellsX];
                for (int32_t i = 0; i < cellsX; i++) line[i] = grid[j][i];
                across[j] = cubicAt(line, cellsX, u);
            }
            const double exact = cubicAt(across, cellsY, v);
            const int32_t d = (int32_t)fabs(exact - row[x]);
            worst = d > worst ? d : worst;
            EXPECT_NEAR(exact, row[x], 1.0) << x << "," << y;
        }
    }
    EXPECT_LE(worst, 1);
    // Three pixels a cell: pixel 3i + 1 sits at the centre of cell i and takes its value exactly.
    Enlargement thirds;
    ASSERT_TRUE(beginEnlargement(&thirds, tilingMap(3 * cellsX, cellsX), cellsX, 0, 3 * cellsX));
    for (int32_t j = 0; j < cellsY; j++) {
        enlargeRow(&grid[0][0], cellsX, cellsY, thirds, tilingMap(3 * cellsY, cellsY), 3 * j + 1, row.data());
        for (int32_t i = 0; i < cellsX; i++) EXPECT_EQ(grid[j][i], row[3 * i + 1]) << i << "," << j;
    }
    releaseEnlargement(&thirds);
    // Rows whose nearby cell rows are all zero give zeros and say so.
    const uint8_t zeros[5][cellsX] = {{0}, {0}, {0}, {0}, {0, 0, 0, 9, 0, 0}};
    row.assign(W, 7);
    EXPECT_FALSE(enlargeRow(&zeros[0][0], cellsX, 5, cols, tilingMap(40, 5), 3, row.data()));
    EXPECT_EQ(std::vector<uint8_t>(W, 0), row);
    EXPECT_TRUE(enlargeRow(&zeros[0][0], cellsX, 5, cols, tilingMap(40, 5), 20, row.data()));
    releaseEnlargement(&cols);
    // Every set of weights sums to 4096; at a centre all the weight is on the cell.
    for (int32_t f = 0; f < 256; f++) {
        int16_t w[4];
        cubicWeights(f, w);
        EXPECT_EQ(4096, w[0] + w[1] + w[2] + w[3]) << f;
    }
    int16_t w0[4];
    cubicWeights(0, w0);
    EXPECT_EQ(4096, w0[1]);
}

TEST(Resample, GridReductionIsTheAreaAverage) {
    // A 10 x 7 grid shown on pixels of 2.5 x 2.5 cells, the view starting 1.5 cells in and reaching
    // past the grid's right and bottom edges; and on pixels of 3/4 of a cell (a cell then meets up
    // to three pixels), starting a quarter of a cell in.
    const int32_t cellsX = 10, cellsY = 7;
    uint8_t grid[cellsY][cellsX];
    for (int32_t j = 0; j < cellsY; j++)
        for (int32_t i = 0; i < cellsX; i++) grid[j][i] = (uint8_t)((i * 37 + j * 91) % 256);
    const struct {
        AxisMap map; // in units of 1 / cell of a cell
        int32_t cell, W, H;
    } views[] = {{{5, 2, 3}, 2, 5, 4}, {{3, 4, 1}, 4, 12, 9}};
    for (const auto& v : views) {
        std::vector<uint8_t> out((size_t)v.W * v.H, 99);
        ASSERT_TRUE(reduceGrid(&grid[0][0], cellsX, cellsY, v.map, v.map, v.W, v.H, out.data(), v.W));
        const double unit = 1.0 / v.cell;
        for (int32_t y = 0; y < v.H; y++)
            for (int32_t x = 0; x < v.W; x++) {
                const double x0 = (x * v.map.pixel + v.map.origin) * unit, x1 = x0 + v.map.pixel * unit;
                const double y0 = (y * v.map.pixel + v.map.origin) * unit, y1 = y0 + v.map.pixel * unit;
                double sum = 0, area = 0;
                for (int32_t j = 0; j < cellsY; j++)
                    for (int32_t i = 0; i < cellsX; i++) {
                        const double ox = fmin(x1, i + 1) - fmax(x0, i), oy = fmin(y1, j + 1) - fmax(y0, j);
                        if (ox <= 0 || oy <= 0) continue;
                        sum += ox * oy * grid[j][i];
                        area += ox * oy;
                    }
                const double expect = area > 0 ? sum / area : 0;
                EXPECT_NEAR(expect, out[(size_t)y * v.W + x], 0.5 + 1e-9) << x << "," << y << " pixel " << v.map.pixel;
            }
    }
    // A pixel wholly beyond the grid has no fire.
    uint8_t beyond = 7;
    ASSERT_TRUE(reduceGrid(&grid[0][0], cellsX, cellsY, AxisMap{5, 2, 100}, AxisMap{5, 2, 3}, 1, 1, &beyond, 1));
    EXPECT_EQ(0, beyond);
}

} // namespace
