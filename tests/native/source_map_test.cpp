// Source map from the image brightness and from the host's selection, and the outline tracer.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "tests/native/engine_testing.h"

namespace {

// Test harness for one image: the input pixels, a one-byte-per-pixel selection mask and a source
// map that is 4 cells wider and 5 cells taller than the image, all zeroed. The RenderContext is
// pointed at these buffers, so every build reads and writes them in place.
struct Area {
    int32_t W, H, planes;
    std::vector<uint8_t> pixels, mask, map;
    RenderContext c;

    Area(int32_t w, int32_t h, int32_t p) : W(w), H(h), planes(p) {
        pixels.assign((size_t)w * h * p, 0);
        mask.assign((size_t)w * h, 0);
        // The map is larger than the image: at zero shift pixel (x, y) lands in cell (x + 2, y +
        // 3), which leaves a frame around the image rows and columns.
        map.assign((size_t)(w + 4) * (h + 5), 0);
        memset(&c, 0, sizeof c);
        c.W = w;
        c.H = h;
        c.planes = p;
        c.inData = pixels.data();
        c.inRowBytes = w * p;
        c.maskData = mask.data();
        c.maskRowBytes = w;
        c.fieldWidth = w + 4;
        c.fieldHeight = h + 5;
    }
    uint8_t* pixel(int32_t x, int32_t y) { return &pixels[((size_t)y * W + x) * planes]; }
    // Map cells are addressed in map coordinates, with a stride of W + 4, not in pixel
    // coordinates.
    uint8_t& cell(int32_t x, int32_t y) { return map[(size_t)y * (W + 4) + x]; }
    // Each build clears the map first, so a test sees only what this one call wrote.
    void build(const EngineState& e, int invert, bool useMask, float sx = 0.0f, float sy = 0.0f) {
        std::fill(map.begin(), map.end(), 0);
        buildSourceMap(e, c, pixels.data(), W * planes, map.data(), invert, useMask, sx, sy);
    }
    int nonZero() const {
        int n = 0;
        for (uint8_t v : map) n += v != 0;
        return n;
    }
};

// The working settings are reset before each test, so the shared engine state is the same for
// every case.
struct SourceMapTest : EngineFixture {
    void SetUp() override { resetWorkingSettings(&e.settings); }
};

// The rules written out pixel by pixel, for comparison with the row kernels.
uint8_t expectedBrightness(const uint8_t* p, int32_t planes, int invert) {
    // Brightness is the largest of the first three channels; bytes 3 and 4 take no part in it.
    int g = p[0] > p[1] ? p[0] : p[1];
    g = g > p[2] ? g : p[2];
    // With three planes and invert, any maximum below 255 becomes 0, so the output is 255; for
    // example {10, 200, 30} gives 255, not 55. Four and five planes are not zeroed: {10, 20, 90,
    // 7} inverted gives 255 - 90 = 165.
    if (planes == 3 && invert && g != 255) g = 0;
    return (uint8_t)(invert ? 255 - g : g);
}
// Three planes always pass, four need byte 3 non-zero, and five need byte 3 or byte 4 non-zero;
// any other count fails.
bool passesPlanes(const uint8_t* p, int32_t planes) {
    return planes == 3 || (planes == 4 && p[3]) || (planes == 5 && (p[3] || p[4]));
}

TEST_F(SourceMapTest, BlackImageIsEmptyAndInvertedFillsTheInterior) {
    Area a(9, 7, 3);
    a.build(e, 0, false);
    EXPECT_EQ(0, a.nonZero());
    a.build(e, 1, false);
    for (int32_t y = 0; y < a.H + 5; y++)
        for (int32_t x = 0; x < a.W + 4; x++) {
            // With invert, a black pixel becomes 255, but only interior pixels are written: map
            // columns 4..W-1 and rows 5..H are pixel columns 2..W-3 and rows 2..H-3.
            bool inside = x >= 4 && x < a.W && y >= 5 && y < a.H + 1; // pixels 2..W-3, 2..H-3
            EXPECT_EQ(inside ? 255 : 0, a.cell(x, y)) << x << "," << y;
        }
}

TEST_F(SourceMapTest, BrightnessRulesPerPlaneCount) {
    struct Case {
        int32_t planes;
        int invert;
        uint8_t px[5];
        int expected; // cell of the one interior pixel; -1 = not written
    } cases[] = {
        {3, 0, {10, 200, 30}, 200}, {3, 1, {10, 200, 30}, 255}, {3, 1, {255, 0, 0}, 0},
        {4, 0, {10, 20, 90, 0}, -1}, {4, 0, {10, 20, 90, 1}, 90}, {4, 1, {10, 20, 90, 7}, 165},
        {4, 1, {10, 20, 90, 0}, -1}, {5, 0, {70, 20, 9, 0, 0}, -1}, {5, 0, {70, 20, 9, 0, 3}, 70},
        {5, 1, {70, 20, 9, 3, 0}, 185}, {6, 0, {70, 20, 9, 3, 3}, -1},
    };
    for (const Case& k : cases) {
        Area a(5, 5, k.planes);
        // Each case stores five bytes, so at most five are copied; with six planes the sixth byte
        // stays 0.
        memcpy(a.pixel(2, 2), k.px, (size_t)(k.planes < 5 ? k.planes : 5));
        // The 0x5A sentinel shows which cells were written, since a written cell can legitimately
        // be 0.
        memset(a.map.data(), 0x5A, a.map.size());
        buildSourceMap(e, a.c, a.pixels.data(), 5 * k.planes, a.map.data(), k.invert, false, 0.0f, 0.0f);
        // Cell (4, 5) is interior pixel (2, 2) at zero shift.
        EXPECT_EQ(k.expected < 0 ? 0x5A : k.expected, a.cell(4, 5)) << k.planes << " " << k.invert;
        a.cell(4, 5) = 0x5A;
        // Once the checked cell is restored, the whole map must still be sentinel, so no other
        // cell was touched.
        for (uint8_t v : a.map) ASSERT_EQ(0x5A, v); // nothing else written
    }
}

TEST_F(SourceMapTest, RowKernelsMatchThePixelRules) {
    // A fixed-seed linear congruential generator keeps the random images the same on every run.
    uint32_t state = 12345;
    for (int32_t planes = 3; planes <= 5; planes++)
        for (int invert = 0; invert <= 1; invert++) {
            Area a(77, 9, planes);
            for (uint8_t& v : a.pixels) {
                state = state * 1103515245u + 12345u;
                uint8_t r = (uint8_t)(state >> 24);
                // Values above 200 are pushed to 255 and values below 40 to 0, so the 255 rule for
                // three planes and the zero-byte plane tests are both hit often.
                v = r > 200 ? 255 : (r < 40 ? 0 : r); // plenty of saturated and empty channels
            }
            a.c.inRowBytes = 77 * planes;
            // Shifts are rounded by adding 0.5 and truncating toward zero: 1.2 gives 1 and -0.7
            // gives -0.2, which truncates to 0. Pixel (x, y) therefore lands at (x + 3, y + 3).
            a.build(e, invert, false, 1.2f, -0.7f); // shift (1, 0)
            for (int32_t y = 0; y < a.H; y++)
                for (int32_t x = 0; x < a.W; x++) {
                    const uint8_t* p = a.pixel(x, y);
                    bool interior = x >= 2 && x < a.W - 2 && y >= 2 && y < a.H - 2;
                    int want = interior && passesPlanes(p, planes) ? expectedBrightness(p, planes, invert) : 0;
                    // Every image pixel is compared, so border pixels and pixels that fail the
                    // plane test must read 0.
                    ASSERT_EQ(want, a.cell(x + 3, y + 3)) << planes << invert << " " << x << "," << y;
                }
        }
}

TEST_F(SourceMapTest, AreaNarrowerOrLowerThanFiveWritesNothing) {
    // An image 4 wide or 4 high has no interior; 1 by 1 checks the smallest size.
    for (auto size : {std::pair<int, int>{4, 9}, {9, 4}, {1, 1}}) {
        Area a(size.first, size.second, 3);
        std::fill(a.pixels.begin(), a.pixels.end(), 200);
        a.build(e, 0, false);
        EXPECT_EQ(0, a.nonZero());
    }
}

TEST_F(SourceMapTest, ShiftRoundsThenTruncates) {
    struct Case {
        float sx, sy;
        int32_t dx, dy;
    } cases[] = {{0.49f, 0.0f, 0, 0}, {0.5f, 1.7f, 1, 2}, {-0.5f, -1.4f, 0, 0}, {-1.6f, -1.6f, -1, -1}};
    // From the cases: 0.49 + 0.5 truncates to 0, -1.4 + 0.5 = -0.9 truncates to 0, and -1.6 + 0.5
    // = -1.1 truncates to -1.
    for (const Case& k : cases) {
        Area a(5, 5, 3);
        a.pixel(2, 2)[1] = 77;
        a.build(e, 0, false, k.sx, k.sy);
        EXPECT_EQ(1, a.nonZero());
        EXPECT_EQ(77, a.cell(4 + k.dx, 5 + k.dy)) << k.sx << "," << k.sy;
    }
}

TEST_F(SourceMapTest, FarWindSkipsPixelsInsteadOfWrapping) {
    Area a(10, 6, 3);
    std::fill(a.pixels.begin(), a.pixels.end(), 90);
    // Rows 2..3 land in map rows 5..6. Only columns 0..3 land inside the map; those that would
    // fall at -2 and -1 are dropped rather than wrapped onto the previous row.
    a.build(e, 0, false, -6.5f, 0.0f); // dx = -6: interior pixels 2..7 go to columns -2..3
    for (int32_t y = 0; y < a.H + 5; y++)
        for (int32_t x = 0; x < a.W + 4; x++) {
            bool written = x <= 3 && y >= 5 && y <= 6;
            EXPECT_EQ(written ? 90 : 0, a.cell(x, y)) << x << "," << y;
        }
    // The selection path too, upwards and to the right.
    std::fill(a.mask.begin(), a.mask.end(), 255);
    // dx = 11 and dy = -4. The selection path writes every selected pixel, so pixel rows 0..5 land
    // in map rows -1..4.
    a.build(e, 0, true, 11.0f, -4.5f); // dx = 11, dy = -4
    for (int32_t y = 0; y < a.H + 5; y++)
        for (int32_t x = 0; x < a.W + 4; x++) {
            // Pixel column 0 lands at 13, the last column of the 14-wide map; column 1 would land
            // at 14, past the row.
            bool written = x == 13 && y <= 4; // only pixel column 0 lands in the map
            EXPECT_EQ(written ? 255 : 0, a.cell(x, y)) << x << "," << y;
        }
}

TEST_F(SourceMapTest, SelectionPathWritesBorderPixelsAndTestsThePlanes) {
    struct Case {
        int32_t planes;
        int invert;
        uint8_t extra[2]; // bytes 3 and 4 of every pixel
        bool written;
    } cases[] = {
        {3, 0, {0, 0}, true},  {3, 1, {0, 0}, true},  {4, 0, {0, 0}, false}, {4, 0, {5, 0}, true},
        {4, 1, {0, 0}, true},  {4, 1, {5, 0}, true}, {5, 0, {0, 0}, false}, {5, 0, {0, 9}, true},
        {5, 1, {0, 9}, true},  {5, 1, {4, 9}, true}, {6, 0, {4, 9}, false},
    };
    // The cases show that with invert every plane count from 3 to 5 is written whatever bytes 3
    // and 4 hold. Without invert the same plane rule as the brightness path applies, and six
    // planes are never written.
    for (const Case& k : cases) {
        Area a(6, 5, k.planes);
        for (int32_t i = 0; i < 6 * 5; i++) {
            // Only channel 0 is set. The selection path writes 255 for every selected pixel, so
            // the brightness value is irrelevant here.
            a.pixels[(size_t)i * k.planes] = 255; // brightness plays no part
            for (int32_t b = 3; b < k.planes && b < 5; b++) a.pixels[(size_t)i * k.planes + b] = k.extra[b - 3];
        }
        // Selected: the whole border ring and one inner pixel; (3, 2) is not selected.
        for (int32_t y = 0; y < 5; y++)
            for (int32_t x = 0; x < 6; x++) a.mask[(size_t)y * 6 + x] = (x == 0 || y == 0 || x == 5 || y == 4) ? 1 : 0;
        // Any non-zero mask value counts as selected: both 1 and 200 are written as 255.
        a.mask[2 * 6 + 2] = 200;
        a.build(e, k.invert, true);
        for (int32_t y = 0; y < 5; y++)
            for (int32_t x = 0; x < 6; x++) {
                bool sel = a.mask[(size_t)y * 6 + x] != 0;
                EXPECT_EQ(sel && k.written ? 255 : 0, a.cell(x + 2, y + 3)) << k.planes << k.invert << " " << x << "," << y;
            }
        // 19 cells: the 6-by-5 border ring holds 2*6 + 2*3 = 18 pixels, plus the inner pixel (2,
        // 2).
        EXPECT_EQ(k.written ? 19 : 0, a.nonZero());
    }
}

TEST_F(SourceMapTest, HostileShiftsAndGeometryWriteNothing) {
    Area a(8, 8, 3);
    std::fill(a.pixels.begin(), a.pixels.end(), 255);
    std::fill(a.mask.begin(), a.mask.end(), 255);
    // NaN, the infinities, shifts beyond int32 range and shifts of ±40 on an 8-by-8 image must all
    // leave the map zero, in both paths.
    for (float s : {NAN, INFINITY, -INFINITY, 3e9f, -3e9f, 40.0f, -40.0f}) {
        a.build(e, 0, false, s, 0.0f);
        EXPECT_EQ(0, a.nonZero()) << s;
        a.build(e, 0, true, 0.0f, s);
        EXPECT_EQ(0, a.nonZero()) << s;
    }
    // Each bad context is built from a copy of the valid one, so only one field is wrong at a
    // time.
    RenderContext bad = a.c;
    bad.maskData = nullptr;
    buildSourceMap(e, bad, a.pixels.data(), 24, a.map.data(), 0, true, 0.0f, 0.0f);
    bad = a.c;
    bad.W = -3;
    buildSourceMap(e, bad, a.pixels.data(), 24, a.map.data(), 0, false, 0.0f, 0.0f);
    bad.W = 8;
    bad.planes = 2;
    buildSourceMap(e, bad, a.pixels.data(), 24, a.map.data(), 0, false, 0.0f, 0.0f);
    // The map was cleared by the last build in the loop, so this one check covers all three bad
    // calls.
    EXPECT_EQ(0, a.nonZero());
}

TEST_F(SourceMapTest, OutlineOfAFilledRectangleIsItsBorderRing) {
    const int32_t W = 7, H = 6, stride = W + 4;
    std::vector<uint8_t> map((size_t)stride * (H + 5), 0);
    // Columns 2..8, rows 3..7, not square so that a transposition would show.
    for (int32_t y = 3; y <= 7; y++)
        for (int32_t x = 2; x <= 8; x++) map[(size_t)y * stride + x] = 255;
    // Tracing works in place on the map: a filled block keeps only its border ring, and interior
    // cells become 0.
    traceOutline(W, H, map.data());
    for (int32_t y = 0; y < H + 5; y++)
        for (int32_t x = 0; x < stride; x++) {
            bool inside = y >= 3 && y <= 7 && x >= 2 && x <= 8;
            // The block is 7 wide and 5 high, so swapping x and y in the tracer would move the
            // ring.
            bool ring = inside && (y == 3 || y == 7 || x == 2 || x == 8);
            EXPECT_EQ(ring ? 255 : 0, map[(size_t)y * stride + x]) << x << "," << y;
        }
}

TEST_F(SourceMapTest, OutlineDropsCellsOfOneAndWeakNeighboursKeepTheirOwners) {
    const int32_t W = 6, H = 5, stride = W + 4;
    std::vector<uint8_t> map((size_t)stride * (H + 5), 0);
    auto at = [&](int32_t x, int32_t y) -> uint8_t& { return map[(size_t)y * stride + x]; };
    for (int32_t y = 2; y <= 6; y++)
        for (int32_t x = 2; x <= 6; x++) at(x, y) = 9;
    // A cell holding 1 is cleared even when it lies on the outline.
    at(2, 2) = 1;   // on the outline, still cleared
    at(5, 5) = 1;   // inside: its upper-left neighbour (4, 4) keeps its value
    at(0, 0) = 1;   // frame cells are never changed
    at(stride - 1, H + 4) = 1;
    // Frame cells in row 0, column 0, the last row and the last column are never written, even
    // when they hold 1.
    traceOutline(W, H, map.data());
    EXPECT_EQ(0, at(2, 2));
    EXPECT_EQ(0, at(5, 5));
    // (4, 4) is interior, yet it keeps 9 because its lower-right neighbour (5, 5) holds 1, which
    // the tracer treats as weak, like an empty cell.
    EXPECT_EQ(9, at(4, 4));
    EXPECT_EQ(9, at(4, 5)); // its right neighbour (5, 5) is weak
    EXPECT_EQ(0, at(3, 3)); // interior with strong neighbours
    EXPECT_EQ(1, at(0, 0));
    EXPECT_EQ(1, at(stride - 1, H + 4));
}

} // namespace
