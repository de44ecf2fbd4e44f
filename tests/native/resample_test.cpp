// The fire scale's arithmetic and the resampling behind it: the area average that reduces an
// image strip by strip, and the bilinear enlargement of a grid back to pixels.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "engine/fire_scale.h"
#include "engine/render.h"
#include "dialog/preview_math.h"
#include "engine/resample.h"
#include "tools/zelfire/zelfire.h"

namespace {

TEST(FireScale, SimulationScaleAndThePreviewsReduction) {
    struct {
        int32_t fireScale, width, height;
        double previewScale;
        double scale, reduction; // image pixels per cell; preview pixels per cell
    } cases[] = {
        {100, 6000, 4000, 39, 1.0, 1.0},    // full scale, whatever the image
        {255, 6000, 4000, 1, 1.0, 1.0},
        {101, 300, 200, 2, 1.0, 1.0},
        {50, 6000, 4000, 39, 2.0, 1.0},     // cells smaller than the preview's pixels: its own pixels
        {25, 300, 200, 2, 4.0, 2.0},        // cells of 4 image pixels, preview pixels of 2
        {40, 100, 50, 1, 2.5, 2.5},
        {1, 100, 50, 1, 100.0, 100.0},
        {0, 6000, 4000, 39, 39.0, 1.0},     // automatic: the preview's own fit, at the full view
        {0, 6000, 4000, 19, 39.0, 39.0 / 19.0}, // zoomed in once
        {0, 3000, 2000, 20, 20.0, 1.0},
        {0, 100, 50, 1, 1.0, 1.0},          // an image smaller than the preview is not reduced
        {0, 300, 200, 0.5, 2.0, 2.0},       // a previewScale below 1 counts as 1
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.scale, fireSimulationScale(c.fireScale, c.width, c.height)) << c.fireScale << " " << c.width;
        EXPECT_DOUBLE_EQ(c.reduction, previewSimulationReduction(c.fireScale, c.width, c.height, c.previewScale))
            << c.fireScale << " " << c.width << " " << c.previewScale;
    }
}

TEST(FireScale, AutomaticScaleIsTheDialogsFitScale) {
    const int32_t sizes[][2] = {{100, 50},   {152, 150}, {153, 150}, {228, 150}, {3000, 2000}, {6000, 4000},
                                {4000, 6000}, {32767, 5}, {1, 32767}, {2000, 3000}};
    for (const auto& s : sizes) {
        int32_t offsetX = 0, offsetY = 0;
        PreviewRequest q = computePreviewRequest(PIRect{0, 0, (int16_t)s[1], (int16_t)s[0]}, PIPoint{(int16_t)s[1], (int16_t)s[0]},
                                                 previewWidth, previewHeight, 1.0f, &offsetX, &offsetY);
        EXPECT_EQ(q.fitScale, previewFitScale(s[0], s[1])) << s[0] << " x " << s[1];
        EXPECT_EQ((double)q.fitScale, fireSimulationScale(fireScaleAutomatic, s[0], s[1]));
    }
    EXPECT_EQ(39.0f, previewFitScale(6000, 4000));
    EXPECT_EQ(20.0f, previewFitScale(3000, 2000));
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
    const AxisMap four = {4, 1, 0};
    const struct {
        int32_t x, cell, next, weight, box;
    } cases[] = {
        {0, 0, 0, 0, 0},   // before the first centre: clamped to it
        {1, 0, 0, 0, 0},
        {2, 0, 1, 32, 0},  // 2.5 / 4 - 0.5 = 1/8
        {5, 0, 1, 224, 1}, // 7/8 of the way from cell 0 to cell 1, inside the box of cell 1
        {6, 1, 2, 32, 1},
        {14, 3, 3, 0, 3},  // past the last centre of a four-cell grid
    };
    for (const auto& c : cases) {
        int32_t cell, next, weight;
        cellPosition(four, c.x, 4, &cell, &next, &weight);
        EXPECT_EQ(c.cell, cell) << c.x;
        EXPECT_EQ(c.next, next) << c.x;
        EXPECT_EQ(c.weight, weight) << c.x;
        EXPECT_EQ(c.box, cellOfPixel(four, c.x, 4)) << c.x;
    }
    // An origin moves the pixels along the cells: with origin 3 pixel 1 is the first of cell 1.
    EXPECT_EQ(0, cellOfPixel(AxisMap{4, 1, 3}, 0, 9));
    EXPECT_EQ(1, cellOfPixel(AxisMap{4, 1, 3}, 1, 9));
    // An unusable map counts as one pixel a cell.
    EXPECT_EQ(5, cellOfPixel(AxisMap{0, 0, 0}, 5, 9));
}

TEST(Resample, EnlargementInterpolatesBetweenCellCentres) {
    // A 5 x 3 grid over 40 x 24 pixels (8 pixels a cell), with a ramp across and a step down.
    const int32_t cellsX = 5, cellsY = 3, W = 40, H = 24;
    uint8_t grid[cellsY][cellsX];
    for (int32_t j = 0; j < cellsY; j++)
        for (int32_t i = 0; i < cellsX; i++) grid[j][i] = (uint8_t)(i * 50 + (j == 2 ? 5 : 0));
    const AxisMap mx = tilingMap(W, cellsX), my = tilingMap(H, cellsY);
    Enlargement cols;
    ASSERT_TRUE(beginEnlargement(&cols, mx, cellsX, 0, W));
    std::vector<uint8_t> row(W);
    for (int32_t y = 0; y < H; y++) {
        EXPECT_TRUE(enlargeRow(&grid[0][0], cellsX, cellsY, cols, my, y, row.data()));
        for (int32_t x = 0; x < W; x++) {
            // The exact bilinear value at the pixel's centre, clamped at the outer centres.
            double u = (x + 0.5) / 8 - 0.5, v = (y + 0.5) / 8 - 0.5;
            u = u < 0 ? 0 : (u > cellsX - 1 ? cellsX - 1 : u);
            v = v < 0 ? 0 : (v > cellsY - 1 ? cellsY - 1 : v);
            int32_t i = (int32_t)u, j = (int32_t)v;
            int32_t i1 = i + 1 < cellsX ? i + 1 : i, j1 = j + 1 < cellsY ? j + 1 : j;
            double fu = u - i, fv = v - j;
            double exact = (1 - fv) * ((1 - fu) * grid[j][i] + fu * grid[j][i1]) + fv * ((1 - fu) * grid[j1][i] + fu * grid[j1][i1]);
            EXPECT_NEAR(exact, row[x], 1.0) << x << "," << y;
        }
    }
    // Three pixels a cell: pixel 3i + 1 sits at the centre of cell i and takes its value exactly.
    Enlargement thirds;
    ASSERT_TRUE(beginEnlargement(&thirds, tilingMap(3 * cellsX, cellsX), cellsX, 0, 3 * cellsX));
    for (int32_t j = 0; j < cellsY; j++) {
        enlargeRow(&grid[0][0], cellsX, cellsY, thirds, tilingMap(3 * cellsY, cellsY), 3 * j + 1, row.data());
        for (int32_t i = 0; i < cellsX; i++) EXPECT_EQ(grid[j][i], row[3 * i + 1]) << i << "," << j;
    }
    releaseEnlargement(&thirds);
    // Rows whose two cell rows are all zero give zeros and say so.
    uint8_t zeros[2][cellsX] = {{0}};
    row.assign(W, 7);
    EXPECT_FALSE(enlargeRow(&zeros[0][0], cellsX, 2, cols, my, 5, row.data()));
    EXPECT_EQ(std::vector<uint8_t>(W, 0), row);
    releaseEnlargement(&cols);
}

} // namespace
